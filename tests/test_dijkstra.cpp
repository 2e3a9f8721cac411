/*
 * Checks the radius-bounded shortest path search against a plain relaxation that is slow but easy
 * to trust. Each test builds a graph, the search network over it and a search over that network,
 * then collects the visited vertices with their distances. ExpectBall recomputes the distances
 * from the edges the graph stored and compares both the set of vertices and the order of the
 * visits. Further tests compare a reused search with a fresh one and read the rows of the network
 * directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "sampling/DijkstraSearch.h"
#include "sampling/SearchNetwork.h"

namespace {

// Greater than every finite radius, so a vertex that no path reaches counts as outside the ball
// without a special case.
constexpr double kUnreached = std::numeric_limits<double>::infinity();

struct Edge {
  int u;
  int v;
  float weight;
};

// The graph as the subsampling receives it, and the real search network built from it.
struct Network {
  // The order of these three members matters: the network is built from the graph and the search
  // from the network, and members are initialized in declaration order.
  SimpleGraph graph;
  SearchNetwork network;
  DijkstraSearch search;

  Network(int vertices, const std::vector<Edge>& edges)
      : graph(MakeGraph(vertices, edges)), network(graph), search(network) {}

  // The settled vertices in the order visited, with their distances.
  std::vector<std::pair<int, double>> Search(double radius, int source) {
    std::vector<std::pair<int, double>> settled;
    search.ForEachWithin(source, radius, [&](int v, double d) { settled.emplace_back(v, d); });
    return settled;
  }

  // Static because it runs in the constructor's initializer list, before any member exists.
  static SimpleGraph MakeGraph(int vertices, const std::vector<Edge>& edges) {
    SimpleGraph graph;
    graph.InitNodes(vertices);
    // The smaller endpoint is passed first, so {3, 1} and {1, 3} name the same pair; a loop passes
    // the same vertex twice.
    for (const Edge& e : edges) graph.AddEdge(std::min(e.u, e.v), std::max(e.u, e.v), e.weight);
    return graph;
  }
};

// The edges the graph keeps (the last weight of a repeated pair), both ways.
std::vector<Edge> StoredEdges(const SimpleGraph& graph) {
  std::vector<Edge> stored;
  for (std::size_t a = 0; a < graph.nodes.size(); ++a) {
    for (auto [b, w] : graph.nodes[a].adjacency) stored.push_back({static_cast<int>(a), b, w});
  }
  return stored;
}

// Relaxes every edge until nothing changes.
std::vector<double> ReferenceDistances(int vertices, const std::vector<Edge>& edges, int source) {
  std::vector<double> distance(vertices, kUnreached);
  distance[source] = 0.0;
  // Ends because weights are never negative here; a cycle of negative length would keep lowering
  // distances forever. An unreached tail stays infinite, and infinity plus a weight is not below
  // infinity, so it changes nothing.
  for (bool changed = true; changed;) {
    changed = false;
    for (const Edge& e : edges) {
      // Each edge is tried in both directions, since the graph is undirected.
      for (auto [from, to] : {std::pair(e.u, e.v), std::pair(e.v, e.u)}) {
        if (distance[from] + e.weight < distance[to]) {
          distance[to] = distance[from] + e.weight;
          changed = true;
        }
      }
    }
  }
  return distance;
}

// Dyadic weights, so every path length is exact and boundary ties really occur.
std::vector<Edge> RandomEdges(std::mt19937& random, int vertices) {
  std::vector<Edge> edges;
  // Between 0 and 3 * vertices - 1 edges, so `vertices` must be positive. Endpoints are drawn
  // independently, which lets loops, repeated pairs and isolated vertices occur.
  const int count = static_cast<int>(random() % (3 * vertices));
  for (int i = 0; i < count; ++i) {
    const int u = static_cast<int>(random() % vertices);
    const int v = static_cast<int>(random() % vertices);
    // Weights run from 0 to 2 in steps of 0.25, zero included.
    edges.push_back({u, v, 0.25f * static_cast<float>(random() % 9)});
  }
  return edges;
}

// Checks one finished search against reference distances: each vertex within the radius
// visited once with its distance, in order of distance, and nothing else visited.
void ExpectBall(const Network& net, double radius, int source,
                const std::vector<std::pair<int, double>>& settled) {
  const int vertices = static_cast<int>(net.graph.nodes.size());
  // Uses the stored edges and not the input list, because a repeated pair keeps only its last
  // weight.
  const std::vector<double> distance = ReferenceDistances(vertices, StoredEdges(net.graph), source);
  std::map<int, double> settledDistance;
  for (std::size_t k = 0; k < settled.size(); ++k) {
    auto [v, d] = settled[k];
    EXPECT_TRUE(settledDistance.emplace(v, d).second) << "vertex " << v << " visited twice";
    if (k > 0) {
      // Equal distances may follow each other in either order; only a decrease is an error.
      EXPECT_LE(settled[k - 1].second, d) << "visit " << k << " out of order";
    }
  }
  for (int v = 0; v < vertices; ++v) {
    SCOPED_TRACE(::testing::Message() << "vertex " << v);
    // The radius is inclusive. A negative one excludes even the source, whose distance is 0.
    if (distance[v] <= radius) {
      // Must stop the check on failure: the lookup below would otherwise insert a missing vertex
      // with distance 0.
      ASSERT_EQ(settledDistance.count(v), 1u);
      // Exact comparison of doubles is sound here because sums of small multiples of 0.25 have no
      // rounding error.
      EXPECT_EQ(settledDistance[v], distance[v]);
    } else {
      EXPECT_EQ(settledDistance.count(v), 0u);
    }
  }
}

}  // namespace

TEST(DijkstraSearch, RandomGraphsMatchReferenceDistances) {
  // A fixed seed, with values taken by remainder and not through a library distribution, gives the
  // same graphs on every platform.
  std::mt19937 random(17);
  for (int trial = 0; trial < 60; ++trial) {
    const int vertices = 1 + static_cast<int>(random() % 40);
    const std::vector<Edge> edges = RandomEdges(random, vertices);
    // Radii from 0 to 3.75 in the same 0.25 steps as the weights, so paths often end exactly on
    // the boundary.
    const double radius = 0.25 * static_cast<double>(random() % 16);
    const int source = static_cast<int>(random() % vertices);
    SCOPED_TRACE(::testing::Message() << "trial " << trial);
    Network net(vertices, edges);
    ExpectBall(net, radius, source, net.Search(radius, source));
  }
}

TEST(DijkstraSearch, SmallCases) {
  struct Case {
    const char* name;
    int vertices;
    std::vector<Edge> edges;
    double radius;
    // Written out by hand for source 0, as a check that does not depend on the reference
    // distances.
    std::set<int> settled;
  };
  const std::vector<Edge> star = {{0, 1, 1.0f}, {0, 2, 2.0f}, {1, 3, 1.0f}};
  // In the case beyond the radius, vertex 1 is first offered at 2.0 and then reached through 2 at
  // 0.5 + 0.5 = 1.0, within 1.5. In the last case its first offer of 1.0 is already acceptable,
  // but the path through 2 and 3 lowers it to 0.75.
  const Case cases[] = {
      {"edge exactly the radius", 3, {{0, 1, 1.5f}, {1, 2, 1.5f}}, 1.5, {0, 1}},
      {"radius 0", 4, star, 0.0, {0}},
      {"negative radius", 4, star, -1.0, {}},
      {"isolated source", 3, {{1, 2, 1.0f}}, 5.0, {0}},
      {"zero-length edge at radius 0", 3, {{0, 1, 0.0f}, {1, 2, 1.0f}}, 0.0, {0, 1}},
      {"equal paths",
       4,
       {{0, 1, 1.0f}, {0, 2, 1.0f}, {1, 3, 1.0f}, {2, 3, 1.0f}},
       9.0,
       {0, 1, 2, 3}},
      {"first offered beyond the radius, then reached by a shorter path",
       3,
       {{0, 1, 2.0f}, {0, 2, 0.5f}, {2, 1, 0.5f}},
       1.5,
       {0, 1, 2}},
      {"first offered within the radius, then lowered",
       4,
       {{0, 1, 1.0f}, {0, 2, 0.25f}, {2, 3, 0.25f}, {3, 1, 0.25f}},
       1.0,
       {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Network net(c.vertices, c.edges);
    const std::vector<std::pair<int, double>> settled = net.Search(c.radius, 0);
    std::set<int> settledSet;
    for (auto [v, d] : settled) settledSet.insert(v);
    EXPECT_EQ(settledSet, c.settled);
    ExpectBall(net, c.radius, 0, settled);
  }
}

// A search that follows others over the same network sees nothing of them.
TEST(DijkstraSearch, ReusedSearchMatchesAFreshOne) {
  std::mt19937 random(5);
  for (int trial = 0; trial < 30; ++trial) {
    SCOPED_TRACE(::testing::Message() << "trial " << trial);
    const int vertices = 2 + static_cast<int>(random() % 40);
    const std::vector<Edge> edges = RandomEdges(random, vertices);
    const double radius = 0.25 * static_cast<double>(random() % 12);
    const int sources[] = {static_cast<int>(random() % vertices),
                           static_cast<int>(random() % vertices),
                           static_cast<int>(random() % vertices)};
    Network reused(vertices, edges);
    for (int source : sources) {
      Network fresh(vertices, edges);
      // Compares the whole sequences, so vertices at equal distance must also come in the same
      // order. The sources may repeat, which covers searching twice from one vertex.
      ASSERT_EQ(reused.Search(radius, source), fresh.Search(radius, source));
    }
  }
}

// The search network lists every vertex's entering edges in ascending order of tail, each
// stored edge both ways.
TEST(SearchNetwork, RowsListTailsInAscendingOrderBothWays) {
  // Endpoints are given in mixed order on purpose. The loop 2-2 is stored in both directions like
  // the other edges, so row 2 lists it twice.
  Network net(5, {{3, 1, 0.5f}, {0, 3, 1.0f}, {3, 4, 2.0f}, {2, 2, 0.25f}, {1, 0, 4.0f}});
  const std::vector<std::vector<std::pair<int, double>>> expected = {{{1, 4.0}, {3, 1.0}},
                                                                     {{0, 4.0}, {3, 0.5}},
                                                                     {{2, 0.25}, {2, 0.25}},
                                                                     {{0, 1.0}, {1, 0.5}, {4, 2.0}},
                                                                     {{3, 2.0}}};
  const std::vector<double> unbounded(5, kUnreached);
  for (int v = 0; v < 5; ++v) {
    ShorterEdges edges;
    // Starting from distance 0 with infinite current distances and an infinite bound, no edge is
    // held back and each key equals the edge's weight, so the full row can be read.
    net.network.ShorterEdgesInto(v, 0.0, unbounded.data(), kUnreached, edges);
    std::vector<std::pair<int, double>> row;
    for (std::size_t i = 0; i < edges.size; ++i) {
      row.emplace_back(static_cast<int>(edges.tails[i]), edges.keys[i]);
    }
    EXPECT_EQ(row, expected[v]) << "vertex " << v;
  }
}
