#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <new>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "sampling/FibonacciHeap.h"

namespace fh = FibonacciHeap;

namespace {

// Counts every allocation made through operator new, to show that heap operations make none.
std::size_t allocationCount = 0;

}  // namespace

void* operator new(std::size_t size) {
  ++allocationCount;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

// Out of line, so the compiler does not pair the free with an inlined new expression.
[[gnu::noinline]] void operator delete(void* p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

// Walks the whole forest and reports the first broken invariant: null-terminated doubly linked
// sibling lists, parent and child links, rank equal to the number of children, heap order,
// `minimum` a root of smallest key, and the kept right end of the root list.
class ForestCheck {
 public:
  explicit ForestCheck(std::size_t expectedNodes) : expected(expectedNodes) {}

  ::testing::AssertionResult run(const fh::FibonacciHeap& heap) {
    if (heap.minimum == nullptr) {
      if (heap.rootListEnd != nullptr) fault << "empty heap keeps a root list end; ";
    } else {
      if (heap.minimum->parent != nullptr) fault << "minimum is not a root; ";
      const fh::Node* last = checkList(leftEnd(heap.minimum), nullptr, heap.minimum->key);
      if (last != heap.rootListEnd) fault << "root list end is stale; ";
    }
    if (fault.str().empty() && seen != expected) fault << seen << " nodes, expected " << expected;
    if (!fault.str().empty()) return ::testing::AssertionFailure() << fault.str();
    return ::testing::AssertionSuccess();
  }

 private:
  std::size_t expected;
  std::size_t seen = 0;
  std::ostringstream fault;

  bool overrun() { return seen > expected + 1; }

  const fh::Node* leftEnd(const fh::Node* n) {
    for (std::size_t steps = 0; n->left != nullptr && steps <= expected; ++steps) n = n->left;
    return n;
  }

  // Checks one sibling list from its left end; `floor` is the smallest key allowed in it.
  const fh::Node* checkList(const fh::Node* first, const fh::Node* parent, double floor) {
    const fh::Node* previous = nullptr;
    int members = 0;
    bool holdsChildLink = parent == nullptr;
    for (const fh::Node* n = first; n != nullptr && !overrun(); previous = n, n = n->right) {
      ++seen;
      ++members;
      if (n->left != previous) fault << "broken left link at " << n->id << "; ";
      if (n->parent != parent) fault << "wrong parent at " << n->id << "; ";
      if (n->key < floor) fault << "key order broken at " << n->id << "; ";
      holdsChildLink = holdsChildLink || parent->child == n;
      if (n->child != nullptr) {
        checkList(leftEnd(n->child), n, n->key);
      } else if (n->rank != 0) {
        fault << "rank without children at " << n->id << "; ";
      }
    }
    if (parent != nullptr && members != parent->rank) fault << "rank of " << parent->id << "; ";
    if (!holdsChildLink) fault << "child link of " << parent->id << " outside its list; ";
    return previous;
  }
};

::testing::AssertionResult WellFormed(const fh::FibonacciHeap& heap, std::size_t nodes) {
  return ForestCheck(nodes).run(heap);
}

bool Detached(const fh::Node* n) {
  return n->parent == nullptr && n->left == nullptr && n->right == nullptr && n->child == nullptr &&
         n->rank == 0;
}

std::vector<int> RootIds(const fh::FibonacciHeap& heap) {
  std::vector<int> ids;
  for (const fh::Node* r = heap.minimum->leftMostSibling(); r != nullptr; r = r->right)
    ids.push_back(r->id);
  return ids;
}

std::vector<int> DrainIds(fh::FibonacciHeap& heap) {
  std::vector<int> ids;
  while (!heap.isEmpty()) ids.push_back(heap.deleteMin()->id);
  return ids;
}

// Nodes at stable addresses, created with id = position.
class NodePool {
 public:
  std::deque<fh::Node> nodes;

  fh::Node* add(double key) {
    nodes.emplace_back(static_cast<int>(nodes.size()), key);
    return &nodes.back();
  }
};

// Random inserts, reinsertions, decrease-keys (equal keys included) and extract-minimums,
// checked against a multiset of keys.
class RandomRun {
 public:
  RandomRun(unsigned seed, int keyRange) : random(seed), keyRange(keyRange) {
    for (int i = 0; i < kNodes; ++i) pool.add(0.0);
  }

  void step() {
    const int action = static_cast<int>(random() % 10);
    if (outside() > 0 && (action < 4 || members.empty())) {
      insert();
    } else if (!members.empty() && action < 7) {
      decrease();
    } else if (!members.empty()) {
      extract();
    }
    ASSERT_TRUE(WellFormed(heap, members.size()));
  }

  void drain() {
    double previous = -1e300;
    while (!heap.isEmpty()) {
      fh::Node* n = heap.deleteMin();
      ASSERT_GE(n->key, previous);
      ASSERT_TRUE(Detached(n));
      previous = n->key;
    }
  }

 private:
  static constexpr int kNodes = 150;
  std::mt19937 random;
  int keyRange;
  NodePool pool;
  fh::FibonacciHeap heap;
  std::vector<fh::Node*> members;
  std::vector<bool> inHeap = std::vector<bool>(kNodes, false);
  std::multiset<double> keys;

  std::size_t outside() const { return kNodes - members.size(); }

  double randomKey() { return static_cast<double>(random() % keyRange); }

  void insert() {
    int id = static_cast<int>(random() % kNodes);
    while (inHeap[id]) id = (id + 1) % kNodes;
    fh::Node* n = &pool.nodes[id];
    n->key = randomKey();
    heap.insertVertex(n);
    inHeap[id] = true;
    members.push_back(n);
    keys.insert(n->key);
  }

  void decrease() {
    fh::Node* n = members[random() % members.size()];
    const double newKey = n->key - static_cast<double>(random() % (keyRange / 2 + 1));
    keys.erase(keys.find(n->key));
    keys.insert(newKey);
    heap.decreaseKey(newKey, n);
  }

  void extract() {
    fh::Node* n = heap.deleteMin();
    ASSERT_EQ(n->key, *keys.begin());
    ASSERT_TRUE(Detached(n));
    keys.erase(keys.begin());
    inHeap[n->id] = false;
    members.erase(std::find(members.begin(), members.end(), n));
  }
};

}  // namespace

TEST(FibonacciHeap, RandomOperationsAgreeWithAReferenceQueue) {
  for (int keyRange : {3, 1000000}) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << " key range " << keyRange);
      RandomRun run(seed, keyRange);
      for (int i = 0; i < 2000; ++i) {
        run.step();
        if (::testing::Test::HasFatalFailure()) return;
      }
      run.drain();
    }
  }
}

TEST(FibonacciHeap, FirstOfEqualSmallestKeysIsTheMinimum) {
  NodePool pool;
  fh::FibonacciHeap heap;
  EXPECT_TRUE(heap.isEmpty());
  for (double key : {5.0, 3.0, 3.0}) heap.insertVertex(pool.add(key));
  EXPECT_EQ(heap.findMin(), &pool.nodes[1]);
  EXPECT_EQ(RootIds(heap), (std::vector<int>{0, 1, 2}));
}

TEST(FibonacciHeap, SingleNodeLeavesDetachedAndCanBeInsertedAgain) {
  NodePool pool;
  fh::Node* only = pool.add(4.0);
  fh::FibonacciHeap heap(only);
  EXPECT_EQ(heap.deleteMin(), only);
  EXPECT_TRUE(heap.isEmpty());
  EXPECT_TRUE(WellFormed(heap, 0));
  EXPECT_TRUE(Detached(only));

  for (double key : {2.0, 6.0, 1.0}) heap.insertVertex(pool.add(key));
  heap.insertVertex(only);
  EXPECT_TRUE(WellFormed(heap, 4));
  EXPECT_EQ(DrainIds(heap), (std::vector<int>{3, 1, 0, 2}));
}

TEST(FibonacciHeap, RootThatStaysAboveTheMinimumOnlyChangesKey) {
  NodePool pool;
  fh::FibonacciHeap heap;
  for (double key : {5.0, 7.0, 9.0}) heap.insertVertex(pool.add(key));
  heap.decreaseKey(6.0, &pool.nodes[2]);
  EXPECT_EQ(pool.nodes[2].key, 6.0);
  EXPECT_EQ(heap.findMin(), &pool.nodes[0]);
  EXPECT_EQ(RootIds(heap), (std::vector<int>{0, 1, 2}));
  heap.decreaseKey(1.0, &pool.nodes[2]);
  EXPECT_EQ(heap.findMin(), &pool.nodes[2]);
  EXPECT_EQ(RootIds(heap), (std::vector<int>{0, 1, 2}));
}

// After consolidation: a(1) with children [b(2), c(2)], and c with child d(3).
TEST(FibonacciHeap, CutMovesOnlyTheSubtreeAndTheParentLosesOneRank) {
  NodePool pool;
  fh::FibonacciHeap heap;
  for (double key : {0.0, 1.0, 2.0, 2.0, 3.0}) heap.insertVertex(pool.add(key));
  heap.deleteMin();
  fh::Node& a = pool.nodes[1];
  fh::Node& b = pool.nodes[2];
  fh::Node& c = pool.nodes[3];
  ASSERT_EQ(a.rank, 2);
  ASSERT_EQ(c.child, &pool.nodes[4]);

  heap.decreaseKey(1.5, &b);
  EXPECT_EQ(a.rank, 1);
  EXPECT_EQ(a.child, &c);
  EXPECT_EQ(RootIds(heap), (std::vector<int>{1, 2}));
  heap.decreaseKey(2.0, &c);
  EXPECT_EQ(a.rank, 0);
  EXPECT_EQ(a.child, nullptr);
  EXPECT_EQ(c.rank, 1);
  EXPECT_EQ(RootIds(heap), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(WellFormed(heap, 4));
  EXPECT_EQ(DrainIds(heap), (std::vector<int>{1, 2, 3, 4}));
}

TEST(FibonacciHeap, CutOfAMiddleChildLeavesTheParentPointingToItsLeftNeighbour) {
  NodePool pool;
  fh::Node* root = pool.add(0.0);
  fh::FibonacciHeap heap(root);
  for (double key : {1.0, 2.0, 3.0}) root->addChild(pool.add(key));
  heap.decreaseKey(2.0, &pool.nodes[2]);
  EXPECT_EQ(root->child, &pool.nodes[1]);
  EXPECT_EQ(root->rank, 2);
  EXPECT_EQ(RootIds(heap), (std::vector<int>{0, 2}));
  EXPECT_TRUE(WellFormed(heap, 4));
}

// Of equal keys the root met first in the walk becomes the parent; a cut node goes to the
// right end of the root list, and its place there decides the later order.
TEST(FibonacciHeap, EqualKeysLeaveInTheOrderOfTheTieBreaks) {
  NodePool pool;
  fh::FibonacciHeap heap;
  for (double key : {1.0, 1.0, 1.0, 1.0, 1.0, 0.0}) heap.insertVertex(pool.add(key));
  EXPECT_EQ(heap.deleteMin()->id, 5);
  heap.decreaseKey(1.0, &pool.nodes[3]);
  EXPECT_EQ(RootIds(heap), (std::vector<int>{0, 4, 3}));
  EXPECT_EQ(DrainIds(heap), (std::vector<int>{0, 4, 3, 1, 2}));
}

// Roots s, y (rank 1), x with equal keys: s takes x, then meets y at rank 1; s is the
// minimum, so it stays the root although y was met first at that rank.
TEST(FibonacciHeap, MinimumStaysARootOnEqualKeys) {
  NodePool pool;
  fh::Node* sentinel = pool.add(0.0);
  fh::Node* s = pool.add(1.0);
  fh::Node* y = pool.add(1.0);
  fh::Node* x = pool.add(1.0);
  y->addChild(pool.add(2.0));
  fh::FibonacciHeap heap;
  for (fh::Node* root : {sentinel, s, y, x}) heap.insertVertex(root);
  heap.deleteMin();
  EXPECT_EQ(heap.findMin(), s);
  EXPECT_EQ(s->parent, nullptr);
  EXPECT_EQ(y->parent, s);
  EXPECT_EQ(s->rank, 2);
  EXPECT_TRUE(WellFormed(heap, 4));
}

// Without cascading cuts a rank is bounded by nothing but the heap size, so the rank table
// must grow. Such trees take exponentially many operations to grow, so they are assembled
// here from stars built with addChild and inserted whole.
TEST(FibonacciHeap, ConsolidatesRanksBeyondOneHundred) {
  constexpr int kRank = 120;
  NodePool pool;
  fh::Node* sentinel = pool.add(0.0);
  fh::Node* first = pool.add(1.0);
  fh::Node* second = pool.add(2.0);
  for (fh::Node* root : {first, second}) {
    for (int i = 0; i < kRank; ++i) root->addChild(pool.add(3.0 + i % 7));
  }
  fh::FibonacciHeap heap;
  for (fh::Node* root : {sentinel, first, second}) heap.insertVertex(root);
  const std::size_t nodes = pool.nodes.size();
  ASSERT_TRUE(WellFormed(heap, nodes));

  heap.deleteMin();
  ASSERT_TRUE(WellFormed(heap, nodes - 1));
  EXPECT_EQ(RootIds(heap), (std::vector<int>{1}));
  EXPECT_EQ(first->rank, kRank + 1);
  EXPECT_EQ(second->parent, first);
  EXPECT_GT(heap.rankTable.size(), static_cast<std::size_t>(kRank + 1));

  double previous = 0.0;
  for (std::size_t left = nodes - 1; left > 0; --left) {
    fh::Node* n = heap.deleteMin();
    ASSERT_GE(n->key, previous);
    ASSERT_TRUE(WellFormed(heap, left - 1));
    previous = n->key;
  }
}

TEST(FibonacciHeap, OperationsAllocateNothing) {
  NodePool pool;
  for (int i = 0; i < 500; ++i) pool.add(static_cast<double>((i * 7919) % 1000));
  fh::FibonacciHeap heap;
  allocationCount = 0;
  for (fh::Node& n : pool.nodes) heap.insertVertex(&n);
  for (int round = 0; round < 200; ++round) {
    fh::Node* n = heap.deleteMin();
    fh::Node& other = pool.nodes[(round * 31) % pool.nodes.size()];
    if (&other != n && other.key > 1.0) heap.decreaseKey(other.key - 1.0, &other);
    heap.insertVertex(n);
  }
  while (!heap.isEmpty()) heap.deleteMin();
  EXPECT_EQ(allocationCount, 0u);
}
