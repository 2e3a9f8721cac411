#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "LargeTables.h"

namespace {

using large_tables::kHugePageBytes;

// Advice outside the table would reach its neighbours' memory, or memory not mapped at all.
TEST(LargeTables, AdvisesOnlyTheWholePagesInsideATable) {
  struct Case {
    std::uintptr_t begin;
    std::size_t bytes;
    std::uintptr_t first, last;  // first == last: nothing to advise
  };
  const std::uintptr_t p = kHugePageBytes;
  const std::vector<Case> cases = {
      {0, 0, 0, 0},
      {2 * p, 2 * p, 2 * p, 4 * p},
      {p + 1, 3 * p, 2 * p, 4 * p},
      {p - 1, p + 1, p, 2 * p},
      {p - 1, p, p, p},
      {p + 64, p - 128, 2 * p, 2 * p},
  };
  for (const Case& c : cases) {
    const large_tables::PageRange range = large_tables::WholePagesWithin(c.begin, c.bytes);
    if (c.first == c.last) {
      EXPECT_EQ(range.first, range.last) << c.begin << " + " << c.bytes;
    } else {
      EXPECT_EQ(range.first, c.first) << c.begin << " + " << c.bytes;
      EXPECT_EQ(range.last, c.last) << c.begin << " + " << c.bytes;
    }
    EXPECT_LE(range.first, range.last);
  }
}

TEST(LargeTables, TablesHoldTheirValues) {
  for (std::size_t count : {std::size_t{0}, std::size_t{3}, std::size_t{3} << 20}) {
    const std::vector<std::int32_t> table = large_tables::Make<std::int32_t>(count, -7);
    ASSERT_EQ(table.size(), count);
    for (std::int32_t value : table) ASSERT_EQ(value, -7);
  }
}

}  // namespace
