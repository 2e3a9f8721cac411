#include "sampling/FibonacciHeap.h"

#include <algorithm>

namespace FibonacciHeap {

namespace {

constexpr int kInitialRankSlots = 100;

}  // namespace

void Node::addSibling(Node* n) {
  Node* last = rightMostSibling();
  last->right = n;
  n->left = last;
  n->right = nullptr;
  n->parent = parent;
  if (parent != nullptr) ++parent->rank;
}

void Node::addChild(Node* n) {
  if (child != nullptr) {
    child->addSibling(n);
    return;
  }
  child = n;
  n->parent = this;
  rank = 1;
}

void Node::remove() {
  if (parent != nullptr) {
    --parent->rank;
    parent->child = left != nullptr ? left : right;
  }
  if (left != nullptr) left->right = right;
  if (right != nullptr) right->left = left;
  left = nullptr;
  right = nullptr;
  parent = nullptr;
}

Node* Node::leftMostSibling() {
  Node* n = this;
  while (n->left != nullptr) n = n->left;
  return n;
}

Node* Node::rightMostSibling() {
  Node* n = this;
  while (n->right != nullptr) n = n->right;
  return n;
}

FibonacciHeap::FibonacciHeap() : rankTable(kInitialRankSlots, nullptr) {}

FibonacciHeap::FibonacciHeap(Node* root)
    : rankTable(kInitialRankSlots, nullptr), minimum(root), rootListEnd(root) {
  root->parent = nullptr;
  root->child = nullptr;
  root->left = nullptr;
  root->right = nullptr;
  root->rank = 0;
}

void FibonacciHeap::insertVertex(Node* n) {
  if (isEmpty()) {
    minimum = n;
    rootListEnd = n;
    return;
  }
  appendRoot(n);
  if (minimum->key > n->key) minimum = n;
}

void FibonacciHeap::decreaseKey(double newKey, Node* n) {
  n->key = newKey;
  if (n->parent != nullptr) {
    n->remove();
    appendRoot(n);
  }
  if (minimum->key > n->key) minimum = n;
}

Node* FibonacciHeap::deleteMin() {
  Node* m = minimum;
  moveChildrenToRoots(m);
  Node* start = m->leftMostSibling();
  if (start == m) start = m->right;
  detachRoot(m);
  minimum = start;
  if (start == nullptr) return m;
  for (Node* r = start; r != nullptr;) {
    Node* next = r->right;
    if (minimum->key > r->key) minimum = r;
    link(r);
    r = next;
  }
  clearRankTable();
  return m;
}

bool FibonacciHeap::link(Node* r) {
  Node*& slot = rankSlot(r->rank);
  if (slot == nullptr) {
    slot = r;
    return false;
  }
  Node* winner = r;
  for (Node* other = slot; other != nullptr; other = rankSlot(winner->rank)) {
    rankSlot(winner->rank) = nullptr;
    winner = mergeRoots(winner, other);
  }
  rankSlot(winner->rank) = winner;
  return true;
}

// Same order as walking `addSibling` from `minimum`: the root list's right end is kept.
void FibonacciHeap::appendRoot(Node* n) {
  rootListEnd->right = n;
  n->left = rootListEnd;
  n->right = nullptr;
  n->parent = nullptr;
  rootListEnd = n;
}

void FibonacciHeap::detachRoot(Node* r) {
  if (r == rootListEnd) rootListEnd = r->left;
  r->remove();
}

// Leftmost child first, so the children keep their order at the end of the root list.
void FibonacciHeap::moveChildrenToRoots(Node* m) {
  if (m->child == nullptr) return;
  for (Node* c = m->child->leftMostSibling(); c != nullptr;) {
    Node* next = c->right;
    c->remove();
    appendRoot(c);
    c = next;
  }
}

Node*& FibonacciHeap::rankSlot(int rank) {
  const std::size_t index = static_cast<std::size_t>(rank);
  if (index >= rankTable.size()) rankTable.resize(std::max(2 * rankTable.size(), index + 1));
  return rankTable[index];
}

// Of two roots of equal rank, `other` (met earlier) becomes the parent on equal keys, unless
// `r` is the minimum, which must stay a root.
Node* FibonacciHeap::mergeRoots(Node* r, Node* other) {
  Node* winner = r;
  Node* loser = other;
  if (!(other->key > r->key || r == minimum)) std::swap(winner, loser);
  detachRoot(loser);
  winner->addChild(loser);
  return winner;
}

// After a consolidation the table holds exactly the remaining roots, one per rank.
void FibonacciHeap::clearRankTable() {
  for (Node* r = rootListEnd; r != nullptr; r = r->left) rankTable[r->rank] = nullptr;
}

}  // namespace FibonacciHeap
