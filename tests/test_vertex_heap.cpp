#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <vector>

#include "sampling/VertexHeap.h"

namespace {

// One operation on the heap: 'p' pushes `vertex` with `key`, 'l' lowers its key to `key`,
// 'x' pops the least, 'c' clears.
struct Operation {
  char kind;
  int vertex;
  double key;
};

constexpr Operation kPop{'x', 0, 0.0};
constexpr Operation kClear{'c', 0, 0.0};

// Runs operations on a heap and on a plain map of the queued keys side by side, and checks
// after each that every vertex is fresh, queued with its key, or popped as the map says, and
// that each pop gives a least key of the map.
class Reference {
 public:
  explicit Reference(int vertexCount) : heap(vertexCount), vertexCount(vertexCount) {}

  // The vertices popped, in order.
  std::vector<int> Run(const std::vector<Operation>& operations) {
    std::vector<int> popped;
    for (const Operation& op : operations) {
      Apply(op, popped);
      if (::testing::Test::HasFatalFailure()) break;
      ExpectSameStates();
    }
    return popped;
  }

  void Apply(const Operation& op, std::vector<int>& popped) {
    switch (op.kind) {
      case 'p':
        ASSERT_EQ(heap.PlaceOf(op.vertex), VertexHeap::kFresh);
        heap.Push(op.vertex, op.key);
        queued[op.vertex] = op.key;
        break;
      case 'l':
        ASSERT_EQ(queued.count(op.vertex), 1u);
        heap.LowerKeyAt(heap.PlaceOf(op.vertex), op.key);
        queued[op.vertex] = op.key;
        break;
      case 'x': {
        ASSERT_FALSE(heap.Empty());
        const VertexHeap::Entry least = heap.PopMin();
        ASSERT_EQ(queued.count(least.vertex), 1u);
        EXPECT_EQ(least.key, queued[least.vertex]);
        for (auto [v, key] : queued) EXPECT_LE(least.key, key) << "vertex " << v;
        queued.erase(least.vertex);
        done.insert(least.vertex);
        popped.push_back(least.vertex);
        break;
      }
      case 'c':
        heap.Clear();
        queued.clear();
        done.clear();
        break;
    }
  }

  void ExpectSameStates() const {
    EXPECT_EQ(heap.Size(), queued.size());
    EXPECT_EQ(heap.Empty(), queued.empty());
    for (int v = 0; v < vertexCount; ++v) {
      const std::uint32_t place = heap.PlaceOf(v);
      if (queued.count(v) == 1) {
        ASSERT_LT(place, heap.Size()) << "vertex " << v;
        EXPECT_EQ(heap.KeyAt(place), queued.at(v)) << "vertex " << v;
      } else {
        EXPECT_EQ(place, done.count(v) == 1 ? VertexHeap::kPopped : VertexHeap::kFresh)
            << "vertex " << v;
      }
    }
  }

  VertexHeap heap;
  int vertexCount;
  std::map<int, double> queued;
  std::set<int> done;
};

}  // namespace

TEST(VertexHeap, OperationSequencesAgreeWithAReference) {
  struct Case {
    const char* name;
    std::vector<Operation> operations;
    std::vector<int> popped;  // empty where equal keys leave the order open
  };
  const Case cases[] = {
      {"pops in order of key",
       {{'p', 3, 2.0}, {'p', 1, 0.5}, {'p', 4, 1.0}, kPop, kPop, kPop},
       {1, 4, 3}},
      {"lowered below the root",
       {{'p', 0, 1.0}, {'p', 1, 2.0}, {'p', 2, 3.0}, {'l', 2, 0.25}, kPop, kPop, kPop},
       {2, 0, 1}},
      {"lowered to its own key", {{'p', 0, 1.0}, {'p', 1, 2.0}, {'l', 1, 2.0}, kPop, kPop}, {0, 1}},
      {"lowered deep in a wide heap",
       {{'p', 0, 1.0},
        {'p', 1, 2.0},
        {'p', 2, 3.0},
        {'p', 3, 4.0},
        {'p', 4, 5.0},
        {'p', 5, 6.0},
        {'p', 6, 7.0},
        {'p', 7, 8.0},
        {'p', 8, 9.0},
        {'p', 9, 10.0},
        {'l', 9, 1.5},
        kPop,
        kPop,
        kPop},
       {0, 9, 1}},
      {"equal keys all come out",
       {{'p', 5, 1.0}, {'p', 2, 1.0}, {'p', 7, 1.0}, kPop, kPop, kPop},
       {}},
      {"a popped vertex stays popped until cleared",
       {{'p', 1, 0.0}, kPop, {'p', 2, 3.0}, kClear, {'p', 1, 4.0}, {'p', 2, 1.0}, kPop, kPop},
       {1, 2, 1}},
      {"cleared with entries queued",
       {{'p', 0, 2.0}, {'p', 6, 1.0}, kClear, {'p', 6, 5.0}, kPop},
       {6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reference reference(10);
    const std::vector<int> popped = reference.Run(c.operations);
    if (!c.popped.empty()) {
      EXPECT_EQ(popped, c.popped);
    }
  }
}

// Long random runs over few distinct keys, so equal keys, lowering to an equal key and reuse
// after a Clear are frequent.
TEST(VertexHeap, RandomOperationsAgreeWithAReference) {
  constexpr int kVertices = 40;
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    Reference reference(kVertices);
    std::vector<int> popped;
    for (int step = 0; step < 3000 && !::testing::Test::HasFatalFailure(); ++step) {
      const int v = static_cast<int>(random() % kVertices);
      const unsigned roll = random() % 100;
      if (roll == 0) {
        reference.Apply(kClear, popped);
      } else if (roll < 40 && !reference.queued.empty()) {
        reference.Apply(kPop, popped);
      } else if (reference.queued.count(v) == 1) {
        const double lowered = reference.queued[v] - static_cast<double>(random() % 3);
        reference.Apply({'l', v, lowered}, popped);
      } else if (reference.done.count(v) == 0) {
        reference.Apply({'p', v, static_cast<double>(random() % 4)}, popped);
      }
      reference.ExpectSameStates();
    }
  }
}
