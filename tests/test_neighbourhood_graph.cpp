#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "SamplingTestPoints.h"
#include "sampling/NeighbourhoodGraph.h"

namespace {

using EdgeSet = std::set<std::pair<int, int>>;

EdgeSet BruteForceEdges(const PointCloud& points, double sqRadius) {
  EdgeSet edges;
  const int n = static_cast<int>(points.Size());
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      if (SquaredDistance(points, i, j) <= sqRadius) edges.emplace(i, j);
    }
  }
  return edges;
}

// The edges of the graph; every vertex must be i with colour 0 and every weight 0.
EdgeSet CheckedEdges(const SimpleGraph& graph) {
  EdgeSet edges;
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    EXPECT_EQ(graph.nodes[i].id, static_cast<int>(i));
    EXPECT_EQ(graph.nodes[i].colour, 0);
    for (const auto& [j, weight] : graph.nodes[i].adjacency) {
      EXPECT_EQ(weight, 0.0f);
      edges.emplace(static_cast<int>(i), j);
    }
  }
  return edges;
}

EdgeSet NeighbourhoodEdges(const PointCloud& points, double sqRadius) {
  SimpleGraph graph;
  BuildNeighbourhoodGraph(graph, points, sqRadius);
  EXPECT_EQ(graph.nodes.size(), points.Size());
  return CheckedEdges(graph);
}

int PairsAt(const PointCloud& points, double sqDistance) {
  int pairs = 0;
  const int n = static_cast<int>(points.Size());
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) pairs += SquaredDistance(points, i, j) == sqDistance;
  }
  return pairs;
}

}  // namespace

// Dyadic radii such as 2/16 or 5/64 are sums of exact squares of grid steps, so many pairs
// lie exactly on the boundary, and the small grids put several points on one spot.
TEST(NeighbourhoodGraph, DyadicPointSetsMatchBruteForceIncludingTheBoundary) {
  struct Case {
    int count;
    unsigned int dimension;
    int gridSteps;
    double sqRadius;
  };
  const Case cases[] = {
      {400, 2, 16, 0.125},
      {500, 3, 12, 0.078125},
      {300, 4, 6, 0.25},
      {200, 1, 40, 0.015625},
  };
  unsigned seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dimension " << c.dimension);
    PointCloud points = DyadicPoints(c.count, c.dimension, c.gridSteps, seed++);
    ASSERT_GT(PairsAt(points, c.sqRadius), 0);
    ASSERT_GT(PairsAt(points, 0.0), 0);
    EXPECT_EQ(NeighbourhoodEdges(points, c.sqRadius), BruteForceEdges(points, c.sqRadius));
  }
}

TEST(NeighbourhoodGraph, UniformPointSetsMatchBruteForce) {
  const std::pair<unsigned int, double> cases[] = {{2, 0.01}, {3, 0.04}, {5, 0.3}, {8, 0.9}};
  unsigned seed = 11;
  for (auto [dimension, sqRadius] : cases) {
    SCOPED_TRACE(testing::Message() << "dimension " << dimension);
    PointCloud points = UniformPoints(600, dimension, seed++);
    EdgeSet expected = BruteForceEdges(points, sqRadius);
    ASSERT_GT(expected.size(), points.Size());
    EXPECT_EQ(NeighbourhoodEdges(points, sqRadius), expected);
  }
}

// The squared distance is taken in double precision from the float coordinates; a radius
// equal to it joins the pair, the next smaller double does not.
TEST(NeighbourhoodGraph, PairAtExactlyTheRadiusIsJoined) {
  for (unsigned seed = 0; seed < 10; ++seed) {
    PointCloud pair = UniformPoints(2, 3, seed);
    double exact = SquaredDistance(pair, 0, 1);
    EXPECT_EQ(NeighbourhoodEdges(pair, exact), (EdgeSet{{0, 1}}));
    EXPECT_EQ(NeighbourhoodEdges(pair, std::nextafter(exact, 0.0)), EdgeSet{});
  }
}

TEST(NeighbourhoodGraph, IsolatedPointBecomesAVertexWithoutEdges) {
  PointCloud points = MakePointCloud({{0.0f, 0.0f}, {5.0f, 5.0f}, {0.25f, 0.0f}}, 2);
  EXPECT_EQ(NeighbourhoodEdges(points, 0.0625), (EdgeSet{{0, 2}}));
}

TEST(NeighbourhoodGraph, EmptyPointSetGivesAnEmptyGraphSilently) {
  PointCloud unread;
  PointCloud empty = MakePointCloud({}, 3);
  for (const PointCloud* points : {&unread, &empty}) {
    SimpleGraph graph;
    graph.InitNodes(4);
    testing::internal::CaptureStdout();
    BuildNeighbourhoodGraph(graph, *points, 1.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(graph.nodes.empty());
  }
}

// Whichever copy the search reports first, every copy is a neighbour of every other at
// distance 0, even with radius 0, and the run goes on.
TEST(NeighbourhoodGraph, CoincidentPointsAreNeighboursAtDistanceZero) {
  const std::vector<float> spot = {0.5f, -0.25f};
  const std::vector<float> far = {3.0f, 1.0f};
  struct Case {
    std::vector<std::vector<float>> rows;
    double sqRadius;
    EdgeSet expected;
  };
  const Case cases[] = {
      {{spot, spot}, 0.0, {{0, 1}}},
      {{spot, spot, spot, spot}, 0.01, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}},
      {{far, spot, far, spot, spot}, 0.0, {{0, 2}, {1, 3}, {1, 4}, {3, 4}}},
      {{spot, far, spot}, 100.0, {{0, 1}, {0, 2}, {1, 2}}},
  };
  for (const Case& c : cases) {
    PointCloud points = MakePointCloud(c.rows, 2);
    EXPECT_EQ(NeighbourhoodEdges(points, c.sqRadius), c.expected);
  }
}

// The coloured graph keeps exactly the pairs within the radius whose colours differ, each at
// its smaller input index, with the colours on the vertices. The colours are a function of
// the index that the tree's leaf order scrambles, so a colour or index read at a position
// instead of an index shows here.
TEST(NeighbourhoodGraph, ColouredGraphKeepsThePairsOfDifferentColours) {
  const std::pair<int, int> cases[] = {{2, 1}, {3, 3}, {3, 40}, {5, 7}};
  unsigned seed = 21;
  for (auto [dimension, colourCount] : cases) {
    SCOPED_TRACE(testing::Message() << "dimension " << dimension << ", colours " << colourCount);
    PointCloud points = DyadicPoints(500, static_cast<unsigned>(dimension), 10, seed++);
    const double sqRadius = 0.09;
    std::vector<LandmarkOrdinal> colours(points.Size());
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = (i * 7919) % colourCount;
    EdgeSet expected;
    for (const auto& [a, b] : BruteForceEdges(points, sqRadius)) {
      if (colours[a] != colours[b]) expected.emplace(a, b);
    }
    ASSERT_TRUE(colourCount == 1 || !expected.empty());
    ColouredGraph coloured;
    BuildColouredNeighbourhoodGraph(KdTree(points), sqRadius, colours, coloured);
    const SimpleGraph graph = SimpleGraphOf(coloured);
    EdgeSet edges;
    for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
      EXPECT_EQ(graph.nodes[i].colour, colours[i]);
      for (const auto& entry : graph.nodes[i].adjacency)
        edges.emplace(static_cast<int>(i), entry.first);
    }
    EXPECT_EQ(edges, expected);
  }
}

namespace {

// Every vertex's id, colour and adjacency, in the graph's order.
using Rows = std::vector<std::tuple<int, LandmarkOrdinal, std::vector<std::pair<int, float>>>>;

Rows RowsOf(const ColouredGraph& coloured) {
  const SimpleGraph graph = SimpleGraphOf(coloured);
  Rows rows;
  for (const SimpleGraphNode& node : graph.nodes) {
    rows.emplace_back(
        node.id, node.colour,
        std::vector<std::pair<int, float>>(node.adjacency.begin(), node.adjacency.end()));
  }
  return rows;
}

}  // namespace

// Rows held once give, for every colouring, the coloured graph the join makes, vertex for
// vertex and neighbour for neighbour in the same order (the complex walks that order). Grid
// points make ties and coincident points; the colours, a function of the input index, are
// scrambled by the tree's leaf order, so a position read as an index shows here. Two
// colourings of one table show that colouring leaves the rows as they were.
TEST(NeighbourhoodGraph, HeldRowsGiveEveryColouringTheJoinsGraph) {
  struct Case {
    int count, dimension;
  };
  const Case cases[] = {{0, 2}, {1, 3}, {400, 2}, {400, 3}, {300, 5}};
  unsigned seed = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " points in dimension " << c.dimension);
    const PointCloud points = DyadicPoints(c.count, static_cast<unsigned>(c.dimension), 10, seed++);
    const double sqRadius = 0.09;
    const KdTree tree(points);
    const NeighbourRows rows = BuildNeighbourRows(tree, sqRadius);
    ASSERT_EQ(rows.RowCount(), points.Size());
    EdgeSet held;
    for (std::size_t i = 0; i < rows.RowCount(); ++i) {
      for (std::uint64_t k = rows.RowBegin(i); k < rows.RowEnd(i); ++k) {
        held.emplace(static_cast<int>(i), rows.Column(k));
      }
    }
    EXPECT_EQ(held, BruteForceEdges(points, sqRadius));
    for (int colourCount : {1, 3, 40}) {
      std::vector<LandmarkOrdinal> colours(points.Size());
      for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = (i * 7919) % colourCount;
      ColouredGraph joined, fromRows;
      BuildColouredNeighbourhoodGraph(tree, sqRadius, colours, joined);
      BuildColouredNeighbourhoodGraph(rows, colours, fromRows);
      EXPECT_EQ(RowsOf(fromRows), RowsOf(joined)) << colourCount << " colours";
    }
  }
}
