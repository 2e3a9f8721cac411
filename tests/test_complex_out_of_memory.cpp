// The driver catches an allocation failure and reports it, so the complexes must unwind
// cleanly from any allocation inside their constructions and give all their memory back,
// also when the allocation fails on one of the threads of a parallel stage.
#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "complex/InducedComplex.h"
#include "test_complex_support.h"

using complex_support::Edges;

namespace {
// Allocations left before the next one fails; negative while no failure is armed. Every
// thread allocates through these counters.
std::atomic<long> gAllocationsLeft{-1};
// Blocks allocated and not yet freed.
std::atomic<long> gLiveBlocks{0};

struct Case {
  const char* name;
  int vertexCount;
  Edges edges;
  std::vector<int> colours;
  int colourCount;
  int maxDim;
  std::vector<int> counts;
};

Edges CompleteGraph(int vertexCount) {
  Edges edges;
  for (int a = 0; a < vertexCount; ++a) {
    for (int b = a + 1; b < vertexCount; ++b) edges.emplace_back(a, b);
  }
  return edges;
}

std::vector<int> ColoursModulo(int vertexCount, int colourCount) {
  std::vector<int> colours;
  for (int v = 0; v < vertexCount; ++v) colours.push_back(v % colourCount);
  return colours;
}

}  // namespace

void* operator new(std::size_t size) {
  long left = gAllocationsLeft.load();
  while (left > 0 && !gAllocationsLeft.compare_exchange_weak(left, left - 1)) {
  }
  if (left == 0) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    ++gLiveBlocks;
    return p;
  }
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  if (p != nullptr) --gLiveBlocks;
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  operator delete(p);
}

namespace {

// Fails every allocation of the construction in turn, from the first until one completes.
void ExpectEveryFailureUnwinds(const Case& c) {
  SimpleGraph graph = complex_support::MakeGraph(c.vertexCount, c.edges, c.colours);
  bool completed = false;
  for (long failAt = 0; !completed; ++failAt) {
    ASSERT_LT(failAt, 100000) << c.name;
    const long liveBefore = gLiveBlocks;
    try {
      SimpleGraph copy = graph;
      gAllocationsLeft = failAt;
      const InducedComplex complex(c.maxDim, c.colourCount, std::move(copy));
      gAllocationsLeft = -1;
      completed = true;
      EXPECT_EQ(complex.simplexCount, c.counts) << c.name;
    } catch (const std::bad_alloc&) {
      gAllocationsLeft = -1;
    }
    ASSERT_EQ(gLiveBlocks, liveBefore) << c.name << ", allocation " << failAt << " failed on "
                                       << omp_get_max_threads() << " threads";
  }
}

}  // namespace

TEST(ComplexOutOfMemory, EveryFailedAllocationUnwindsAndFreesEverything) {
  const Case cases[] = {
      // Two rainbow tetrahedra sharing a triangle: every dimension and both trees allocate.
      {"two tetrahedra",
       5,
       {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}},
       {0, 1, 2, 3, 0},
       4,
       3,
       {4, 6, 4, 1}},
      // 2^17 - 1 flag simplices: the flag arena fails while it adds its later chunks.
      {"flag complex over several chunks",
       17,
       CompleteGraph(17),
       ColoursModulo(17, 3),
       3,
       16,
       {3, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // Dimensions large enough that the constructions split their work between the
      // threads, so allocations fail inside the parallel stages too, on one thread while the
      // others go on: the flag complex's middle dimensions, then the mapping of 4845 cliques.
      {"flag complex on the threads",
       15,
       CompleteGraph(15),
       ColoursModulo(15, 3),
       3,
       14,
       {3, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"mapping on the threads", 20, CompleteGraph(20), ColoursModulo(20, 4), 4, 3, {4, 6, 4, 1}},
  };
  ExpectEveryFailureUnwinds(cases[0]);
  ExpectEveryFailureUnwinds(cases[1]);
  const int savedThreads = omp_get_max_threads();
  for (const int threads : {1, 2, 3, 8}) {
    omp_set_num_threads(threads);
    ExpectEveryFailureUnwinds(cases[2]);
    ExpectEveryFailureUnwinds(cases[3]);
  }
  omp_set_num_threads(savedThreads);
}
