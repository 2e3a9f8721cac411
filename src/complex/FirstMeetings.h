#ifndef CORVANE_FIRST_MEETINGS_H
#define CORVANE_FIRST_MEETINGS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// The colour sets a part of a pass's cliques meets, each numbered in the order first met, with
// the earliest walk position at which a clique meets it and the least birth of those cliques. A
// pass meets every set many times, and on large inputs a part's sets outgrow the core's cache: a
// node-based map then misses the cache three times a meeting (bucket, node, set), this
// open-addressing table once.
class FirstMeetings {
 public:
  struct Set {
    std::uint64_t key;
    std::uint64_t firstMet;
    float birth;
  };

  FirstMeetings() : slots_(kInitialSlots) {}

  // The set's number; `position` is the walk position of a clique meeting it, `birth` its
  // birth (any constant when births are not recorded).
  int Meet(std::uint64_t key, std::uint64_t position, float birth = 0.0f) {
    Slot* slot = Find(key);
    if (slot->key == key) {
      slot->firstMet = std::min(slot->firstMet, position);
      slot->birth = std::min(slot->birth, birth);
      return slot->number;
    }
    *slot = {key, position, count_++, birth};
    if (2 * static_cast<std::size_t>(count_) > slots_.size()) Grow();
    return count_ - 1;
  }
  int Size() const { return count_; }
  // The bytes of its table and, as at its last growth, of the old table beside it.
  std::size_t HeldBytes() const { return slots_.size() * sizeof(Slot) * 3 / 2; }
  // Every set met, by number.
  std::vector<Set> SetsByNumber() const {
    std::vector<Set> sets(count_);
    for (const Slot& slot : slots_) {
      if (slot.key != kNoKey) sets[slot.number] = {slot.key, slot.firstMet, slot.birth};
    }
    return sets;
  }

 private:
  // No set has this key: its face would be kNoNode.
  static constexpr std::uint64_t kNoKey = ~std::uint64_t{0};
  static constexpr std::size_t kInitialSlots = 1024;
  struct Slot {
    std::uint64_t key = kNoKey;
    std::uint64_t firstMet = 0;
    int number = 0;
    float birth = 0.0f;
  };
  static_assert(sizeof(Slot) == 24, "the birth fills the slot's padding");

  // The slot holding `key`, or the empty slot where it goes. The table is never full.
  Slot* Find(std::uint64_t key) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = Hash(key) & mask;
    while (slots_[at].key != key && slots_[at].key != kNoKey) at = (at + 1) & mask;
    return &slots_[at];
  }
  // Keys differ mostly in their low bits (the colour) and in the face's low bits: a
  // multiplicative hash spreads both over the high bits it keeps.
  static std::size_t Hash(std::uint64_t key) {
    return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15u) >> 32);
  }
  void Grow() {
    std::vector<Slot> old(2 * slots_.size());
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.key != kNoKey) *Find(slot.key) = slot;
    }
  }

  std::vector<Slot> slots_;
  int count_ = 0;
};

#endif
