#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "sampling/DijkstraSearch.h"

namespace fh = FibonacciHeap;

namespace {

constexpr double kUnreached = std::numeric_limits<double>::infinity();
constexpr double kUntouchedKey = -1.0;

struct WeightedEdge {
  int u;
  int v;
  double weight;
};

// A search network built the way the graph-distance subsampling builds it: every undirected
// edge becomes two opposite directed edges, listed at both ends.
class Network {
 public:
  std::deque<fh::Node> nodes;
  std::deque<fh::Edge> edges;
  std::vector<fh::Node*> table;

  Network(int vertices, const std::vector<WeightedEdge>& undirected) {
    for (int i = 0; i < vertices; ++i) {
      nodes.emplace_back(i, kUntouchedKey);
      table.push_back(&nodes.back());
    }
    for (const WeightedEdge& e : undirected) {
      addDirected(e.u, e.v, e.weight);
      addDirected(e.v, e.u, e.weight);
    }
  }

  std::vector<int> search(double radius, int source) {
    std::vector<int> reached;
    DijkstraAlgorithm::DijkstraShortestPath(radius, source, table, fh::UNLABELED, fh::SCANNED,
                                            reached);
    return reached;
  }

  // What the subsampling does between two searches.
  void reset(const std::vector<int>& reached) {
    for (int v : reached) {
      table[v]->state = fh::UNLABELED;
      table[v]->key = 0.0;
    }
  }

  std::vector<int> settled() const {
    std::vector<int> ids;
    for (const fh::Node& n : nodes)
      if (n.state == fh::SCANNED) ids.push_back(n.id);
    return ids;
  }

 private:
  void addDirected(int tail, int head, double length) {
    edges.emplace_back(table[tail], table[head], length);
    table[head]->addIncomingEdge(&edges.back());
    table[tail]->addOutgoingEdge(&edges.back());
  }
};

// Relaxes every edge until nothing changes.
std::vector<double> ReferenceDistances(int vertices, const std::vector<WeightedEdge>& edges,
                                       int source) {
  std::vector<double> distance(vertices, kUnreached);
  distance[source] = 0.0;
  for (bool changed = true; changed;) {
    changed = false;
    for (const WeightedEdge& e : edges) {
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

bool Detached(const fh::Node& n) {
  return n.parent == nullptr && n.left == nullptr && n.right == nullptr && n.child == nullptr &&
         n.rank == 0;
}

int PredecessorId(const fh::Node& n) {
  return n.predecessor ? n.predecessor->id : -1;
}

// Dyadic weights, so every path length is exact and boundary ties really occur.
std::vector<WeightedEdge> RandomEdges(std::mt19937& random, int vertices) {
  std::vector<WeightedEdge> edges;
  const int count = static_cast<int>(random() % (3 * vertices));
  for (int i = 0; i < count; ++i) {
    const int u = static_cast<int>(random() % vertices);
    const int v = static_cast<int>(random() % vertices);
    edges.push_back({u, v, 0.25 * static_cast<double>(random() % 9)});
  }
  return edges;
}

// Checks one finished search against reference distances: the settled ball, the labelled
// boundary with its tentative keys, predecessors on shortest paths, untouched nodes.
void ExpectBall(const Network& net, const std::vector<WeightedEdge>& edges, double radius,
                int source, const std::vector<int>& reached) {
  const int vertices = static_cast<int>(net.nodes.size());
  const std::vector<double> distance = ReferenceDistances(vertices, edges, source);
  std::vector<double> boundaryKey(vertices, kUnreached);
  std::map<std::pair<int, int>, double> shortestEdge;
  for (const WeightedEdge& e : edges) {
    for (auto [from, to] : {std::pair(e.u, e.v), std::pair(e.v, e.u)}) {
      auto [it, added] = shortestEdge.emplace(std::pair(from, to), e.weight);
      if (!added) it->second = std::min(it->second, e.weight);
      if (distance[from] <= radius)
        boundaryKey[to] = std::min(boundaryKey[to], distance[from] + e.weight);
    }
  }
  ASSERT_FALSE(reached.empty());
  EXPECT_EQ(reached.front(), source);
  EXPECT_EQ(std::set<int>(reached.begin(), reached.end()).size(), reached.size());
  const std::set<int> listed(reached.begin(), reached.end());
  for (const fh::Node& n : net.nodes) {
    SCOPED_TRACE(::testing::Message() << "vertex " << n.id);
    EXPECT_TRUE(Detached(n));
    if (distance[n.id] <= radius) {
      EXPECT_EQ(n.state, fh::SCANNED);
      EXPECT_EQ(n.key, distance[n.id]);
    } else if (n.id == source || boundaryKey[n.id] < kUnreached) {
      EXPECT_EQ(n.state, fh::LABELED);
      EXPECT_EQ(n.key, n.id == source ? 0.0 : boundaryKey[n.id]);
    } else {
      EXPECT_EQ(listed.count(n.id), 0u);
      EXPECT_EQ(n.state, fh::UNLABELED);
      EXPECT_EQ(n.key, kUntouchedKey);
      continue;
    }
    EXPECT_EQ(listed.count(n.id), 1u);
    if (n.id == source) continue;
    ASSERT_NE(n.predecessor, nullptr);
    const int p = n.predecessor->id;
    EXPECT_LE(distance[p], radius);
    EXPECT_EQ(distance[p] + shortestEdge.at({p, n.id}), n.key);
  }
}

}  // namespace

TEST(DijkstraSearch, RandomGraphsMatchReferenceDistances) {
  std::mt19937 random(17);
  for (int trial = 0; trial < 60; ++trial) {
    const int vertices = 1 + static_cast<int>(random() % 40);
    const std::vector<WeightedEdge> edges = RandomEdges(random, vertices);
    const double radius = 0.25 * static_cast<double>(random() % 16);
    const int source = static_cast<int>(random() % vertices);
    SCOPED_TRACE(::testing::Message() << "trial " << trial);
    Network net(vertices, edges);
    ExpectBall(net, edges, radius, source, net.search(radius, source));
  }
}

TEST(DijkstraSearch, SmallCases) {
  struct Case {
    const char* name;
    int vertices;
    std::vector<WeightedEdge> edges;
    double radius;
    std::vector<int> reached;
    std::vector<int> settled;
  };
  const std::vector<WeightedEdge> star = {{0, 1, 1.0}, {0, 2, 2.0}, {1, 3, 1.0}};
  const Case cases[] = {
      {"edge exactly the radius", 3, {{0, 1, 1.5}, {1, 2, 1.5}}, 1.5, {0, 1, 2}, {0, 1}},
      {"radius 0", 4, star, 0.0, {0, 1, 2}, {0}},
      {"negative radius", 4, star, -1.0, {0}, {}},
      {"isolated source", 3, {{1, 2, 1.0}}, 5.0, {0}, {0}},
      {"zero-length edge at radius 0", 3, {{0, 1, 0.0}, {1, 2, 1.0}}, 0.0, {0, 1, 2}, {0, 1}},
      {"equal paths",
       4,
       {{0, 1, 1.0}, {0, 2, 1.0}, {1, 3, 1.0}, {2, 3, 1.0}},
       9.0,
       {0, 1, 2, 3},
       {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Network net(c.vertices, c.edges);
    const std::vector<int> reached = net.search(c.radius, 0);
    EXPECT_EQ(reached, c.reached);
    EXPECT_EQ(net.settled(), c.settled);
    ExpectBall(net, c.edges, c.radius, 0, reached);
  }
}

TEST(DijkstraSearch, OfTwoEqualPathsThePredecessorIsTheNeighbourSettledFirst) {
  Network net(4, {{0, 1, 1.0}, {0, 2, 1.0}, {2, 3, 1.0}, {1, 3, 1.0}});
  net.search(9.0, 0);
  EXPECT_EQ(PredecessorId(*net.table[3]), 1);
  EXPECT_EQ(net.table[3]->key, 2.0);
}

TEST(DijkstraSearch, ReusedTableWithStatesResetMatchesFreshTables) {
  std::mt19937 random(5);
  for (int trial = 0; trial < 30; ++trial) {
    SCOPED_TRACE(::testing::Message() << "trial " << trial);
    const int vertices = 2 + static_cast<int>(random() % 40);
    const std::vector<WeightedEdge> edges = RandomEdges(random, vertices);
    const double radius = 0.25 * static_cast<double>(random() % 12);
    const int sources[] = {static_cast<int>(random() % vertices),
                           static_cast<int>(random() % vertices)};
    Network reused(vertices, edges);
    for (int source : sources) {
      const std::vector<int> reached = reused.search(radius, source);
      Network fresh(vertices, edges);
      ASSERT_EQ(reached, fresh.search(radius, source));
      for (int v : reached) {
        EXPECT_TRUE(Detached(*reused.table[v]));
        EXPECT_EQ(reused.table[v]->state, fresh.table[v]->state);
        EXPECT_EQ(reused.table[v]->key, fresh.table[v]->key);
        // The source keeps whatever predecessor an earlier search gave it.
        if (v != source) {
          EXPECT_EQ(PredecessorId(*reused.table[v]), PredecessorId(*fresh.table[v]));
        }
      }
      reused.reset(reached);
    }
  }
}
