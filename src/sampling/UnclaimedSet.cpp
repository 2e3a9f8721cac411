#include "sampling/UnclaimedSet.h"

UnclaimedSet::UnclaimedSet(int n)
    : words_(static_cast<std::size_t>(n + 63) / 64, ~std::uint64_t{0}),
      counts_(words_.size() + 1, 0),
      size_(n),
      highestStep_(1) {
  if (n % 64 != 0) words_.back() = (std::uint64_t{1} << (n % 64)) - 1;
  for (std::size_t w = 0; w < words_.size(); ++w) {
    counts_[w + 1] += __builtin_popcountll(words_[w]);
    std::size_t parent = (w + 1) + ((w + 1) & -(w + 1));
    if (parent < counts_.size()) counts_[parent] += counts_[w + 1];
  }
  while (highestStep_ * 2 < static_cast<int>(counts_.size())) highestStep_ *= 2;
}

// Binary lifting finds the word, skipping every block of words that holds no more members than
// the remaining position; then the member is found among the word's bits.
VertexIndex UnclaimedSet::Select(int position) const {
  int reached = 0;
  int remaining = position;
  for (int step = highestStep_; step > 0; step /= 2) {
    int next = reached + step;
    if (next < static_cast<int>(counts_.size()) && counts_[next] <= remaining) {
      reached = next;
      remaining -= counts_[next];
    }
  }
  std::uint64_t bits = words_[reached];
  for (; remaining > 0; --remaining) bits &= bits - 1;
  return reached * 64 + __builtin_ctzll(bits);
}

void UnclaimedSet::Remove(VertexIndex v) {
  words_[v / 64] &= ~(std::uint64_t{1} << (v % 64));
  for (int i = v / 64 + 1; i < static_cast<int>(counts_.size()); i += i & -i) --counts_[i];
  --size_;
}
