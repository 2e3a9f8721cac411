#include "sampling/UnclaimedSet.h"

namespace {

// Skips the counts from `first` on that hold no more members than `remaining`: the index of
// the count that holds the member, with `remaining` now its position inside it.
std::size_t CountHolding(const std::vector<int>& counts, std::size_t first, int& remaining) {
  for (; counts[first] <= remaining; ++first) remaining -= counts[first];
  return first;
}

}  // namespace

UnclaimedSet::UnclaimedSet(int n)
    : words_(static_cast<std::size_t>(n + 63) / 64, ~std::uint64_t{0}),
      blockCounts_((static_cast<std::size_t>(n) >> kBlockBits) + 1, 0),
      groupCounts_((static_cast<std::size_t>(n) >> kGroupBits) + 1, 0),
      topCounts_((static_cast<std::size_t>(n) >> kTopBits) + 1, 0),
      size_(n) {
  if (n % 64 != 0) words_.back() = (std::uint64_t{1} << (n % 64)) - 1;
  for (std::size_t w = 0; w < words_.size(); ++w) {
    const int members = __builtin_popcountll(words_[w]);
    blockCounts_[(w * 64) >> kBlockBits] += members;
    groupCounts_[(w * 64) >> kGroupBits] += members;
    topCounts_[(w * 64) >> kTopBits] += members;
  }
}

// From the top, each level's scan skips the children that hold no more members than the
// remaining position; the member exists, so every scan stops inside its parent's children.
VertexIndex UnclaimedSet::Select(int position) const {
  int remaining = position;
  std::size_t top = CountHolding(topCounts_, 0, remaining);
  std::size_t group = CountHolding(groupCounts_, top << (kTopBits - kGroupBits), remaining);
  std::size_t block = CountHolding(blockCounts_, group << (kGroupBits - kBlockBits), remaining);
  std::size_t word = block << (kBlockBits - 6);
  for (; __builtin_popcountll(words_[word]) <= remaining; ++word)
    remaining -= __builtin_popcountll(words_[word]);
  std::uint64_t bits = words_[word];
  for (; remaining > 0; --remaining) bits &= bits - 1;
  return static_cast<VertexIndex>(word * 64) + __builtin_ctzll(bits);
}
