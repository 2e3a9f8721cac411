#include "sampling/DijkstraSearch.h"

void DijkstraSearch::RelaxEdgesInto(VertexIndex settled, double distance, double radius) {
  network_.ForEachEdgeInto(settled, [&](VertexIndex tail, double length) {
    const std::uint32_t place = heap_.PlaceOf(tail);
    if (place == VertexHeap::kPopped) return;
    const double key = length + distance;
    if (place == VertexHeap::kFresh) {
      if (!(key > radius)) heap_.Push(tail, key);
    } else if (heap_.KeyAt(place) > key) {
      heap_.LowerKeyAt(place, key);
    }
  });
}
