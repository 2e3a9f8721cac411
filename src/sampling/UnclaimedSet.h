#ifndef CORVANE_UNCLAIMED_SET_H
#define CORVANE_UNCLAIMED_SET_H

#include <cstdint>
#include <vector>

#include "Vocabulary.h"

// The vertices of 0..n-1 that no landmark's ball has reached yet: one bit per vertex in
// 64-bit words, and a Fenwick tree of the words' member counts. Selecting the member at a
// position and removing a member both cost O(log n), so drawing thousands of landmarks from
// millions of vertices stays cheap; the tree is 64 times smaller than one over the vertices,
// so a removal touches cached memory.
class UnclaimedSet {
 public:
  // Holds every vertex 0..n-1.
  explicit UnclaimedSet(int n);
  bool Empty() const { return size_ == 0; }
  int Size() const { return size_; }
  bool Contains(VertexIndex v) const { return (words_[v / 64] >> (v % 64)) & 1; }
  // The member at `position` (from 0) in ascending order; 0 <= position < Size().
  VertexIndex Select(int position) const;
  // `v` must be a member.
  void Remove(VertexIndex v);

 private:
  std::vector<std::uint64_t> words_;  // bit v % 64 of word v / 64: v is a member
  std::vector<int> counts_;           // Fenwick tree over the words' member counts, 1-based
  int size_ = 0;
  int highestStep_ = 0;  // largest power of two not above the number of words
};

#endif
