#ifndef CORVANE_FIBONACCI_HEAP_H
#define CORVANE_FIBONACCI_HEAP_H

#include <vector>

// A min-priority queue over caller-owned nodes keyed by double. Sibling lists are
// null-terminated and decrease-key cuts only the node itself (no marks, no cascading cuts),
// so the order of equal keys is fixed by the operations alone.
namespace FibonacciHeap {

class Node {
 public:
  Node* parent = nullptr;
  Node* left = nullptr;
  Node* right = nullptr;
  Node* child = nullptr;  // some member of the child list, not necessarily the leftmost
  double key = 0.0;
  int id = 0;
  int rank = 0;  // number of children

  Node() = default;
  Node(int id, double key) : key(key), id(id) {}

  // Appends `n` at the right end of this node's sibling list, under this node's parent.
  void addSibling(Node* n);
  // Appends the detached node `n` at the right end of the child list.
  void addChild(Node* n);
  // Detaches this node from its parent and siblings; it keeps its own children.
  void remove();
  Node* leftMostSibling();
  Node* rightMostSibling();
};

// The heap does not own its nodes and allocates nothing per operation. Besides `minimum` it
// keeps the right end of the root list, so appending a root costs O(1) instead of a walk.
class FibonacciHeap {
 public:
  // Slot k holds the one root of rank k met so far by the running consolidation; null
  // between operations. Ranks are not bounded by the logarithm of the size without
  // cascading cuts, so the table grows whenever a rank reaches its end.
  std::vector<Node*> rankTable;
  Node* minimum = nullptr;
  Node* rootListEnd = nullptr;

  FibonacciHeap();
  // A heap holding `root` alone, its links cleared.
  explicit FibonacciHeap(Node* root);

  bool isEmpty() const { return minimum == nullptr; }
  Node* findMin() const { return minimum; }
  // `n` must be detached; it goes to the right end of the root list.
  void insertVertex(Node* n);
  // Removes and returns a root of smallest key, detached. The heap must not be empty.
  Node* deleteMin();
  // `n` must be in the heap and `newKey` must not exceed its key. A non-root moves with its
  // subtree to the right end of the root list; its former parent only loses one rank.
  void decreaseKey(double newKey, Node* n);
  // One step of consolidation: puts root `r` in the table or merges it with the root of
  // equal rank found there. False when `r` only took an empty slot.
  bool link(Node* r);

 private:
  void appendRoot(Node* n);
  void detachRoot(Node* r);
  void moveChildrenToRoots(Node* m);
  Node*& rankSlot(int rank);
  Node* mergeRoots(Node* r, Node* other);
  void clearRankTable();
};

}  // namespace FibonacciHeap

#endif
