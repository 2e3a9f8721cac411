#include "graph/SimpleGraph.h"

#include <algorithm>
#include <queue>

#include "LargeTables.h"
#include "Parallel.h"

void SimpleGraph::InitNodes(int n) {
  nodes.clear();
  large_tables::Reserve(nodes, n > 0 ? n : 0);
  for (int i = 0; i < n; ++i) nodes.emplace_back(i);
}

void SimpleGraph::FreeEdges() {
  parallel::For(static_cast<std::ptrdiff_t>(nodes.size()),
                [&](std::ptrdiff_t v) { AdjacencyMap().swap(nodes[v].adjacency); });
}

void SimpleGraph::AddEdge(int a, int b, float w) {
  nodes[std::min(a, b)].adjacency[std::max(a, b)] = w;
}

// Rows are mostly short: insertion sort needs no buffer, which stable_sort would allocate.
template <typename Iterator, typename Less>
static void SortRowStably(Iterator first, Iterator last, Less less) {
  if (last - first > 32) {
    std::stable_sort(first, last, less);
    return;
  }
  for (Iterator i = first + 1; i < last; ++i) {
    auto entry = *i;
    Iterator j = i;
    for (; j != first && less(entry, *(j - 1)); --j) *j = *(j - 1);
    *j = entry;
  }
}

// Counting sort by the smaller endpoint keeps the input order within each vertex, so a stable
// sort of each row followed by keeping the last of equal keys gives the last weight.
void SimpleGraph::BuildEdges(std::deque<WeightedEdge>& edges) {
  const std::size_t n = nodes.size();
  std::vector<std::size_t> rowStart(n + 1, 0);
  for (const WeightedEdge& e : edges) ++rowStart[std::min(e.a, e.b) + 1];
  for (std::size_t v = 0; v < n; ++v) rowStart[v + 1] += rowStart[v];
  std::vector<std::pair<int, float>> rows(edges.size());
  std::vector<std::size_t> fill(rowStart.begin(), rowStart.end() - 1);
  for (const WeightedEdge& e : edges) rows[fill[std::min(e.a, e.b)]++] = {std::max(e.a, e.b), e.w};
  std::deque<WeightedEdge>().swap(edges);
  auto byKey = [](const std::pair<int, float>& x, const std::pair<int, float>& y) {
    return x.first < y.first;
  };
  for (std::size_t v = 0; v < n; ++v) {
    auto first = rows.begin() + rowStart[v], last = rows.begin() + rowStart[v + 1];
    if (first == last) continue;
    SortRowStably(first, last, byKey);
    auto lastOfKey = [last](auto it) { return it + 1 == last || (it + 1)->first != it->first; };
    std::size_t distinct = 0;
    for (auto it = first; it != last; ++it) distinct += lastOfKey(it);
    AdjacencyMap::sequence_type row;
    row.reserve(distinct);
    for (auto it = first; it != last; ++it) {
      if (lastOfKey(it)) row.push_back(*it);
    }
    nodes[v].adjacency.adopt_sequence(boost::container::ordered_unique_range, std::move(row));
  }
}

void SimpleGraph::TakeWeightsFrom(const SimpleGraph& whole) {
  parallel::For(static_cast<std::ptrdiff_t>(nodes.size()), [&](std::ptrdiff_t v) {
    const AdjacencyMap& wholeRow = whole.nodes[v].adjacency;
    for (auto& [w, weight] : nodes[v].adjacency) weight = wholeRow.find(w)->second;
  });
}

bool SimpleGraph::IsEdge(int a, int b) const {
  return nodes[std::min(a, b)].IsNeighbour(std::max(a, b));
}

std::uint64_t SimpleGraph::EdgeNum() const {
  std::uint64_t total = 0;
  for (const SimpleGraphNode& node : nodes) total += node.adjacency.size();
  return total;
}

// Breadth-first search over a symmetric copy of the edges in compressed rows, so the count
// costs time linear in vertices plus edges.
int SimpleGraph::CountComponents() const {
  const std::size_t n = nodes.size();
  std::vector<std::size_t> rowStart(n + 1, 0);
  for (std::size_t v = 0; v < n; ++v) {
    for (const auto& entry : nodes[v].adjacency) {
      ++rowStart[v + 1];
      ++rowStart[entry.first + 1];
    }
  }
  for (std::size_t v = 0; v < n; ++v) rowStart[v + 1] += rowStart[v];
  std::vector<int> neighbours(rowStart[n]);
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
          visited[u] = true;
          pending.push(u);
        }
      }
    }
  }
  return components;
}
