#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include "complex/CliqueSearch.h"
#include "graph/CompressedRows.h"

namespace {

// A graph stored at its edges' smaller ends, each row ascending: `count` vertices, each with
// up to `degree` random larger neighbours (some far off, some close by, a self-loop now and
// then), weighted by a value that tells the edge apart.
CompressedRows RandomRowsAbove(int count, int degree, unsigned seed) {
  std::mt19937 generator(seed);
  std::vector<std::uint64_t> rowStart(1, 0);
  std::vector<std::uint32_t> columns;
  std::vector<float> weights;
  for (int v = 0; v < count; ++v) {
    std::vector<std::uint32_t> row;
    if (generator() % 17 == 0) row.push_back(static_cast<std::uint32_t>(v));
    for (int k = 0; k < degree; ++k) {
      const std::uint32_t span = generator() % 2 == 0 ? 50 : static_cast<std::uint32_t>(count);
      const std::uint32_t w = static_cast<std::uint32_t>(v) + 1 + generator() % span;
      if (w < static_cast<std::uint32_t>(count)) row.push_back(w);
    }
    std::sort(row.begin(), row.end());
    row.erase(std::unique(row.begin(), row.end()), row.end());
    for (const std::uint32_t w : row) {
      columns.push_back(w);
      weights.push_back(static_cast<float>(v) * 0.5f + static_cast<float>(w));
    }
    rowStart.push_back(columns.size());
  }
  return CompressedRows(std::move(rowStart), std::move(columns), std::move(weights));
}

// Row w holds every v < w with w in row v, ascending, with the edge's weight.
std::vector<std::vector<std::pair<int, float>>> LowerRowsOneByOne(const CompressedRows& above) {
  std::vector<std::vector<std::pair<int, float>>> rows(above.RowCount());
  for (std::size_t v = 0; v < above.RowCount(); ++v) {
    for (std::uint64_t e = above.RowBegin(v); e < above.RowEnd(v); ++e) {
      if (above.Column(e) > static_cast<int>(v)) {
        rows[above.Column(e)].emplace_back(static_cast<int>(v), above.Value(e));
      }
    }
  }
  return rows;
}

std::vector<std::vector<std::pair<int, float>>> RowsOf(const LowerNeighbourRows& rows) {
  std::vector<std::vector<std::pair<int, float>>> read(
      static_cast<std::size_t>(rows.VertexCount()));
  for (int v = 0; v < rows.VertexCount(); ++v) {
    for (const int* label = rows.begin(v); label != rows.end(v); ++label) {
      read[v].emplace_back(*label, rows.LengthAt(label));
    }
  }
  return read;
}

}  // namespace

// The rows are moved in chunks of destination rows by blocks of source rows that follow the
// thread count: graphs of one chunk and of several, the last one partial, with far and near
// edges, give every vertex its lower neighbours ascending with their lengths, on any number
// of threads, and without lengths the same labels.
TEST(LowerNeighbourRows, HoldEveryEdgeAtItsLargerEndAscendingOnAnyThreadCount) {
  struct Case {
    int count;
    int degree;
  };
  const int threadsBefore = omp_get_max_threads();
  for (const Case c : {Case{0, 0}, Case{300, 6}, Case{20000, 4}, Case{70001, 3}}) {
    SCOPED_TRACE(testing::Message() << c.count << " vertices");
    const CompressedRows above = RandomRowsAbove(c.count, c.degree, 7);
    const auto expected = LowerRowsOneByOne(above);
    for (int threads : {1, 3, 8}) {
      SCOPED_TRACE(testing::Message() << threads << " threads");
      omp_set_num_threads(threads);
      const LowerNeighbourRows withLengths(CompressedRows(above), true);
      EXPECT_EQ(RowsOf(withLengths), expected);
      const LowerNeighbourRows labelsOnly(CompressedRows(above), false);
      ASSERT_EQ(labelsOnly.VertexCount(), c.count);
      for (int v = 0; v < c.count; ++v) {
        ASSERT_EQ(labelsOnly.end(v) - labelsOnly.begin(v),
                  static_cast<std::ptrdiff_t>(expected[v].size()));
        for (std::size_t k = 0; k < expected[v].size(); ++k) {
          ASSERT_EQ(labelsOnly.begin(v)[k], expected[v][k].first);
        }
      }
    }
  }
  omp_set_num_threads(threadsBefore);
}

// A numbering moves each vertex's row to its number and gives each label its vertex's number:
// none (every vertex at its label), the reversed order and a shuffle, on graphs of one chunk
// and of several, with self-loops, on any number of threads. The rows still hold the labels
// below their vertex, ascending, with their lengths.
TEST(LowerNeighbourRows, KeepEachRowAtItsVertexsNumberWithItsNeighboursNumbers) {
  const int threadsBefore = omp_get_max_threads();
  for (const int count : {300, 70001}) {
    const CompressedRows above = RandomRowsAbove(count, 4, 11);
    const auto expected = LowerRowsOneByOne(above);
    std::vector<int> reversed(static_cast<std::size_t>(count));
    std::iota(reversed.rbegin(), reversed.rend(), 0);
    std::vector<int> shuffled(reversed);
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    for (const std::vector<int>& numberOf : {std::vector<int>(), reversed, shuffled}) {
      const auto number = [&](int label) { return numberOf.empty() ? label : numberOf[label]; };
      for (int threads : {1, 3, 8}) {
        SCOPED_TRACE(testing::Message() << count << " vertices, " << threads << " threads, "
                                        << (numberOf.empty() ? "labels" : "numbered"));
        omp_set_num_threads(threads);
        const LowerNeighbourRows rows(CompressedRows(above), true, numberOf);
        ASSERT_EQ(rows.VertexCount(), count);
        for (int label = 0; label < count; ++label) {
          const int n = number(label);
          ASSERT_EQ(rows.LabelOf(n), label);
          std::vector<std::pair<int, float>> row;
          for (const int* u = rows.begin(n); u != rows.end(n); ++u) {
            ASSERT_EQ(rows.NumberAt(u), number(*u));
            row.emplace_back(*u, rows.LengthAt(u));
          }
          ASSERT_EQ(row, expected[label]);
        }
      }
    }
  }
  omp_set_num_threads(threadsBefore);
}
