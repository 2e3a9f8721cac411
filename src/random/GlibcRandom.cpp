#include "random/GlibcRandom.h"

namespace {

constexpr int kDiscarded = 310;

// The seeding sequence: 16807 x mod (2^31 - 1), computed without overflow by Schrage's method
// exactly as glibc does, signed result wrapped to 32 bits.
std::int32_t NextSeedWord(std::int32_t word) {
  std::int32_t high = word / 127773;
  std::int32_t low = word % 127773;
  std::int32_t next = 16807 * low - 2836 * high;
  return next < 0 ? next + 2147483647 : next;
}

}  // namespace

GlibcRandom::GlibcRandom(std::uint32_t seed) {
  std::int32_t word = seed == 0 ? 1 : static_cast<std::int32_t>(seed);
  ring_[0] = static_cast<std::uint32_t>(word);
  for (int i = 1; i < kLag; ++i) {
    word = NextSeedWord(word);
    ring_[i] = static_cast<std::uint32_t>(word);
  }
  // The next three words are copies of the first three, which the ring already holds.
  front_ = kShortLag;
  for (int i = 0; i < kDiscarded; ++i) Next();
}

int GlibcRandom::Next() {
  int shortBack = (front_ + kLag - kShortLag) % kLag;
  std::uint32_t sum = ring_[front_] + ring_[shortBack];
  ring_[front_] = sum;
  front_ = (front_ + 1) % kLag;
  return static_cast<int>(sum >> 1);
}
