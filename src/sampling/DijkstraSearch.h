#ifndef CORVANE_DIJKSTRA_SEARCH_H
#define CORVANE_DIJKSTRA_SEARCH_H

#include <cstdint>
#include <vector>

#include "Vocabulary.h"
#include "sampling/FibonacciHeap.h"
#include "sampling/SearchNetwork.h"

// Shortest-path searches bounded by a radius over one SearchNetwork. The object keeps a heap
// node and a state per vertex from search to search, and each search touches only its ball
// and the ball's boundary, so thousands of searches over millions of vertices cost what their
// balls cost.
class DijkstraSearch {
 public:
  enum class State : std::uint8_t { kUnlabeled, kLabeled, kScanned };

  explicit DijkstraSearch(const SearchNetwork& network);

  // Settles exactly the vertices within `radius` of `source`, boundary included, and calls
  // visit(vertex, distance) for each in the order settled. A path only as short as the
  // current tentative distance changes nothing, so the order of equal keys is fixed by the
  // network alone.
  template <typename Visit>
  void ForEachWithin(VertexIndex source, double radius, Visit&& visit);

  // After a search: the state and key of each vertex the search labelled, listed in the
  // order first labelled, source first. Settled vertices are kScanned with their distance;
  // the boundary is kLabeled with its last tentative distance. They stay so until the next
  // search starts.
  const std::vector<VertexIndex>& Reached() const { return reached_; }
  State StateOf(VertexIndex v) const { return states_[v]; }
  double KeyOf(VertexIndex v) const { return nodes_[v].key; }

 private:
  void Reset();
  void Label(VertexIndex v, double key);
  void RelaxEdgesInto(VertexIndex settled, double distance);

  const SearchNetwork& network_;
  std::vector<FibonacciHeap::Node> nodes_;
  std::vector<State> states_;
  std::vector<VertexIndex> reached_;
  FibonacciHeap::FibonacciHeap heap_;
};

template <typename Visit>
void DijkstraSearch::ForEachWithin(VertexIndex source, double radius, Visit&& visit) {
  Reset();
  Label(source, 0.0);
  while (!heap_.isEmpty()) {
    FibonacciHeap::Node* n = heap_.deleteMin();
    if (n->key > radius) break;
    states_[n->id] = State::kScanned;
    visit(n->id, n->key);
    RelaxEdgesInto(n->id, n->key);
  }
  // The nodes left in the heap keep their state and key; only their links are cleared.
  while (!heap_.isEmpty()) heap_.deleteMin();
}

#endif
