#ifndef CORVANE_UNCLAIMED_SET_H
#define CORVANE_UNCLAIMED_SET_H

#include <cstdint>
#include <vector>

#include "Vocabulary.h"

// The vertices of 0..n-1 that no landmark's ball has reached yet: one bit per vertex in
// 64-bit words, and a Fenwick tree of the words' member counts. A removal clears its bit and
// counts itself against its word; the next selection brings the tree up to date once per word
// touched, in O(log n) each, so a ball of hundreds of vertices in a few dozen words costs a few
// dozen tree updates. The tree is 64 times smaller than one over the vertices, so it stays in
// cache while thousands of landmarks are drawn from millions of vertices.
class UnclaimedSet {
 public:
  // Holds every vertex 0..n-1.
  explicit UnclaimedSet(int n);
  bool Empty() const { return size_ == 0; }
  int Size() const { return size_; }
  bool Contains(VertexIndex v) const { return (words_[v / 64] >> (v % 64)) & 1; }
  // The member at `position` (from 0) in ascending order; 0 <= position < Size().
  VertexIndex Select(int position);
  // `v` must be a member.
  void Remove(VertexIndex v);

 private:
  std::vector<std::uint64_t> words_;   // bit v % 64 of word v / 64: v is a member
  std::vector<int> counts_;            // Fenwick tree over the words' member counts, 1-based
  std::vector<int> removedFrom_;       // per word, the removals the tree does not count yet
  std::vector<int> wordsRemovedFrom_;  // the words with such removals
  int size_ = 0;
  int highestStep_ = 0;  // largest power of two not above the number of words
};

#endif
