#ifndef CORVANE_VERTEX_HEAP_H
#define CORVANE_VERTEX_HEAP_H

#include <cstdint>
#include <vector>

#include "Vocabulary.h"

// A min-priority queue of the vertices 0..n-1 keyed by double: a 4-ary heap of (key, vertex)
// entries in one array, and a table of 4 bytes a vertex holding each vertex's place in it, so a
// key is lowered where it stands. The table also tells the vertices that left the heap from
// those never pushed, until Clear forgets every vertex pushed since the last Clear: a run of
// small searches over a large graph costs what they push, not a pass over all vertices.
class VertexHeap {
 public:
  struct Entry {
    double key;
    VertexIndex vertex;
  };
  static constexpr std::uint32_t kFresh = 0xFFFFFFFF;   // not pushed since the last Clear
  static constexpr std::uint32_t kPopped = 0xFFFFFFFE;  // pushed and popped since then

  explicit VertexHeap(int vertexCount);

  bool Empty() const { return entries_.empty(); }
  std::size_t Size() const { return entries_.size(); }
  // An entry of least key; the heap must not be empty.
  const Entry& Top() const { return entries_.front(); }
  // Every vertex pushed since the last Clear.
  const std::vector<VertexIndex>& Pushed() const { return pushed_; }
  // kFresh, kPopped, or the vertex's place in the heap.
  std::uint32_t PlaceOf(VertexIndex v) const { return place_[v]; }
  double KeyAt(std::uint32_t place) const { return entries_[place].key; }

  // `v` must be fresh.
  void Push(VertexIndex v, double key) {
    pushed_.push_back(v);
    entries_.push_back(Entry{key, v});
    SiftUp(static_cast<std::uint32_t>(entries_.size() - 1), Entry{key, v});
  }
  // `key` must not exceed the key at `place`.
  void LowerKeyAt(std::uint32_t place, double key) {
    SiftUp(place, Entry{key, entries_[place].vertex});
  }
  // Removes an entry of least key and returns it; the heap must not be empty.
  Entry PopMin();
  // Empties the heap and makes every vertex fresh again.
  void Clear();

 private:
  void Put(std::uint32_t place, const Entry& entry) {
    entries_[place] = entry;
    place_[entry.vertex] = place;
  }
  // Moves `entry` from the hole at `place` towards the root past every greater parent.
  void SiftUp(std::uint32_t place, const Entry& entry) {
    while (place > 0) {
      const std::uint32_t parent = (place - 1) / 4;
      if (!(entries_[parent].key > entry.key)) break;
      Put(place, entries_[parent]);
      place = parent;
    }
    Put(place, entry);
  }
  void SiftDownFromRoot(const Entry& entry);
  // The first entry of least key among the four from `first`, by selections rather than
  // branches: which child is least is a coin toss to a branch predictor.
  std::size_t LeastOfFour(std::size_t first) const {
    const Entry* const child = &entries_[first];
    const std::size_t low = child[0].key > child[1].key;
    const std::size_t high = 2 + (child[2].key > child[3].key);
    return first + low + (high - low) * (child[low].key > child[high].key);
  }
  // The same among those from `first` before `end`.
  std::size_t LeastOfFew(std::size_t first, std::size_t end) const {
    std::size_t least = first;
    for (std::size_t child = first + 1; child < end; ++child) {
      if (entries_[least].key > entries_[child].key) least = child;
    }
    return least;
  }

  std::vector<Entry> entries_;
  std::vector<std::uint32_t> place_;
  std::vector<VertexIndex> pushed_;
};

#endif
