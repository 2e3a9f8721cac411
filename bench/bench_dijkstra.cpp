// Times bounded Dijkstra searches over a random geometric graph in the unit square (about 20
// neighbours per vertex, Euclidean edge lengths), one search per random source with the radius
// three times the neighbour radius, resetting the reached vertices between searches as the
// graph-distance subsampling does. The baseline, measured in the same run on the same network,
// is the same search with a binary heap (std::priority_queue with stale entries skipped).
//
// Build: cmake -S . -B build-bench -DCORVANE_BENCH=ON && cmake --build build-bench -j4
//        --target bench_dijkstra
// Run:   build-bench/bench/bench_dijkstra [VERTICES=200000] [SEARCHES=2000]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <queue>
#include <random>
#include <utility>
#include <vector>

#include "BenchSupport.h"
#include "sampling/DijkstraSearch.h"

namespace {

namespace fh = FibonacciHeap;

constexpr double kNeighbours = 20.0;
constexpr double kRadiusOverNeighbourRadius = 3.0;
constexpr double kPi = 3.14159265358979323846;

struct Network {
  std::deque<fh::Node> nodes;
  std::deque<fh::Edge> edges;
  std::vector<fh::Node*> table;

  void addEdge(int u, int v, double length) {
    for (auto [tail, head] : {std::pair(u, v), std::pair(v, u)}) {
      edges.emplace_back(table[tail], table[head], length);
      table[head]->addIncomingEdge(&edges.back());
      table[tail]->addOutgoingEdge(&edges.back());
    }
  }
};

// Points bucketed by cells of the neighbour radius, so each point looks at nine cells.
Network RandomGeometricNetwork(int vertices, double radius, std::mt19937& random) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<std::pair<double, double>> points(vertices);
  for (auto& p : points) p = {unit(random), unit(random)};
  const int cells = static_cast<int>(std::ceil(1.0 / radius));
  std::vector<std::vector<int>> buckets(static_cast<std::size_t>(cells) * cells);
  auto cellOf = [&](double c) { return std::min(cells - 1, static_cast<int>(c / radius)); };
  for (int v = 0; v < vertices; ++v) {
    buckets[cellOf(points[v].first) * cells + cellOf(points[v].second)].push_back(v);
  }
  Network net;
  for (int v = 0; v < vertices; ++v) {
    net.nodes.emplace_back(v, -1.0);
    net.table.push_back(&net.nodes.back());
  }
  for (int v = 0; v < vertices; ++v) {
    const int cx = cellOf(points[v].first), cy = cellOf(points[v].second);
    for (int x = std::max(0, cx - 1); x <= std::min(cells - 1, cx + 1); ++x) {
      for (int y = std::max(0, cy - 1); y <= std::min(cells - 1, cy + 1); ++y) {
        for (int u : buckets[x * cells + y]) {
          const double d =
              std::hypot(points[u].first - points[v].first, points[u].second - points[v].second);
          if (u > v && d <= radius) net.addEdge(v, u, d);
        }
      }
    }
  }
  return net;
}

// The same ball with a binary heap: stale entries are skipped when popped.
class BinaryHeapSearch {
 public:
  explicit BinaryHeapSearch(std::size_t vertices) : distance(vertices, kUnseen) {}

  std::size_t run(const std::vector<fh::Node*>& table, int source, double radius) {
    using Entry = std::pair<double, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
    std::size_t settled = 0;
    touch(source, 0.0);
    queue.push({0.0, source});
    while (!queue.empty()) {
      const auto [key, v] = queue.top();
      queue.pop();
      if (key > distance[v]) continue;
      if (key > radius) break;
      ++settled;
      for (const fh::Edge* e : table[v]->incomingEdges) {
        const int m = e->tail->id;
        if (key + e->length < distance[m]) {
          touch(m, key + e->length);
          queue.push({distance[m], m});
        }
      }
      distance[v] = -1.0;  // settled: never lowered again
    }
    for (int v : touched) distance[v] = kUnseen;
    touched.clear();
    return settled;
  }

 private:
  static constexpr double kUnseen = 1e300;
  std::vector<double> distance;
  std::vector<int> touched;

  void touch(int v, double key) {
    if (distance[v] == kUnseen) touched.push_back(v);
    distance[v] = key;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int vertices = argc > 1 ? std::atoi(argv[1]) : 200000;
  const int searches = argc > 2 ? std::atoi(argv[2]) : 2000;
  const double neighbourRadius = std::sqrt(kNeighbours / (kPi * vertices));
  const double radius = kRadiusOverNeighbourRadius * neighbourRadius;
  std::mt19937 random(7);
  Network net = RandomGeometricNetwork(vertices, neighbourRadius, random);
  std::vector<int> sources(searches);
  for (int& s : sources) s = static_cast<int>(random() % vertices);

  bench_support::Stopwatch fibonacciClock;
  std::size_t fibonacciSettled = 0;
  std::vector<int> reached;
  for (int s : sources) {
    reached.clear();
    DijkstraAlgorithm::DijkstraShortestPath(radius, s, net.table, fh::UNLABELED, fh::SCANNED,
                                            reached);
    for (int v : reached) {
      fibonacciSettled += net.table[v]->state == fh::SCANNED;
      net.table[v]->state = fh::UNLABELED;
      net.table[v]->key = 0.0;
    }
  }
  const double fibonacciSeconds = fibonacciClock.Seconds();

  BinaryHeapSearch baseline(net.table.size());
  bench_support::Stopwatch baselineClock;
  std::size_t baselineSettled = 0;
  for (int s : sources) baselineSettled += baseline.run(net.table, s, radius);
  const double baselineSeconds = baselineClock.Seconds();

  std::printf("vertices %d, directed edges %zu, searches %d, settled per search %.1f\n", vertices,
              net.edges.size(), searches, static_cast<double>(fibonacciSettled) / searches);
  std::printf("fibonacci search %.3f s, binary-heap baseline %.3f s, ratio %.2f%s\n",
              fibonacciSeconds, baselineSeconds, fibonacciSeconds / baselineSeconds,
              fibonacciSettled == baselineSettled ? "" : "  (settled counts differ!)");
  return 0;
}
