#include "graph/SimpleGraph.h"

#include <algorithm>
#include <atomic>
#include <map>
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

namespace {

// A stretch of one list of edges, the unit of the parallel passes.
struct EdgeSpan {
  std::size_t list;
  std::size_t begin;
  std::size_t end;
};

template <typename EdgeList>
std::vector<EdgeSpan> SpansOf(const std::vector<EdgeList>& lists) {
  constexpr std::size_t kSpanEdges = std::size_t{1} << 16;
  std::vector<EdgeSpan> spans;
  for (std::size_t list = 0; list < lists.size(); ++list) {
    for (std::size_t begin = 0; begin < lists[list].size(); begin += kSpanEdges) {
      spans.push_back(EdgeSpan{list, begin, std::min(lists[list].size(), begin + kSpanEdges)});
    }
  }
  return spans;
}

template <typename EdgeList, typename Visit>
void ForEachEdgeInParallel(const std::vector<EdgeList>& lists, Visit&& visit) {
  const std::vector<EdgeSpan> spans = SpansOf(lists);
  parallel::ForEachPiece(static_cast<std::ptrdiff_t>(spans.size()), [&](std::ptrdiff_t k) {
    const EdgeSpan& span = spans[k];
    for (std::size_t i = span.begin; i < span.end; ++i) visit(lists[span.list][i]);
  });
}

using Entry = std::pair<int, float>;  // the larger endpoint and the weight

// The weight that adding the edges one by one leaves on each repeated pair: the last one in
// input order. Only rows with a repeated pair need it, which well-formed files do not have.
template <typename EdgeList>
void TakeLastWeights(const std::vector<EdgeList>& lists, const std::vector<char>& repeated,
                     std::vector<std::vector<Entry>>& rows) {
  std::vector<std::map<int, float>> last(rows.size());
  for (const EdgeList& list : lists) {
    for (const WeightedEdge& e : list) {
      const int v = std::min(e.a, e.b);
      if (repeated[v] != 0) last[v][std::max(e.a, e.b)] = e.w;
    }
  }
  for (std::size_t v = 0; v < rows.size(); ++v) {
    if (repeated[v] != 0) rows[v].assign(last[v].begin(), last[v].end());
  }
}

// The rows of the edges, each edge in the row of its smaller end, sorted by the other end.
// The rows are filled on every core in no fixed order, so a row with a repeated pair takes its
// weight from one more pass in input order.
template <typename EdgeList>
void BuildRows(std::vector<EdgeList>& lists, std::vector<SimpleGraphNode>& nodes) {
  const std::size_t n = nodes.size();
  std::vector<std::atomic<std::size_t>> fill(n + 1);
  ForEachEdgeInParallel(lists, [&](const WeightedEdge& e) {
    fill[std::min(e.a, e.b) + 1].fetch_add(1, std::memory_order_relaxed);
  });
  std::vector<std::size_t> rowStart(n + 1, 0);
  for (std::size_t v = 0; v < n; ++v) {
    rowStart[v + 1] = rowStart[v] + fill[v + 1].load(std::memory_order_relaxed);
    fill[v].store(rowStart[v], std::memory_order_relaxed);
  }
  std::vector<Entry> entries(rowStart[n]);
  ForEachEdgeInParallel(lists, [&](const WeightedEdge& e) {
    const std::size_t at = fill[std::min(e.a, e.b)].fetch_add(1, std::memory_order_relaxed);
    entries[at] = Entry{std::max(e.a, e.b), e.w};
  });
  std::vector<char> repeated(n, 0);  // one byte a row, which its own thread writes
  parallel::For(static_cast<std::ptrdiff_t>(n), [&](std::ptrdiff_t v) {
    auto first = entries.begin() + rowStart[v], last = entries.begin() + rowStart[v + 1];
    std::sort(first, last, [](const Entry& x, const Entry& y) { return x.first < y.first; });
    repeated[v] = std::adjacent_find(first, last, [](const Entry& x, const Entry& y) {
                    return x.first == y.first;
                  }) != last;
  });
  std::vector<std::vector<Entry>> repeatedRows(n);
  if (std::find(repeated.begin(), repeated.end(), 1) != repeated.end()) {
    TakeLastWeights(lists, repeated, repeatedRows);
  }
  for (EdgeList& list : lists) EdgeList().swap(list);
  parallel::For(static_cast<std::ptrdiff_t>(n), [&](std::ptrdiff_t v) {
    AdjacencyMap::sequence_type row;
    if (repeated[v] != 0) {
      row.assign(repeatedRows[v].begin(), repeatedRows[v].end());
    } else {
      row.assign(entries.begin() + rowStart[v], entries.begin() + rowStart[v + 1]);
    }
    nodes[v].adjacency.adopt_sequence(boost::container::ordered_unique_range, std::move(row));
  });
}

}  // namespace

void SimpleGraph::BuildEdges(std::deque<WeightedEdge>& edges) {
  std::vector<std::deque<WeightedEdge>> lists(1);
  lists[0].swap(edges);
  BuildRows(lists, nodes);
}

void SimpleGraph::BuildEdges(std::vector<std::vector<WeightedEdge>>& lists) {
  BuildRows(lists, nodes);
}

void SimpleGraph::TakeWeightsFrom(const SimpleGraph& whole) {
  parallel::For(static_cast<std::ptrdiff_t>(nodes.size()), [&](std::ptrdiff_t v) {
    const AdjacencyMap& wholeRow = whole.nodes[v].adjacency;
    for (auto& [w, weight] : nodes[v].adjacency) weight = wholeRow.find(w)->second;
  });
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
