#ifndef CORVANE_IMPROVING_SEARCH_H
#define CORVANE_IMPROVING_SEARCH_H

#include <cmath>
#include <limits>
#include <vector>

#include "LargeTables.h"
#include "Vocabulary.h"
#include "sampling/DijkstraSearch.h"
#include "sampling/SearchNetwork.h"
#include "sampling/VertexHeap.h"

// Shortest-path searches from one centre after another over one SearchNetwork, sharing one
// table: each vertex's least distance to any centre so far (none yet: infinity). A search
// settles exactly the vertices it brings strictly nearer than the table says and within its
// radius, and writes their new distances there: the table is every search's bound, so a vertex
// enters the heap only if it is to be settled, and no search resets anything but the heap's
// marks. The object keeps 12 bytes a vertex; a search touches what it settles, the rows of
// those vertices and their tails' distances.
class ImprovingSearch {
 public:
  explicit ImprovingSearch(const SearchNetwork& network)
      : network_(network),
        nearest_(large_tables::Make(static_cast<std::size_t>(network.VertexCount()), kNone)),
        heap_(network.VertexCount()) {}

  // Calls improved(vertex) once for every vertex whose distance from `source` is within
  // `radius` (finite) and strictly below the table's, which then holds it; a distance is the
  // least over paths of the lengths added one edge after another in double. `source` must be
  // at infinity. The calls come in order of distance, ties in an order left open.
  template <typename Improved>
  void Improve(VertexIndex source, double radius, Improved&& improved);

 private:
  static constexpr double kNone = std::numeric_limits<double>::infinity();

  const SearchNetwork& network_;
  std::vector<double> nearest_;
  VertexHeap heap_;
  ShorterEdges found_;
};

// This settles what a search with bounds of its own would, going on only through the vertices
// it improves, at the same distances: by induction in settle order. Such a search finds a vertex
// at the least sum over the edges from vertices it went on through; here the sums not below the
// table's distance or beyond the radius are dropped, and such a vertex would not have been
// improved anyway, while for the others the least sum is the same. The sums grow along a path
// (rounding is monotone and lengths are not negative), so a settled vertex is never lowered.
template <typename Improved>
void ImprovingSearch::Improve(VertexIndex source, double radius, Improved&& improved) {
  if (0.0 > radius) return;
  const double beyond = std::nextafter(radius, kNone);
  nearest_[source] = 0.0;
  heap_.Clear();
  heap_.Push(source, 0.0);
  while (!heap_.Empty()) {
    const VertexHeap::Entry settled = heap_.PopMin();
    if (!heap_.Empty()) network_.PrefetchRow(heap_.Top().vertex);
    improved(settled.vertex);
    RelaxEdgesInto(network_, settled.vertex, settled.key, beyond, nearest_, heap_, found_);
  }
}

#endif
