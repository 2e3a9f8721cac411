#ifndef CORVANE_UNCLAIMED_SET_H
#define CORVANE_UNCLAIMED_SET_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Vocabulary.h"

// The vertices of 0..n-1 that no landmark's ball has reached yet: one bit per vertex in
// 64-bit words, and above them three levels of member counts, per 2^12, 2^18 and 2^24
// vertices (the top has at most 128 counts).
// - A removal clears its bit and decrements one count a level: four writes, no loop. A ball's
//   removals lie all over the input order, so at 10^8 vertices each costs a cache miss in the
//   words; it must not cost more (a Fenwick tree's walk cost three times the miss there).
// - A selection scans at most 128 counts at the top, 64 at each level below and 64 words,
//   once a landmark.
class UnclaimedSet {
 public:
  // Holds every vertex 0..n-1.
  explicit UnclaimedSet(int n);
  bool Empty() const { return size_ == 0; }
  int Size() const { return size_; }
  bool Contains(VertexIndex v) const { return (words_[v / 64] >> (v % 64)) & 1; }
  // The member at `position` (from 0) in ascending order; 0 <= position < Size().
  VertexIndex Select(int position) const;
  // `v` must be a member. Inline: the draws call it once a vertex.
  void Remove(VertexIndex v) {
    const std::size_t vertex = static_cast<std::size_t>(v);
    words_[vertex / 64] &= ~(std::uint64_t{1} << (vertex % 64));
    --blockCounts_[vertex >> kBlockBits];
    --groupCounts_[vertex >> kGroupBits];
    --topCounts_[vertex >> kTopBits];
    --size_;
  }

 private:
  std::vector<std::uint64_t> words_;  // bit v % 64 of word v / 64: v is a member
  // Count i of a level: the members among vertices [i << bits, (i + 1) << bits).
  static constexpr int kBlockBits = 12, kGroupBits = 18, kTopBits = 24;
  std::vector<int> blockCounts_, groupCounts_, topCounts_;
  int size_ = 0;
};

#endif
