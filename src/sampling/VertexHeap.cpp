/*
 * Pops and clears the heap while keeping the place table in step with the entry array; a pop
 * refills the root from the array's end.
 */
#include "sampling/VertexHeap.h"

#include <algorithm>

#include "LargeTables.h"

VertexHeap::VertexHeap(int vertexCount)
    : place_(large_tables::Make(static_cast<std::size_t>(vertexCount), kFresh)) {}

VertexHeap::Entry VertexHeap::PopMin() {
  const Entry least = entries_.front();
  place_[least.vertex] = kPopped;
  const Entry last = entries_.back();
  entries_.pop_back();
  // When the popped entry was the only one, `last` is that same entry, and sifting it would
  // overwrite its kPopped mark.
  if (!entries_.empty()) SiftDownFromRoot(last);
  return least;
}

void VertexHeap::Clear() {
  for (VertexIndex v : pushed_) place_[v] = kFresh;
  pushed_.clear();
  entries_.clear();
}

// Moves `entry` from a hole at the root towards the leaves past every smaller least child.
void VertexHeap::SiftDownFromRoot(const Entry& entry) {
  const std::size_t size = entries_.size();
  std::uint32_t place = 0;
  for (;;) {
    const std::size_t first = 4 * static_cast<std::size_t>(place) + 1;
    if (first >= size) break;
    // With 10 entries, place 2 has first = 9 and 9 + 4 > 10, so only entry 9 is looked at.
    const std::size_t least = first + 4 <= size ? LeastOfFour(first) : LeastOfFew(first, size);
    if (!(entry.key > entries_[least].key)) break;
    Put(place, entries_[least]);
    place = static_cast<std::uint32_t>(least);
  }
  Put(place, entry);
}
