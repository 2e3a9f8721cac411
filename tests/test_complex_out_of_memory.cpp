// The driver catches an allocation failure and reports it, so the complexes must unwind
// cleanly from any allocation inside their constructions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "Corvane.h"
#include "test_complex_support.h"

namespace {
// Allocations left before the next one fails; negative while no failure is armed.
long gAllocationsLeft = -1;
}  // namespace

void* operator new(std::size_t size) {
  if (gAllocationsLeft == 0) throw std::bad_alloc();
  if (gAllocationsLeft > 0) --gAllocationsLeft;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

TEST(ComplexOutOfMemory, EveryFailedAllocationUnwindsWithoutDanglingLinks) {
  // Two rainbow tetrahedra sharing a triangle: every dimension and both trees allocate.
  SimpleGraph graph = complex_support::MakeGraph(
      5, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}}, {0, 1, 2, 3, 0});
  bool completed = false;
  for (long failAt = 0; !completed; ++failAt) {
    ASSERT_LT(failAt, 100000);
    try {
      Corvane complex(3, 4, &graph);
      gAllocationsLeft = failAt;
      complex.Construction();
      gAllocationsLeft = -1;
      completed = true;
      EXPECT_EQ(complex.simplexCount, (std::vector<int>{4, 6, 4, 1}));
    } catch (const std::bad_alloc&) {
      gAllocationsLeft = -1;
    }
  }
}
