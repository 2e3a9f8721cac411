#ifndef CORVANE_GLIBC_RANDOM_H
#define CORVANE_GLIBC_RANDOM_H

#include <array>
#include <cstdint>

// The additive feedback generator of glibc's rand(), reproduced as an object: the landmark
// draws of every run, on every platform and thread, are those the Linux command line has
// always drawn, and each run owns its generator, so nothing is shared between runs.
//
// The state is 31 words seeded by a Lehmer sequence and extended by copies of its first three;
// every output adds the words 31 and 3 places back, and the first 310 sums are discarded. The seed
// 0 counts as 1, as in srand().
class GlibcRandom {
 public:
  static constexpr std::uint32_t kUnseeded = 1;  // rand() before any srand()
  static constexpr int kLargest = 2147483647;    // RAND_MAX of glibc

  explicit GlibcRandom(std::uint32_t seed = kUnseeded);

  // The next value of rand(): 0 to kLargest.
  int Next();
  // A position in 0..count-1, as rand() % count; `count` must be positive.
  int Below(int count) { return Next() % count; }

 private:
  static constexpr int kLag = 31;
  static constexpr int kShortLag = 3;
  std::array<std::uint32_t, kLag> ring_{};
  int front_ = 0;  // the word kLag places back; the one kShortLag back is at front_ + kLag - 3
};

#endif
