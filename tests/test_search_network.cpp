// The coded rows of the point roads' search network, and the network they make: every row
// and every length as a scan of all pairs gives them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "SamplingTestPoints.h"
#include "graph/CodedRows.h"
#include "points/KdTree.h"
#include "sampling/SearchNetwork.h"

namespace {

// Rows coded one after another, each read back by columns and by runs.
struct CodedCase {
  const char* name;
  std::vector<std::vector<int>> rows;
};

CodedRows Coded(const std::vector<std::vector<int>>& rows) {
  std::vector<std::uint64_t> byteStart(rows.size() + 1, 0);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    byteStart[r + 1] = byteStart[r] + CodedRows::CodedSize(r, rows[r].data(), rows[r].size());
  }
  CodedRows coded(std::move(byteStart));
  for (std::size_t r = 0; r < rows.size(); ++r) coded.Code(r, rows[r].data(), rows[r].size());
  return coded;
}

TEST(CodedRows, GiveBackEveryRowByColumnsAndByRuns) {
  const int large = 2147483646;  // the largest vertex index below INT_MAX
  const std::vector<CodedCase> cases = {
      {"empty rows", {{}, {}, {}}},
      {"one column on either side of its row", {{0}, {0}, {7}, {1}}},
      {"runs and single columns", {{1, 2, 3, 9, 11, 12}, {0, 2, 3, 4, 5, 6, 7, 8, 9, 10}}},
      {"gaps of one to four groups",
       {{0, 127, 128, 129 + 128, 129 + 128 + 16384, 2000000, 300000000}, {5}}},
      {"the ends of the index range", {{0, 1, large - 1, large}, {large}, {}, {0}}},
      {"a run longer than any leaf", {[] {
         std::vector<int> run;
         for (int c = 3; c < 100; ++c) run.push_back(c);
         run.push_back(200);
         return run;
       }()}},
  };
  for (const CodedCase& c : cases) {
    const CodedRows coded = Coded(c.rows);
    ASSERT_EQ(coded.RowCount(), c.rows.size()) << c.name;
    for (std::size_t r = 0; r < c.rows.size(); ++r) {
      std::vector<int> byColumns, byRuns;
      coded.ForEachColumn(r, [&](VertexIndex column) { byColumns.push_back(column); });
      coded.ForEachRun(r, [&](std::uint32_t first, std::uint32_t count) {
        EXPECT_GE(count, 1u) << c.name;
        // Runs are maximal: each starts past the column after the previous one.
        if (!byRuns.empty()) {
          EXPECT_GT(first, static_cast<std::uint32_t>(byRuns.back()) + 1);
        }
        for (std::uint32_t k = 0; k < count; ++k) byRuns.push_back(static_cast<int>(first + k));
      });
      EXPECT_EQ(byColumns, c.rows[r]) << c.name << ", row " << r;
      EXPECT_EQ(byRuns, c.rows[r]) << c.name << ", row " << r;
    }
  }
}

// The float length of the network's edges: the differences squared and summed in a float in
// coordinate order, then the single-precision root.
float FloatLength(const float* a, const float* b, int dimension) {
  float sum = 0.0f;
  for (int k = 0; k < dimension; ++k) {
    const float difference = a[k] - b[k];
    sum += difference * difference;
  }
  return std::sqrt(sum);
}

struct NetworkCase {
  const char* name;
  PointCloud points;
  double radius;
};

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A relaxation of row `v` against bounds at, just above and just below each edge's key, at or
// below the distance, or none, and a radius through the row's keys: the edges it keeps are
// exactly those whose key is below both, in row order, with their keys.
void ExpectTheShorterEdges(const SearchNetwork& network, int v,
                           const std::vector<std::pair<std::uint32_t, float>>& row,
                           std::mt19937& generator) {
  const double distance = (v % 4) * 0.0625;
  std::vector<double> bound(network.VertexCount(), kInfinity);
  for (auto [tail, length] : row) {
    const double key = static_cast<double>(length) + distance;
    const double choices[] = {
        kInfinity, key, std::nextafter(key, kInfinity), std::nextafter(key, 0.0), distance, 0.0};
    bound[tail] = choices[generator() % 6];
  }
  const double beyond = row.empty() || v % 3 == 0
                            ? kInfinity
                            : static_cast<double>(row[generator() % row.size()].second) + distance;
  std::vector<std::pair<std::uint32_t, double>> expected;
  for (auto [tail, length] : row) {
    const double key = static_cast<double>(length) + distance;
    if (key < bound[tail] && key < beyond) expected.emplace_back(tail, key);
  }
  ShorterEdges found;
  network.ShorterEdgesInto(v, distance, bound.data(), beyond, found);
  std::vector<std::pair<std::uint32_t, double>> got;
  for (std::size_t i = 0; i < found.size; ++i) got.emplace_back(found.tails[i], found.keys[i]);
  EXPECT_EQ(got, expected) << "vertex " << v;
}

// Every pair within the radius in the tree's positions, both ways, ascending, with its length
// bit for bit, and every relaxation against bounds keeps the right ones; the tails alone the
// same. Three dimensions take the four-lane lengths, the others one at a time; dyadic grids put
// pairs exactly on the radius and repeat points.
TEST(SearchNetwork, OfNeighboursHoldsEveryPairWithinTheRadiusWithItsLength) {
  std::vector<NetworkCase> cases;
  cases.push_back({"uniform, 3-D", UniformPoints(500, 3, 11), 0.3});
  cases.push_back({"dyadic grid, 3-D", DyadicPoints(500, 3, 6, 12), 0.25});
  cases.push_back({"uniform, 2-D", UniformPoints(600, 2, 13), 0.2});
  cases.push_back({"dyadic grid, 1-D", DyadicPoints(200, 1, 16, 14), 0.375});
  cases.push_back({"uniform, 5-D", UniformPoints(400, 5, 15), 0.9});
  cases.push_back({"three points, 3-D", MakePointCloud({{0, 0, 0}, {0, 0, 1}, {5, 5, 5}}, 3), 1.0});
  cases.push_back({"runs longer than eight, repeated points, 3-D",
                   [] {
                     std::vector<std::vector<float>> points;
                     for (int k = 0; k < 40; ++k) points.push_back({0.5f, 0.25f, 0.125f});
                     for (int k = 0; k < 30; ++k) points.push_back({k / 64.0f, 0.25f, 0.0f});
                     return MakePointCloud(points, 3);
                   }(),
                   0.25});
  for (NetworkCase& c : cases) {
    KdTree tree(c.points);
    const KdTree reference(c.points);
    const double sqRadius = c.radius * c.radius;
    const SearchNetwork network = SearchNetwork::OfNeighbours(tree, sqRadius);
    const int n = reference.Size();
    const int d = reference.dimension;
    ASSERT_EQ(network.VertexCount(), n) << c.name;
    const std::vector<double> unbounded(n, kInfinity);
    ShorterEdges found;
    std::mt19937 generator(17);
    for (int v = 0; v < n; ++v) {
      std::vector<std::pair<std::uint32_t, float>> expected;
      for (int u = 0; u < n; ++u) {
        if (u != v &&
            KdTree::SquaredDistance(reference.At(v), reference.At(u), d, sqRadius) <= sqRadius) {
          expected.emplace_back(u, FloatLength(reference.At(v), reference.At(u), d));
        }
      }
      network.ShorterEdgesInto(v, 0.0, unbounded.data(), kInfinity, found);
      std::vector<std::pair<std::uint32_t, float>> got;
      for (std::size_t i = 0; i < found.size; ++i) {
        EXPECT_EQ(found.keys[i], static_cast<double>(static_cast<float>(found.keys[i])));
        got.emplace_back(found.tails[i], static_cast<float>(found.keys[i]));
      }
      ASSERT_EQ(got, expected) << c.name << ", vertex " << v;
      ExpectTheShorterEdges(network, v, expected, generator);
      std::vector<std::uint32_t> tails;
      network.ForEachTailInto(
          v, [&](VertexIndex t) { tails.push_back(static_cast<std::uint32_t>(t)); });
      ASSERT_EQ(tails.size(), expected.size()) << c.name << ", vertex " << v;
      for (std::size_t i = 0; i < tails.size(); ++i) EXPECT_EQ(tails[i], expected[i].first);
    }
  }
}

}  // namespace
