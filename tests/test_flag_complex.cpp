/*
 * Builds complexes from small edge lists and compares them with results worked out by hand. Build
 * turns a list into a graph, runs Construction on a FlagComplex over it and hands back both, so
 * the tests receive a finished complex. They then look at its counts per dimension, its walks or
 * its node arena.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "complex/FlagComplex.h"
#include "test_complex_support.h"

using complex_support::Edges;
using complex_support::MakeGraph;
using complex_support::Walk;
using Strings = std::vector<std::string>;

namespace {

const Edges kTriangle = {{0, 1}, {0, 2}, {1, 2}};
const Edges kCompleteFour = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};

// The complex is given the address of a graph. Members are destroyed in reverse order, so the
// complex goes before the graph declared above it.
struct Built {
  SimpleGraph graph;
  std::unique_ptr<FlagComplex> flag;
};

Built Build(int vertexCount, const Edges& edges, int maxDim) {
  Built built{MakeGraph(vertexCount, edges), nullptr};
  built.flag = std::make_unique<FlagComplex>(maxDim, vertexCount, &built.graph);
  built.flag->Construction();
  return built;
}

}  // namespace

TEST(FlagComplex, CountsPerDimension) {
  struct Case {
    const char* name;
    int vertexCount;
    Edges edges;
    int maxDim;
    std::vector<int> counts;
  };
  // A simplex is a set of vertices joined pairwise. The two triangles on 1-2 give 4 vertices, 5
  // edges and 2 triangles, but nothing in dimension 3, because edge 0-3 is missing. The counts run
  // from 0 to maxDim, with zeros above the largest clique.
  const Case cases[] = {
      {"maxDim 0", 3, kTriangle, 0, {3}},
      {"edgeless", 4, {}, 3, {4, 0, 0, 0}},
      {"no vertices", 0, {}, 2, {0, 0, 0}},
      {"triangle", 3, kTriangle, 2, {3, 3, 1}},
      {"triangle, edges only", 3, kTriangle, 1, {3, 3}},
      {"complete four", 4, kCompleteFour, 3, {4, 6, 4, 1}},
      {"complete four above its top", 4, kCompleteFour, 5, {4, 6, 4, 1, 0, 0}},
      {"two triangles on 1-2", 4, {{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}}, 3, {4, 5, 2, 0}},
      {"path", 4, {{0, 1}, {1, 2}, {2, 3}}, 2, {4, 3, 0}},
  };
  for (const Case& c : cases) {
    Built built = Build(c.vertexCount, c.edges, c.maxDim);
    EXPECT_EQ(built.flag->simplexCount, c.counts) << c.name;
  }
}

// Numbers follow creation order and walks follow the list insertion rule.
TEST(FlagComplex, NumbersAndWalkOrders) {
  struct Case {
    const char* name;
    int vertexCount;
    Edges edges;
    int maxDim;
    std::vector<Strings> walks;
  };
  // An entry holds the vertex labels and the simplex number. Vertices take the first numbers, so
  // the edges of the triangle start at 3. With four vertices 0-3 is numbered 6 and 1-2 is 7, yet
  // the walk meets 1-2 first.
  const Case cases[] = {
      {"triangle", 3, kTriangle, 2, {{"0-1:3", "0-2:4", "1-2:5"}, {"0-1-2:6"}}},
      {"complete four",
       4,
       kCompleteFour,
       3,
       {{"0-1:4", "0-2:5", "1-2:7", "0-3:6", "2-3:9", "1-3:8"},
        {"0-1-2:10", "0-1-3:11", "1-2-3:13", "0-2-3:12"},
        {"0-1-2-3:14"}}},
      {"two triangles on 1-2",
       4,
       {{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}},
       3,
       {{"0-1:4", "0-2:5", "1-2:6", "1-3:7", "2-3:8"}, {"0-1-2:9", "1-2-3:10"}, {}}},
  };
  for (const Case& c : cases) {
    Built built = Build(c.vertexCount, c.edges, c.maxDim);
    // The lists start at dimension 1, hence d - 1. A case needs maxDim lists, even where one is
    // empty.
    for (int d = 1; d <= c.maxDim; ++d) EXPECT_EQ(Walk(*built.flag, d), c.walks[d - 1]) << c.name;
  }
}

TEST(FlagComplex, EveryNodeIsItsParentsChildUnderItsLabel) {
  complex_support::ExpectArenaHoldsATrie(*Build(4, kCompleteFour, 3).flag);
  complex_support::ExpectArenaHoldsATrie(
      *Build(6, {{0, 3}, {0, 5}, {1, 2}, {2, 3}, {2, 5}, {3, 5}, {4, 5}}, 3).flag);
}

// A key that is not above its vertex would give a simplex with a repeated label.
TEST(FlagComplex, SelfLoopIsNoEdge) {
  Built built = Build(3, {{0, 0}, {0, 1}, {1, 1}, {1, 2}}, 2);
  EXPECT_EQ(built.flag->simplexCount, (std::vector<int>{3, 2, 0}));
  EXPECT_EQ(Walk(*built.flag, 1), (Strings{"0-1:3", "1-2:4"}));
}

// The complete graph on 14 vertices with maxDim 13 has trie paths of 14 nodes; the star
// around vertex 0 gives one children range that crosses an arena chunk.
TEST(FlagComplex, DeepAndWideTreesHoldEachSimplexOnce) {
  Edges complete;
  for (int a = 0; a < 14; ++a) {
    for (int b = a + 1; b < 14; ++b) complete.emplace_back(a, b);
  }
  Built deep = Build(14, complete, 13);
  // Every non-empty subset of the 14 vertices is a simplex, which makes 2^14 - 1 = 16383.
  EXPECT_EQ(deep.flag->ComplexSize(), (1 << 14) - 1);
  complex_support::ExpectArenaHoldsATrie(*deep.flag);

  const int leaves = SimplicialArena::kChunkNodes;
  Edges star;
  for (int w = 1; w <= leaves; ++w) star.emplace_back(0, w);
  // No two leaves are joined, so the star has edges but no triangle.
  Built wide = Build(leaves + 1, star, 2);
  EXPECT_EQ(wide.flag->simplexCount, (std::vector<int>{leaves + 1, leaves, 0}));
  EXPECT_GT(wide.flag->nodes.ChunkCount(), 1u);
  complex_support::ExpectArenaHoldsATrie(*wide.flag);
}
