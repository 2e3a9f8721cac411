#ifndef CORVANE_DIJKSTRA_SEARCH_H
#define CORVANE_DIJKSTRA_SEARCH_H

#include <cmath>
#include <limits>
#include <vector>

#include "LargeTables.h"
#include "Vocabulary.h"
#include "sampling/SearchNetwork.h"
#include "sampling/VertexHeap.h"

// Shortest-path searches bounded by a radius over one SearchNetwork. The object keeps 12 bytes
// a vertex from search to search, and each search touches only its ball and the ball's
// boundary, so thousands of searches over millions of vertices cost what their balls cost.
class DijkstraSearch {
 public:
  explicit DijkstraSearch(const SearchNetwork& network)
      : network_(network),
        heap_(network.VertexCount()),
        bound_(large_tables::Make(static_cast<std::size_t>(network.VertexCount()), kUnbounded)) {}

  // Settles exactly the vertices within `radius` (finite) of `source` and calls
  // visit(vertex, distance) for each, in order of distance. A distance is the least over paths
  // of the lengths added one edge after another in double; which of two vertices at the same
  // distance comes first is left open.
  template <typename Visit>
  void ForEachWithin(VertexIndex source, double radius, Visit&& visit);

 private:
  static constexpr double kUnbounded = std::numeric_limits<double>::infinity();

  void Forget();

  const SearchNetwork& network_;
  VertexHeap heap_;
  // The tentative distance of each vertex the search reached, kUnbounded for the others. A
  // settled vertex keeps its distance: no path found after it is shorter, lengths being at
  // least 0, so one comparison per edge decides, and it seldom passes.
  std::vector<double> bound_;
  ShorterEdges found_;
};

// One relaxation of a bounded search, shared by the searches over a SearchNetwork: every edge
// entering `settled` whose key (its length added to `distance`) is below both bound[tail] and
// `beyond` lowers bound[tail] to that key, and the tail's key in `heap`, pushing a fresh tail.
void RelaxEdgesInto(const SearchNetwork& network, VertexIndex settled, double distance,
                    double beyond, std::vector<double>& bound, VertexHeap& heap,
                    ShorterEdges& found);

// Only keys within the radius enter the heap: a vertex beyond it stays unreached, so a shorter
// path found later still pushes it, and the boundary costs no heap work.
template <typename Visit>
void DijkstraSearch::ForEachWithin(VertexIndex source, double radius, Visit&& visit) {
  Forget();
  if (0.0 > radius) return;
  bound_[source] = 0.0;
  heap_.Push(source, 0.0);
  const double beyond = std::nextafter(radius, kUnbounded);
  while (!heap_.Empty()) {
    const VertexHeap::Entry settled = heap_.PopMin();
    if (!heap_.Empty()) network_.PrefetchRow(heap_.Top().vertex);
    visit(settled.vertex, settled.key);
    RelaxEdgesInto(network_, settled.vertex, settled.key, beyond, bound_, heap_, found_);
  }
}

#endif
