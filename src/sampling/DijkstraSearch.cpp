#include "sampling/DijkstraSearch.h"

#include <algorithm>

void DijkstraSearch::Forget() {
  for (VertexIndex v : heap_.Pushed()) bound_[v] = kUnbounded;
  heap_.Clear();
}

// `beyond` is the least double above the radius, so that one comparison tests both the bound
// and the radius, and the branch it decides is seldom taken.
void DijkstraSearch::RelaxEdgesInto(VertexIndex settled, double distance, double beyond) {
  double* bound = bound_.data();
  const EdgeRow row = network_.EdgesInto(settled, row_);
  for (std::size_t i = 0; i < row.size; ++i) {
    const auto tail = static_cast<VertexIndex>(row.tails[i]);
    const double key = static_cast<double>(row.lengths[i]) + distance;
    if (!(key < std::min(bound[tail], beyond))) continue;
    bound[tail] = key;
    const std::uint32_t place = heap_.PlaceOf(tail);
    if (place == VertexHeap::kFresh) {
      heap_.Push(tail, key);
    } else {
      heap_.LowerKeyAt(place, key);
    }
  }
}
