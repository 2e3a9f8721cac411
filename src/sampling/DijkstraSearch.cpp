#include "sampling/DijkstraSearch.h"

void DijkstraSearch::Forget() {
  for (VertexIndex v : heap_.Pushed()) bound_[v] = kUnbounded;
  heap_.Clear();
}

// `beyond` is the least double above the radius, so that one comparison tests both the bound
// and the radius.
void DijkstraSearch::RelaxEdgesInto(VertexIndex settled, double distance, double beyond) {
  network_.ShorterEdgesInto(settled, distance, bound_.data(), beyond, found_);
  for (std::size_t i = 0; i < found_.size; ++i) {
    const auto tail = static_cast<VertexIndex>(found_.tails[i]);
    const double key = found_.keys[i];
    bound_[tail] = key;
    const std::uint32_t place = heap_.PlaceOf(tail);
    if (place == VertexHeap::kFresh) {
      heap_.Push(tail, key);
    } else {
      heap_.LowerKeyAt(place, key);
    }
  }
}
