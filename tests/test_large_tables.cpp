#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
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

// The ordinary pages from `first` to `last` in pieces of kOrdinaryPieceBytes, the first and
// last shorter where they do not start or end at a multiple of it.
std::vector<large_tables::PageRange> OrdinaryPieces(std::uintptr_t first, std::uintptr_t last) {
  const std::uintptr_t piece = large_tables::kOrdinaryPieceBytes;
  std::vector<large_tables::PageRange> pieces;
  for (std::uintptr_t at = first; at < last; at = (at / piece + 1) * piece) {
    pieces.push_back({at, std::min(last, (at / piece + 1) * piece)});
  }
  return pieces;
}

std::vector<large_tables::PageRange> Joined(
    std::initializer_list<std::vector<large_tables::PageRange>> parts) {
  std::vector<large_tables::PageRange> joined;
  for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

// Every ordinary page the table touches is populated, none twice; the whole huge pages inside
// it are a piece each, and the pages around them are cut small enough to spread over threads.
TEST(LargeTables, PopulatesEveryPageOfATableInPiecesOfOneHugePageAtMost) {
  struct Case {
    std::uintptr_t begin;
    std::size_t bytes;
    std::vector<large_tables::PageRange> pieces;
  };
  const std::uintptr_t p = kHugePageBytes, page = 4096;
  const std::vector<Case> cases = {
      {p + 16, 0, {}},
      {100, 10, {{0, page}}},
      {2 * p, 2 * p, {{2 * p, 3 * p}, {3 * p, 4 * p}}},
      {p + 16, 3 * p,
       Joined({OrdinaryPieces(p, 2 * p), {{2 * p, 3 * p}, {3 * p, 4 * p}, {4 * p, 4 * p + page}}})},
      {p - page - 1, 2, {{p - 2 * page, p}}},
      {p - 1, 2, {{p - page, p}, {p, p + page}}},
      {p + page, p - page, OrdinaryPieces(p + page, 2 * p)},
      // Ends on a huge page boundary once widened, but the last huge page is not whole inside.
      {2 * p, 2 * p - 16, Joined({{{2 * p, 3 * p}}, OrdinaryPieces(3 * p, 4 * p)})},
  };
  for (const Case& c : cases) {
    const std::vector<large_tables::PageRange> pieces =
        large_tables::PopulatedPieces(c.begin, c.bytes, page);
    ASSERT_EQ(pieces.size(), c.pieces.size()) << c.begin << " + " << c.bytes;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      EXPECT_EQ(pieces[k].first, c.pieces[k].first) << c.begin << " + " << c.bytes << " #" << k;
      EXPECT_EQ(pieces[k].last, c.pieces[k].last) << c.begin << " + " << c.bytes << " #" << k;
    }
  }
}

TEST(LargeTables, TablesHoldTheirValues) {
  for (std::size_t count : {std::size_t{0}, std::size_t{3}, std::size_t{3} << 20}) {
    const std::vector<std::int32_t> table = large_tables::Make<std::int32_t>(count, -7);
    ASSERT_EQ(table.size(), count);
    for (std::int32_t value : table) ASSERT_EQ(value, -7);
  }
}

TEST(LargeTables, UnwrittenTablesHoldWhatEveryCoreWrites) {
  for (std::size_t count : {std::size_t{0}, std::size_t{3}, std::size_t{3} << 20}) {
    large_tables::Table<std::int64_t> table = large_tables::Unwritten<std::int64_t>(count);
    ASSERT_EQ(table.size(), count);
    parallel::For(static_cast<std::ptrdiff_t>(count),
                  [&](std::ptrdiff_t i) { table[i] = 3 * static_cast<std::int64_t>(i) - 5; });
    for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(table[i], 3 * std::int64_t(i) - 5) << i;
  }
}

// A table of a huge page or more starts on a huge page, so that all of it can be huge pages;
// tables that grow past the threshold, or shrink below it, keep their elements.
TEST(LargeTables, LargeTablesStartOnAHugePageAndKeepTheirElementsAsTheyGrow) {
  large_tables::Table<std::int32_t> table;
  for (std::int32_t k = 0; k < (3 << 20); ++k) table.push_back(k);
  for (std::int32_t k = 0; k < (3 << 20); ++k) ASSERT_EQ(table[k], k);
#if defined(__linux__)
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table.data()) % kHugePageBytes, 0u);
#endif
  table.resize(1000);
  table.shrink_to_fit();
  for (std::int32_t k = 0; k < 1000; ++k) ASSERT_EQ(table[k], k);
  const std::size_t pageMinusOne = kHugePageBytes / sizeof(std::int32_t) - 1;
  for (std::size_t count : {pageMinusOne, pageMinusOne + 1, 5 * pageMinusOne}) {
    large_tables::Table<std::int32_t> exact(count, 9);
    EXPECT_EQ(std::count(exact.begin(), exact.end(), 9), static_cast<std::ptrdiff_t>(count));
  }
}

}  // namespace
