#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FlagComplex.h"
#include "test_complex_support.h"

using complex_support::Edges;
using complex_support::MakeGraph;
using complex_support::Walk;
using Strings = std::vector<std::string>;

namespace {

const Edges kTriangle = {{0, 1}, {0, 2}, {1, 2}};
const Edges kCompleteFour = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};

struct Built {
  SimpleGraph graph;
  std::unique_ptr<FlagComplex> flag;
};

Built Build(int vertexCount, const Edges& edges, int maxDim) {
  Built built{MakeGraph(vertexCount, edges), nullptr};
  built.flag = std::make_unique<FlagComplex>(maxDim, vertexCount, &built.graph);
  EXPECT_TRUE(built.flag->Construction());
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

TEST(FlagComplex, EdgelessGraphLeavesVertexNodesWithoutChildren) {
  Built built = Build(4, {}, 3);
  for (const auto& vertex : built.flag->vertexNodes) EXPECT_EQ(vertex->children, nullptr);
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
    for (int d = 1; d <= c.maxDim; ++d) EXPECT_EQ(Walk(*built.flag, d), c.walks[d - 1]) << c.name;
  }
}

TEST(FlagComplex, EveryNodeIsItsParentsChildUnderItsLabel) {
  Built built = Build(4, kCompleteFour, 3);
  for (int d = 1; d <= 3; ++d) {
    built.flag->ForEachSimplex(d, [](const SimplicialTreeNode& simplex) {
      ASSERT_NE(simplex.parent->children, nullptr);
      EXPECT_EQ(simplex.parent->children->at(simplex.vertex).get(), &simplex);
      EXPECT_GT(simplex.vertex, simplex.parent->vertex);
    });
  }
}

// A key that is not above its vertex would give a simplex with a repeated label.
TEST(FlagComplex, SelfLoopIsNoEdge) {
  Built built = Build(3, {{0, 0}, {0, 1}, {1, 1}, {1, 2}}, 2);
  EXPECT_EQ(built.flag->simplexCount, (std::vector<int>{3, 2, 0}));
  EXPECT_EQ(Walk(*built.flag, 1), (Strings{"0-1:3", "1-2:4"}));
}

TEST(FlagComplex, DestroyingTheTreeFreesEveryNode) {
  // The complete graph on 14 vertices with maxDim 13 has trie paths of 14 nodes.
  Edges edges;
  for (int a = 0; a < 14; ++a) {
    for (int b = a + 1; b < 14; ++b) edges.emplace_back(a, b);
  }
  std::vector<std::weak_ptr<SimplicialTreeNode>> nodes;
  {
    Built built = Build(14, edges, 13);
    EXPECT_EQ(built.flag->ComplexSize(), (1 << 14) - 1);
    for (const auto& vertex : built.flag->vertexNodes) nodes.push_back(vertex);
    for (int d = 1; d <= 13; ++d) {
      built.flag->ForEachSimplex(d, [&](const SimplicialTreeNode& simplex) {
        nodes.push_back(simplex.parent->children->at(simplex.vertex));
      });
    }
  }
  ASSERT_EQ(nodes.size(), (1u << 14) - 1);
  for (const auto& node : nodes) EXPECT_TRUE(node.expired());
}
