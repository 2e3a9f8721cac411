/*
 * Holds an undirected graph by storing each edge once, at its smaller endpoint under the larger
 * one. Adding and looking up therefore order the endpoints first, and summing the adjacency sizes
 * counts each edge once. InitNodes must create the vertices before edges are added, since nothing
 * here grows the node list later.
 */
#include "SimpleGraph.h"

#include <algorithm>
#include <queue>

void SimpleGraph::InitNodes(int n) {
  nodes.clear();
  // A negative n would turn into a huge unsigned size in reserve.
  nodes.reserve(n > 0 ? n : 0);
  for (int i = 0; i < n; ++i) nodes.emplace_back(i);
}

void SimpleGraph::AddEdge(int a, int b, float w) {
  nodes[std::min(a, b)].adjacency[std::max(a, b)] = w;
}

bool SimpleGraph::is_edge(int a, int b) const {
  return nodes[std::min(a, b)].is_neighbor(std::max(a, b));
}

std::uint64_t SimpleGraph::EdgeNum() const {
  std::uint64_t total = 0;
  for (const SimpleGraphNode& node : nodes) total += node.adjacency.size();
  return total;
}

// Breadth-first search over a symmetric copy of the edges in compressed rows, so the count
// costs time linear in vertices plus edges.
int SimpleGraph::CheckComponents() const {
  const std::size_t n = nodes.size();
  std::vector<std::size_t> rowStart(n + 1, 0);
  for (std::size_t v = 0; v < n; ++v) {
    for (const auto& entry : nodes[v].adjacency) {
      // Degrees are counted one place to the right, so the running sum turns them into row starts:
      // edges 0-1 and 0-2 give 0, 2, 1, 1, then 0, 2, 3, 4.
      ++rowStart[v + 1];
      ++rowStart[entry.first + 1];
    }
  }
  for (std::size_t v = 0; v < n; ++v) rowStart[v + 1] += rowStart[v];
  std::vector<int> neighbours(rowStart[n]);
  // Next free slot of each row; a separate copy keeps rowStart intact for the search.
  std::vector<std::size_t> fill(rowStart.begin(), rowStart.end() - 1);
  for (std::size_t v = 0; v < n; ++v) {
    for (const auto& entry : nodes[v].adjacency) {
      neighbours[fill[v]++] = entry.first;
      neighbours[fill[entry.first]++] = static_cast<int>(v);
    }
  }
  std::vector<bool> visited(n, false);
  std::queue<std::size_t> pending;
  int components = 0;
  for (std::size_t start = 0; start < n; ++start) {
    if (visited[start]) continue;
    ++components;
    visited[start] = true;
    pending.push(start);
    while (!pending.empty()) {
      std::size_t v = pending.front();
      pending.pop();
      for (std::size_t k = rowStart[v]; k < rowStart[v + 1]; ++k) {
        std::size_t u = static_cast<std::size_t>(neighbours[k]);
        if (!visited[u]) {
          // Marked when queued, not when taken out, so no vertex is queued twice.
          visited[u] = true;
          pending.push(u);
        }
      }
    }
  }
  return components;
}
