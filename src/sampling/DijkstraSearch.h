#ifndef CORVANE_DIJKSTRA_SEARCH_H
#define CORVANE_DIJKSTRA_SEARCH_H

#include "Vocabulary.h"
#include "sampling/SearchNetwork.h"
#include "sampling/VertexHeap.h"

// Shortest-path searches bounded by a radius over one SearchNetwork. The object keeps 4 bytes
// a vertex from search to search, and each search touches only its ball and the ball's
// boundary, so thousands of searches over millions of vertices cost what their balls cost.
class DijkstraSearch {
 public:
  explicit DijkstraSearch(const SearchNetwork& network)
      : network_(network), heap_(network.VertexCount()) {}

  // Settles exactly the vertices within `radius` of `source` and calls visit(vertex, distance)
  // for each, in order of distance. A distance is the least over paths of the lengths added
  // one edge after another in double; which of two vertices at the same distance comes first
  // is left open.
  template <typename Visit>
  void ForEachWithin(VertexIndex source, double radius, Visit&& visit);

 private:
  void RelaxEdgesInto(VertexIndex settled, double distance, double radius);

  const SearchNetwork& network_;
  VertexHeap heap_;
};

// Only keys within the radius enter the heap: a vertex beyond it stays fresh, so a shorter
// path found later still pushes it, and the boundary costs no heap work.
template <typename Visit>
void DijkstraSearch::ForEachWithin(VertexIndex source, double radius, Visit&& visit) {
  heap_.Clear();
  if (0.0 > radius) return;
  heap_.Push(source, 0.0);
  while (!heap_.Empty()) {
    const VertexHeap::Entry settled = heap_.PopMin();
    visit(settled.vertex, settled.key);
    RelaxEdgesInto(settled.vertex, settled.key, radius);
  }
}

#endif
