#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <random>

#include "graph/SimpleGraph.h"

TEST(GraphModel, EdgesAreStoredOnceAtTheSmallerEnd) {
  SimpleGraph g;
  g.InitNodes(8);
  g.AddEdge(7, 3, 0.5f);
  EXPECT_EQ(g.nodes[3].adjacency, (AdjacencyMap{{7, 0.5f}}));
  EXPECT_TRUE(g.nodes[7].adjacency.empty());
  EXPECT_TRUE(g.IsEdge(3, 7));
  EXPECT_TRUE(g.IsEdge(7, 3));
  EXPECT_FALSE(g.nodes[7].IsNeighbour(3));
  g.AddEdge(3, 7, 2.0f);
  EXPECT_EQ(g.nodes[3].adjacency.at(7), 2.0f);
  EXPECT_EQ(g.EdgeNum(), 1u);
}

TEST(GraphModel, ComponentCounts) {
  struct Case {
    int vertices;
    std::vector<std::pair<int, int>> edges;
    int components;
  };
  const Case cases[] = {
      {0, {}, 0},
      {5, {}, 5},
      {4, {{0, 1}, {1, 2}}, 2},
      {4, {{0, 1}, {1, 2}, {3, 3}}, 2},
      {6, {{4, 0}, {5, 1}, {2, 5}, {3, 4}}, 2},
  };
  for (const Case& c : cases) {
    SimpleGraph g;
    g.InitNodes(c.vertices);
    for (auto [a, b] : c.edges) g.AddEdge(a, b, 1.0f);
    EXPECT_EQ(g.CountComponents(), c.components);
  }
}

TEST(GraphModel, SelfLoopIsCountedAsAnEdge) {
  SimpleGraph g;
  g.InitNodes(5);
  g.AddEdge(4, 4, 1.0f);
  EXPECT_TRUE(g.nodes[4].IsNeighbour(4));
  EXPECT_EQ(g.EdgeNum(), 1u);
  EXPECT_EQ(g.CountComponents(), 5);
}

TEST(GraphModel, InitNodesStartsFromNothingButKeepsColourCount) {
  SimpleGraph g;
  g.InitNodes(3);
  g.AddEdge(0, 2, 1.0f);
  g.nodes[1].colour = 4;
  g.colourCount = 7;
  g.InitNodes(5);
  ASSERT_EQ(g.nodes.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(g.nodes[i].id, i);
    EXPECT_EQ(g.nodes[i].colour, 0);
    EXPECT_TRUE(g.nodes[i].adjacency.empty());
  }
  EXPECT_EQ(g.colourCount, 7);
}

// Building all edges at once must give exactly the graph that adding them one by one gives,
// repeated pairs (in either order) keeping their last weight.
TEST(GraphModel, BuildEdgesEqualsAddingEachEdgeInTurn) {
  std::mt19937 generator(5);
  for (int trial = 0; trial < 50; ++trial) {
    const int n = 1 + trial % 9;
    std::deque<WeightedEdge> edges;
    for (int k = 0; k < 3 * trial; ++k) {
      edges.push_back(WeightedEdge{static_cast<int>(generator() % n),
                                   static_cast<int>(generator() % n),
                                   static_cast<float>(generator() % 7)});
    }
    SimpleGraph oneByOne, atOnce;
    oneByOne.InitNodes(n);
    atOnce.InitNodes(n);
    for (const WeightedEdge& e : edges) oneByOne.AddEdge(e.a, e.b, e.w);
    atOnce.BuildEdges(edges);
    for (int v = 0; v < n; ++v) EXPECT_EQ(atOnce.nodes[v].adjacency, oneByOne.nodes[v].adjacency);
  }
}

// The same for edges in several lists, as a file read in pieces gives them, on a graph of many
// blocks of vertices and on several threads: repeated pairs across the lists keep the weight
// of the last list that holds them.
TEST(GraphModel, BuildEdgesFromListsEqualsAddingEachEdgeInTurn) {
  std::mt19937 generator(11);
  for (const int n : {1, 1025, 5000}) {
    std::vector<std::vector<WeightedEdge>> lists(4);
    SimpleGraph oneByOne;
    oneByOne.InitNodes(n);
    for (std::vector<WeightedEdge>& list : lists) {
      for (int k = 0; k < 3 * n; ++k) {
        // Few distinct pairs near vertex 0, so that pairs repeat within and across lists.
        const int a = static_cast<int>(generator() % (k % 3 == 0 ? std::min(3, n) : n));
        const int b = static_cast<int>(generator() % (k % 3 == 0 ? std::min(3, n) : n));
        list.push_back(WeightedEdge{a, b, static_cast<float>(generator() % 100)});
        oneByOne.AddEdge(a, b, list.back().w);
      }
    }
    for (int threads : {1, 3, 8}) {
      omp_set_num_threads(threads);
      std::vector<std::vector<WeightedEdge>> consumed = lists;
      SimpleGraph atOnce;
      atOnce.InitNodes(n);
      atOnce.BuildEdges(consumed);
      for (int v = 0; v < n; ++v) {
        ASSERT_EQ(atOnce.nodes[v].adjacency, oneByOne.nodes[v].adjacency)
            << "vertex " << v << " of " << n << ", " << threads << " threads";
      }
    }
  }
}

namespace {

std::vector<std::vector<std::pair<int, float>>> EntriesOf(const CompressedRows& rows) {
  std::vector<std::vector<std::pair<int, float>>> entries(rows.RowCount());
  for (std::size_t v = 0; v < rows.RowCount(); ++v) {
    rows.ForEachEntry(v, [&](int u, float w) { entries[v].emplace_back(u, w); });
  }
  return entries;
}

// Sorts the edges of all the lists by their smaller end, then their larger one, keeping each
// list's length.
void SortAcrossLists(std::vector<std::vector<WeightedEdge>>& lists) {
  std::vector<WeightedEdge> all;
  for (const std::vector<WeightedEdge>& list : lists)
    all.insert(all.end(), list.begin(), list.end());
  const auto ends = [](const WeightedEdge& e) {
    return std::make_pair(std::min(e.a, e.b), std::max(e.a, e.b));
  };
  std::sort(all.begin(), all.end(),
            [&](const WeightedEdge& x, const WeightedEdge& y) { return ends(x) < ends(y); });
  std::size_t next = 0;
  for (std::vector<WeightedEdge>& list : lists) {
    for (WeightedEdge& e : list) e = all[next++];
  }
}

}  // namespace

// The rows of both ends built straight from lists of edges are those of the graph the edges
// make one by one, entry for entry: a repeated pair (in either order, within and across the
// lists) keeps its last weight, a loop stands twice in its row, rows ascend; with and without
// repeated pairs, on any number of threads, with the edges in any order or in the ascending
// order of their ends that a file lists them in; and the graph made back from them is that
// graph.
TEST(GraphModel, BothWaysFromEdgesEqualsTheGraphOfEachEdgeInTurn) {
  std::mt19937 generator(17);
  struct Case {
    int n;
    bool repeats;
    bool ascending = false;
  };
  for (const Case c :
       {Case{0, false}, Case{1, true}, Case{7, true}, Case{1025, true}, Case{5000, true},
        Case{2, false}, Case{5000, false}, Case{7, false, true}, Case{5000, false, true}}) {
    const int n = c.n;
    std::vector<std::vector<WeightedEdge>> lists(5);
    SimpleGraph oneByOne;
    oneByOne.InitNodes(n);
    for (std::size_t list = 0; n > 0 && list + 1 < lists.size(); ++list) {
      for (int k = 0; k < 3 * n; ++k) {
        // Few distinct pairs near vertex 0 repeat; otherwise a pair already given is skipped.
        const int near = c.repeats && k % 3 == 0 ? std::min(3, n) : n;
        const int a = static_cast<int>(generator() % near);
        const int b = k % 5 == 0 ? a : static_cast<int>(generator() % near);
        if (!c.repeats && oneByOne.IsEdge(a, b)) continue;
        lists[list].push_back(WeightedEdge{a, b, static_cast<float>(generator() % 100)});
        oneByOne.AddEdge(a, b, lists[list].back().w);
      }
    }
    if (c.ascending) SortAcrossLists(lists);
    const auto expected = EntriesOf(oneByOne.BothWays(true));
    for (int threads : {1, 3, 8}) {
      omp_set_num_threads(threads);
      std::vector<std::vector<WeightedEdge>> consumed = lists;
      const CompressedRows rows = BothWaysFromEdges(consumed, n);
      ASSERT_EQ(EntriesOf(rows), expected)
          << n << " vertices, " << c.repeats << " repeats, " << threads << " threads";
      SimpleGraph back;
      back.AssignBothWays(rows);
      ASSERT_EQ(back.nodes.size(), oneByOne.nodes.size());
      for (int v = 0; v < n; ++v) {
        ASSERT_EQ(back.nodes[v].adjacency, oneByOne.nodes[v].adjacency) << "vertex " << v;
      }
    }
  }
}
