#ifndef CORVANE_TESTS_REFERENCE_DISTANCES_H
#define CORVANE_TESTS_REFERENCE_DISTANCES_H

#include <cmath>
#include <functional>
#include <limits>
#include <queue>
#include <random>
#include <utility>
#include <vector>

#include "SamplingTestPoints.h"
#include "graph/SimpleGraph.h"
#include "sampling/NeighbourhoodGraph.h"

// Complete distance tables and test graphs for the subsampling tests, computed the plain way.

constexpr double kUnreachable = std::numeric_limits<double>::infinity();

using Distances = std::function<std::vector<double>(int source)>;

inline Distances EuclideanDistances(const PointCloud& points) {
  return [&points](int source) {
    std::vector<double> distance(points.Size());
    for (std::size_t v = 0; v < distance.size(); ++v) {
      distance[v] = SquaredDistance(points, source, static_cast<int>(v));
    }
    return distance;
  };
}

// Plain Dijkstra over the undirected graph, without a radius.
inline Distances GraphDistances(const SimpleGraph& graph) {
  return [&graph](int source) {
    const std::size_t n = graph.nodes.size();
    std::vector<std::vector<std::pair<int, double>>> around(n);
    for (std::size_t a = 0; a < n; ++a) {
      for (auto [b, w] : graph.nodes[a].adjacency) {
        around[a].emplace_back(b, w);
        around[b].emplace_back(static_cast<int>(a), w);
      }
    }
    std::vector<double> distance(n, kUnreachable);
    using Entry = std::pair<double, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> pending;
    distance[source] = 0.0;
    pending.emplace(0.0, source);
    while (!pending.empty()) {
      auto [d, v] = pending.top();
      pending.pop();
      if (d > distance[v]) continue;
      for (auto [u, w] : around[v]) {
        if (d + w < distance[u]) {
          distance[u] = d + w;
          pending.emplace(distance[u], u);
        }
      }
    }
    return distance;
  };
}

// Components of `blockSize` vertices with random edges inside each, dyadic weights from 0 to 1
// (zero weights and equal path lengths are common), self-loops and some vertices left bare.
inline SimpleGraph RandomBlockGraph(int blocks, int blockSize, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> member(0, blockSize - 1), eighths(0, 8);
  SimpleGraph graph;
  graph.InitNodes(blocks * blockSize);
  for (int b = 0; b < blocks; ++b) {
    for (int e = 0; e < 3 * blockSize; ++e) {
      int u = b * blockSize + member(random), v = b * blockSize + member(random);
      if (u % 7 != 3 && v % 7 != 3) graph.AddEdge(u, v, static_cast<float>(eighths(random)) / 8);
    }
  }
  return graph;
}

// A neighbourhood graph weighted with single-precision Euclidean lengths, as a point cloud
// subsampled by graph distance has.
inline SimpleGraph RipsGraph(const PointCloud& points, double sqRadius) {
  SimpleGraph graph;
  BuildNeighbourhoodGraph(graph, points, sqRadius);
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    for (auto& [j, w] : graph.nodes[i].adjacency) {
      w = std::sqrt(static_cast<float>(SquaredDistance(points, static_cast<int>(i), j)));
    }
  }
  return graph;
}

#endif
