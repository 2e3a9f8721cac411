/*
 * Checks on a six-vertex graph that extracting a coloured graph keeps the edges between different
 * colours with weight 0, and that it replaces what the destination held before, apart from its
 * colour count.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "sampling/Colouring.h"

namespace {

// Weighted, with a self-loop, so the test sees that weights and loops are not carried over.
SimpleGraph SampleGraph() {
  SimpleGraph graph;
  graph.InitNodes(6);
  const std::pair<int, int> edges[] = {{0, 1}, {0, 2}, {1, 2}, {1, 5}, {2, 3},
                                       {3, 4}, {4, 5}, {0, 5}, {3, 3}};
  for (auto [a, b] : edges) graph.AddEdge(a, b, 0.75f);
  return graph;
}

// The destination starts with two nodes and an edge of weight 1, so leftovers would show in the
// node count or the weights. `colourCount` goes in and comes back as the extraction left it.
std::set<std::pair<int, int>> ColouredEdges(const std::vector<int>& colours, int& colourCount) {
  SimpleGraph coloured;
  coloured.InitNodes(2);
  coloured.AddEdge(0, 1, 1.0f);
  coloured.colourCount = colourCount;
  SetColourMappingAndExtractColouredGraph(colours, SampleGraph(), coloured);
  colourCount = coloured.colourCount;
  EXPECT_EQ(coloured.nodes.size(), 6u);
  std::set<std::pair<int, int>> edges;
  for (int i = 0; i < static_cast<int>(coloured.nodes.size()); ++i) {
    EXPECT_EQ(coloured.nodes[i].colour, colours[i]);
    for (const auto& [j, weight] : coloured.nodes[i].adjacency) {
      EXPECT_EQ(weight, 0.0f);
      edges.emplace(i, j);
    }
  }
  return edges;
}

}  // namespace

TEST(Colouring, KeepsExactlyTheEdgesBetweenDifferentColours) {
  struct Case {
    std::vector<int> colours;
    std::set<std::pair<int, int>> expected;
  };
  // In the last case 0-1 and 2-3 join equal colours and drop out, leaving six edges. The loop 3-3
  // drops out under any colouring.
  const Case cases[] = {
      {{2, 2, 2, 2, 2, 2}, {}},
      {{0, 1, 2, 3, 4, 5}, {{0, 1}, {0, 2}, {1, 2}, {1, 5}, {2, 3}, {3, 4}, {4, 5}, {0, 5}}},
      {{0, 0, 1, 1, 0, 1}, {{0, 2}, {1, 2}, {1, 5}, {3, 4}, {4, 5}, {0, 5}}},
  };
  for (const Case& c : cases) {
    // A count that fits none of the colourings, so recomputing it would be noticed.
    int colourCount = 17;
    EXPECT_EQ(ColouredEdges(c.colours, colourCount), c.expected);
    EXPECT_EQ(colourCount, 17);
  }
}

TEST(Colouring, EmptyGraphGivesEmptyColouredGraph) {
  SimpleGraph empty;
  SimpleGraph coloured;
  // These three nodes must be gone afterwards, even though there is nothing to copy.
  coloured.InitNodes(3);
  SetColourMappingAndExtractColouredGraph({}, empty, coloured);
  EXPECT_TRUE(coloured.nodes.empty());
}
