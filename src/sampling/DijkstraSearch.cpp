#include "sampling/DijkstraSearch.h"

void DijkstraSearch::Forget() {
  for (VertexIndex v : heap_.Pushed()) bound_[v] = kUnbounded;
  heap_.Clear();
}

// `beyond` is the least double above the radius, so that one comparison tests both the bound
// and the radius.
void RelaxEdgesInto(const SearchNetwork& network, VertexIndex settled, double distance,
                    double beyond, std::vector<double>& bound, VertexHeap& heap,
                    ShorterEdges& found) {
  network.ShorterEdgesInto(settled, distance, bound.data(), beyond, found);
  for (std::size_t i = 0; i < found.size; ++i) {
    const auto tail = static_cast<VertexIndex>(found.tails[i]);
    const double key = found.keys[i];
    bound[tail] = key;
    const std::uint32_t place = heap.PlaceOf(tail);
    if (place == VertexHeap::kFresh) {
      heap.Push(tail, key);
      network.PrefetchRowBounds(tail);
    } else {
      heap.LowerKeyAt(place, key);
    }
  }
}
