#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "complex/FirstMeetings.h"

namespace {

using Meeting = std::pair<std::uint64_t, std::uint64_t>;  // key, walk position

// A birth for each meeting that does not follow the walk position's order.
float BirthOf(std::uint64_t position) {
  return static_cast<float>((position * 7919) % 1000);
}

// Meets the sets in order on the table and on a plain map, checking every number it gives,
// then that each set keeps its number, its earliest position and its least birth.
void ExpectLikeAMap(const std::vector<Meeting>& meetings) {
  FirstMeetings table;
  std::map<std::uint64_t, int> numberOf;
  std::vector<FirstMeetings::Set> expected;
  for (auto [key, position] : meetings) {
    auto [entry, inserted] = numberOf.try_emplace(key, static_cast<int>(expected.size()));
    if (inserted) expected.push_back({key, position, BirthOf(position)});
    FirstMeetings::Set& set = expected[entry->second];
    set.firstMet = std::min(set.firstMet, position);
    set.birth = std::min(set.birth, BirthOf(position));
    ASSERT_EQ(table.Meet(key, position, BirthOf(position)), entry->second) << "key " << key;
  }
  ASSERT_EQ(table.Size(), static_cast<int>(expected.size()));
  const std::vector<FirstMeetings::Set> sets = table.SetsByNumber();
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(sets[k].key, expected[k].key) << "set " << k;
    EXPECT_EQ(sets[k].firstMet, expected[k].firstMet) << "set " << k;
    EXPECT_EQ(sets[k].birth, expected[k].birth) << "set " << k;
  }
}

std::uint64_t KeyOf(std::uint32_t face, std::uint32_t colour) {
  return (std::uint64_t{face} << 32) | colour;
}

TEST(FirstMeetings, NumbersSetsInTheOrderFirstMetAndKeepsTheEarliestPosition) {
  const std::vector<std::vector<Meeting>> cases = {
      {},
      {{KeyOf(0, 0), 7}},
      // A later meeting at an earlier position, then at a later one.
      {{KeyOf(3, 9), 50}, {KeyOf(1, 2), 60}, {KeyOf(3, 9), 10}, {KeyOf(3, 9), 90}},
      // The same colour on other faces, and the largest face and colour a key can hold.
      {{KeyOf(5, 1), 3}, {KeyOf(6, 1), 2}, {KeyOf(0x7ffffffe, 0x7fffffff), 1}, {KeyOf(5, 1), 0}},
  };
  for (const std::vector<Meeting>& meetings : cases) ExpectLikeAMap(meetings);
}

// Far more sets than the table starts with, met many times each in random order, so the
// table grows while numbers are held, and keys that share their low bits collide.
TEST(FirstMeetings, KeepsNumbersAndPositionsWhileGrowing) {
  std::mt19937_64 random(11);
  std::vector<Meeting> meetings;
  for (int k = 0; k < 200000; ++k) {
    const std::uint32_t face = static_cast<std::uint32_t>(random() % 5000);
    const std::uint32_t colour = static_cast<std::uint32_t>(random() % 8) << 12;
    meetings.push_back({KeyOf(face, colour), random() % 1000000});
  }
  ExpectLikeAMap(meetings);
}

}  // namespace
