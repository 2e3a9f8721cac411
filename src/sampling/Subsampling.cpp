#include "sampling/Subsampling.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "sampling/DijkstraSearch.h"
#include "io/Failure.h"
#include "sampling/FibonacciHeap.h"
#include "points/KdTree.h"


UnclaimedSet::UnclaimedSet(int n)
    : words(static_cast<std::size_t>(n + 63) / 64, ~std::uint64_t{0}),
      counts(words.size() + 1, 0),
      size(n),
      highestStep(1) {
  if (n % 64 != 0) words.back() = (std::uint64_t{1} << (n % 64)) - 1;
  for (std::size_t w = 0; w < words.size(); ++w) {
    counts[w + 1] += __builtin_popcountll(words[w]);
    std::size_t parent = (w + 1) + ((w + 1) & -(w + 1));
    if (parent < counts.size()) counts[parent] += counts[w + 1];
  }
  while (highestStep * 2 < static_cast<int>(counts.size())) highestStep *= 2;
}

// Binary lifting finds the word, skipping every block of words that holds no more members than
// the remaining position; then the member is found among the word's bits.
int UnclaimedSet::Select(int position) const {
  int reached = 0;
  int remaining = position;
  for (int step = highestStep; step > 0; step /= 2) {
    int next = reached + step;
    if (next < static_cast<int>(counts.size()) && counts[next] <= remaining) {
      reached = next;
      remaining -= counts[next];
    }
  }
  std::uint64_t bits = words[reached];
  for (; remaining > 0; --remaining) bits &= bits - 1;
  return reached * 64 + __builtin_ctzll(bits);
}

void UnclaimedSet::Remove(int v) {
  words[v / 64] &= ~(std::uint64_t{1} << (v % 64));
  for (int i = v / 64 + 1; i < static_cast<int>(counts.size()); i += i & -i) --counts[i];
  --size;
}

int RandomSelect(const UnclaimedSet& unclaimed) {
  return unclaimed.Select(std::rand() % unclaimed.Size());
}

namespace {

int PointCount(const PointSet& points) {
  return points.points ? static_cast<int>(points.points->size()) : 0;
}

// The ownership rule: an unclaimed vertex is claimed; an owned one moves only to a strictly
// nearer landmark, so ties stay with the landmark chosen first. True when it was unclaimed.
bool Claim(int& owner, double& bestDistance, double distance, int ordinal) {
  if (owner < 0) {
    owner = ordinal;
    bestDistance = distance;
    return true;
  }
  if (bestDistance > distance) {
    bestDistance = distance;
    owner = ordinal;
  }
  return false;
}

// The search graph of the graph-distance subsampling, built once per call: node i stands for
// vertex i, and every stored edge becomes a pair of opposite directed edges so the search runs
// on the undirected graph. Nodes and edges are held contiguously; the table points into them.
//
// The edges entering a vertex are, in the order edge-by-edge creation would list them, its
// neighbours in ascending order. So the edges are laid out by head, each head's block in that
// order, and every list is filled by one pass in memory order instead of a scattered append
// per edge.
class SearchNetwork {
 public:
  std::vector<FibonacciHeap::Node> nodes;
  std::vector<FibonacciHeap::Edge> edges;
  std::vector<FibonacciHeap::Node*> table;

  explicit SearchNetwork(const SimpleGraph& graph) {
    const std::size_t n = graph.nodes.size();
    nodes.reserve(n);
    table.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      nodes.emplace_back(static_cast<int>(i), -1.0);
      table.push_back(&nodes.back());
    }
    std::vector<std::size_t> blockStart = CountEnteringEdges(graph);
    std::vector<std::uint32_t> opposite = PlaceEdges(graph, blockStart);
    for (std::size_t x = 0; x < n; ++x) {
      FibonacciHeap::Node& node = nodes[x];
      node.incomingEdges.reserve(blockStart[x + 1] - blockStart[x]);
      node.outgoingEdges.reserve(blockStart[x + 1] - blockStart[x]);
      for (std::size_t e = blockStart[x]; e < blockStart[x + 1]; ++e) {
        node.addIncomingEdge(&edges[e]);
        node.addOutgoingEdge(&edges[opposite[e]]);
      }
    }
  }
  SearchNetwork(const SearchNetwork&) = delete;
  SearchNetwork& operator=(const SearchNetwork&) = delete;

 private:
  std::vector<std::size_t> CountEnteringEdges(const SimpleGraph& graph) const {
    std::vector<std::size_t> blockStart(nodes.size() + 1, 0);
    for (std::size_t j = 0; j < nodes.size(); ++j) {
      for (const auto& entry : graph.nodes[j].adjacency) {
        ++blockStart[j + 1];
        ++blockStart[entry.first + 1];
      }
    }
    for (std::size_t x = 0; x < nodes.size(); ++x) blockStart[x + 1] += blockStart[x];
    if (blockStart.back() > std::numeric_limits<std::uint32_t>::max()) {
      Fail("Graph too large for the graph-distance search: " + std::to_string(blockStart.back()) +
           " directed edges");
    }
    return blockStart;
  }

  // Creates every directed edge in its head's block; opposite[e] is the edge that runs the
  // other way, whose position lists the out-edges of e's head in creation order.
  std::vector<std::uint32_t> PlaceEdges(const SimpleGraph& graph,
                                        const std::vector<std::size_t>& blockStart) {
    edges.resize(blockStart.back());
    std::vector<std::uint32_t> opposite(blockStart.back());
    std::vector<std::size_t> next(blockStart.begin(), blockStart.end() - 1);
    for (std::size_t j = 0; j < nodes.size(); ++j) {
      for (const auto& [u, weight] : graph.nodes[j].adjacency) {
        std::size_t intoU = next[u]++;
        std::size_t intoJ = next[j]++;
        edges[intoU] = FibonacciHeap::Edge(table[j], table[u], static_cast<double>(weight));
        edges[intoJ] = FibonacciHeap::Edge(table[u], table[j], static_cast<double>(weight));
        opposite[intoU] = static_cast<std::uint32_t>(intoJ);
        opposite[intoJ] = static_cast<std::uint32_t>(intoU);
      }
    }
    return opposite;
  }
};

}  // namespace

void BuildNeighbourhoodGraph(SimpleGraph& graph, const PointSet& points, double sqRadius) {
  graph.InitNodes(PointCount(points));
  std::deque<WeightedEdge> edges;
  KdTree(points).ForEachPairWithin(sqRadius, [&edges](int a, int b) {
    edges.push_back(WeightedEdge{a, b, 0.0f});
  });
  graph.BuildEdges(edges);
}

void SetColorMappingAndExtractColoredGraph(const std::vector<int>& colours,
                                           const SimpleGraph& graph, SimpleGraph& colouredGraph) {
  const int n = static_cast<int>(graph.nodes.size());
  colouredGraph.InitNodes(n);
  for (int i = 0; i < n; ++i) {
    SimpleGraphNode& node = colouredGraph.nodes[i];
    node.color = colours[i];
    const AdjacencyMap& neighbours = graph.nodes[i].adjacency;
    auto differs = [&](const std::pair<int, float>& entry) {
      return colours[entry.first] != colours[i];
    };
    node.adjacency.reserve(
        static_cast<std::size_t>(std::count_if(neighbours.begin(), neighbours.end(), differs)));
    for (const auto& entry : neighbours) {
      if (differs(entry)) node.adjacency.emplace_hint(node.adjacency.end(), entry.first, 0.0f);
    }
  }
}

void Subsampling_EuclideanDistance(double sqDelta, const PointSet& points,
                                   std::map<int, int>& landmarks, std::vector<int>& colours) {
  const int n = PointCount(points);
  landmarks.clear();
  if (n == 0) return;
  std::vector<double> best(n, 0.0);
  std::fill(colours.begin(), colours.begin() + n, -1);
  UnclaimedSet unclaimed(n);
  KdTree tree(points);
  for (int ordinal = 0; !unclaimed.Empty(); ++ordinal) {
    int landmark = RandomSelect(unclaimed);
    // The exact search always reports the landmark itself at distance 0, so a ball can be
    // empty only under a negative radius.
    int reported = 0;
    tree.ForEachWithin((*points.points)[landmark].values, sqDelta, [&](int p, double distance) {
      ++reported;
      if (Claim(colours[p], best[p], distance, ordinal)) unclaimed.Remove(p);
    });
    if (reported < 1) Fail("isolated point !!!");
    landmarks[landmark] = ordinal;
  }
}

void Subsampling_GraphDistance(float delta, const SimpleGraph& graph, std::map<int, int>& landmarks,
                               std::vector<int>& colours) {
  using FibonacciHeap::Node;
  const int n = static_cast<int>(graph.nodes.size());
  SearchNetwork network(graph);
  std::vector<double> best(n, 0.0);
  UnclaimedSet unclaimed(n);
  std::vector<int> reached;
  for (int ordinal = 0; !unclaimed.Empty(); ++ordinal) {
    int landmark = RandomSelect(unclaimed);
    reached.clear();
    DijkstraAlgorithm::DijkstraShortestPath(static_cast<double>(delta), landmark, network.table,
                                            FibonacciHeap::UNLABELED, FibonacciHeap::SCANNED,
                                            reached);
    // Resetting only the listed nodes readies the table for the next search without a pass
    // over all n.
    for (int v : reached) {
      Node& node = *network.table[v];
      if (node.state != FibonacciHeap::LABELED && node.state != FibonacciHeap::SCANNED) {
        Fail("ERROR in using scanned_vertex");
      }
      if (node.state == FibonacciHeap::SCANNED && Claim(node.color, best[v], node.key, ordinal)) {
        unclaimed.Remove(v);
      }
      node.state = FibonacciHeap::UNLABELED;
      node.key = 0.0;
    }
    landmarks[landmark] = ordinal;
  }
  for (int v = 0; v < n; ++v) colours[v] = network.table[v]->color;
}

