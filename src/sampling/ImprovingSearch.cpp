#include "sampling/ImprovingSearch.h"

// `beyond` is the least double above the radius, so that one comparison tests both the table
// and the radius.
void ImprovingSearch::RelaxEdgesInto(VertexIndex settled, double distance, double beyond) {
  network_.ShorterEdgesInto(settled, distance, nearest_.data(), beyond, found_);
  for (std::size_t i = 0; i < found_.size; ++i) {
    nearest_[found_.tails[i]] = found_.keys[i];
    const auto tail = static_cast<VertexIndex>(found_.tails[i]);
    const std::uint32_t place = heap_.PlaceOf(tail);
    if (place == VertexHeap::kFresh) {
      heap_.Push(tail, found_.keys[i]);
    } else {
      heap_.LowerKeyAt(place, found_.keys[i]);
    }
  }
}
