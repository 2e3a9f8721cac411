#include "sampling/DijkstraSearch.h"

namespace DijkstraAlgorithm {

namespace {

using FibonacciHeap::Edge;
using FibonacciHeap::Node;

struct Search {
  FibonacciHeap::FibonacciHeap heap;
  FibonacciHeap::State unlabeledState;
  FibonacciHeap::State scannedState;
  std::vector<int>& reached;

  void label(Node* m, Node* from, double key) {
    m->state = FibonacciHeap::LABELED;
    m->predecessor = from;
    m->key = key;
    heap.insertVertex(m);
    reached.push_back(m->id);
  }

  // A path only as short as the current key changes nothing.
  void relaxTailOf(const Edge* e, Node* n) {
    Node* m = e->tail;
    if (m->state == scannedState) return;
    if (m->state == unlabeledState) {
      label(m, n, e->length + n->key);
    } else if (m->key > n->key + e->length) {
      m->predecessor = n;
      heap.decreaseKey(e->length + n->key, m);
    }
  }

  void settleWithin(double radius) {
    while (!heap.isEmpty()) {
      Node* n = heap.deleteMin();
      if (n->key > radius) return;
      n->state = scannedState;
      for (const Edge* e : n->incomingEdges) relaxTailOf(e, n);
    }
  }

  // The nodes left in the heap keep their state and key; only their links are cleared.
  void drainHeap() {
    while (!heap.isEmpty()) heap.deleteMin();
  }
};

}  // namespace

void DijkstraShortestPath(double radius, int source, std::vector<FibonacciHeap::Node*>& nodeTable,
                          FibonacciHeap::State unlabeledState, FibonacciHeap::State scannedState,
                          std::vector<int>& reached) {
  Search search{FibonacciHeap::FibonacciHeap(), unlabeledState, scannedState, reached};
  Node* start = nodeTable[source];
  start->state = FibonacciHeap::LABELED;
  start->key = 0.0;
  search.heap.insertVertex(start);
  reached.push_back(source);
  search.settleWithin(radius);
  search.drainHeap();
}

}  // namespace DijkstraAlgorithm
