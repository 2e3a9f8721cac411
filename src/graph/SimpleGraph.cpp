#include "graph/SimpleGraph.h"

#include <algorithm>

#include "LargeTables.h"
#include "Parallel.h"
#include "io/Progress.h"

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

// Rows are mostly short: insertion sort needs no buffer, which stable_sort would allocate.
template <typename Iterator, typename Less>
void SortRowStably(Iterator first, Iterator last, Less less) {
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

using Entry = std::pair<int, float>;  // the larger endpoint and the weight

// The row of a vertex from its entries in input order: sorted by the other end, a repeated
// pair keeping its last weight, as adding the edges one by one leaves it.
void AdoptRow(std::vector<Entry>::iterator first, std::vector<Entry>::iterator last,
              SimpleGraphNode& node) {
  if (first == last) return;
  SortRowStably(first, last, [](const Entry& x, const Entry& y) { return x.first < y.first; });
  auto lastOfKey = [last](auto it) { return it + 1 == last || (it + 1)->first != it->first; };
  std::size_t distinct = 0;
  for (auto it = first; it != last; ++it) distinct += lastOfKey(it);
  AdjacencyMap::sequence_type row;
  row.reserve(distinct);
  for (auto it = first; it != last; ++it) {
    if (lastOfKey(it)) row.push_back(*it);
  }
  node.adjacency.adopt_sequence(boost::container::ordered_unique_range, std::move(row));
}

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

// The rows of the edges, each edge in the row of its smaller end. The edges are first moved,
// span by span on every core, into blocks of consecutive vertices, each block's edges in input
// order; then each block's rows are built by its own thread, as one pass in input order would.
template <typename EdgeList>
void BuildRows(std::vector<EdgeList>& lists, std::vector<SimpleGraphNode>& nodes) {
  const std::size_t n = nodes.size();
  if (n == 0) return;
  const std::size_t blockVertices = (n + 1023) / 1024;
  const std::size_t blocks = (n + blockVertices - 1) / blockVertices;  // at most 1024
  auto blockOf = [&](const WeightedEdge& e) {
    return static_cast<std::size_t>(std::min(e.a, e.b)) / blockVertices;
  };
  const std::vector<EdgeSpan> spans = SpansOf(lists);
  // place[s * blocks + b]: where span s puts its first edge of block b.
  std::vector<std::size_t> place(spans.size() * blocks, 0);
  parallel::ForEachPiece(static_cast<std::ptrdiff_t>(spans.size()), [&](std::ptrdiff_t s) {
    const EdgeSpan& span = spans[s];
    for (std::size_t i = span.begin; i < span.end; ++i)
      ++place[s * blocks + blockOf(lists[span.list][i])];
  });
  std::vector<std::size_t> blockStart(blocks + 1, 0);
  for (std::size_t b = 0; b < blocks; ++b) {
    std::size_t at = blockStart[b];
    for (std::size_t s = 0; s < spans.size(); ++s) {
      const std::size_t count = place[s * blocks + b];
      place[s * blocks + b] = at;
      at += count;
    }
    blockStart[b + 1] = at;
  }
  std::vector<WeightedEdge> byBlock = large_tables::Make<WeightedEdge>(blockStart[blocks]);
  parallel::ForEachPiece(static_cast<std::ptrdiff_t>(spans.size()), [&](std::ptrdiff_t s) {
    const EdgeSpan& span = spans[s];
    for (std::size_t i = span.begin; i < span.end; ++i) {
      const WeightedEdge& e = lists[span.list][i];
      byBlock[place[s * blocks + blockOf(e)]++] = e;
    }
  });
  for (EdgeList& list : lists) EdgeList().swap(list);
  parallel::ForEachPiece(static_cast<std::ptrdiff_t>(blocks), [&](std::ptrdiff_t b) {
    const std::size_t first = static_cast<std::size_t>(b) * blockVertices;
    const std::size_t last = std::min(n, first + blockVertices);
    std::vector<std::size_t> rowStart(last - first + 1, 0);
    for (std::size_t i = blockStart[b]; i < blockStart[b + 1]; ++i) {
      ++rowStart[std::min(byBlock[i].a, byBlock[i].b) - first + 1];
    }
    for (std::size_t v = 0; v + first < last; ++v) rowStart[v + 1] += rowStart[v];
    std::vector<Entry> entries(blockStart[b + 1] - blockStart[b]);
    std::vector<std::size_t> fill(rowStart.begin(), rowStart.end() - 1);
    for (std::size_t i = blockStart[b]; i < blockStart[b + 1]; ++i) {
      const WeightedEdge& e = byBlock[i];
      entries[fill[std::min(e.a, e.b) - first]++] = Entry{std::max(e.a, e.b), e.w};
    }
    for (std::size_t v = first; v < last; ++v) {
      AdoptRow(entries.begin() + rowStart[v - first], entries.begin() + rowStart[v - first + 1],
               nodes[v]);
    }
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

bool SimpleGraph::IsEdge(int a, int b) const {
  return nodes[std::min(a, b)].IsNeighbour(std::max(a, b));
}

std::uint64_t SimpleGraph::EdgeNum() const {
  std::uint64_t total = 0;
  for (const SimpleGraphNode& node : nodes) total += node.adjacency.size();
  return total;
}

int SimpleGraph::CountComponents() const {
  return ::CountComponents(BothWays(false));
}

// Taking the vertices in ascending order, an edge {j, u} stored at j is entered into u's row
// and into j's; both receive their columns in ascending order, since every smaller column of
// a row was visited first. One pass in memory order, no sort.
CompressedRows SimpleGraph::BothWays(bool withWeights) const {
  const std::size_t n = nodes.size();
  std::vector<std::uint64_t> rowStart = large_tables::Make<std::uint64_t>(n + 1, 0);
  for (std::size_t j = 0; j < n; ++j) {
    Progress::CheckpointEvery(j);
    for (const auto& entry : nodes[j].adjacency) {
      ++rowStart[j + 1];
      ++rowStart[entry.first + 1];
    }
  }
  for (std::size_t x = 0; x < n; ++x) rowStart[x + 1] += rowStart[x];
  std::vector<std::uint32_t> columns = large_tables::Make<std::uint32_t>(rowStart[n]);
  std::vector<float> weights;
  if (withWeights) weights = large_tables::Make<float>(rowStart[n]);
  std::vector<std::uint64_t> next(rowStart.begin(), rowStart.end() - 1);
  for (std::size_t j = 0; j < n; ++j) {
    Progress::CheckpointEvery(j);
    for (const auto& [u, weight] : nodes[j].adjacency) {
      const std::uint64_t intoU = next[u]++, intoJ = next[j]++;
      columns[intoU] = static_cast<std::uint32_t>(j);
      columns[intoJ] = static_cast<std::uint32_t>(u);
      if (!withWeights) continue;
      weights[intoU] = weight;
      weights[intoJ] = weight;
    }
  }
  return CompressedRows(std::move(rowStart), std::move(columns), std::move(weights));
}

// Row v holds the edges at v; those to v or above are the ones v stores, a loop's two entries
// being one edge.
void SimpleGraph::AssignBothWays(const CompressedRows& bothWays) {
  InitNodes(static_cast<int>(bothWays.RowCount()));
  parallel::For(static_cast<std::ptrdiff_t>(nodes.size()), [&](std::ptrdiff_t v) {
    AdjacencyMap::sequence_type row;
    for (std::uint64_t e = bothWays.RowBegin(v); e < bothWays.RowEnd(v); ++e) {
      const VertexIndex u = bothWays.Column(e);
      if (u < v || (!row.empty() && row.back().first == u)) continue;
      row.emplace_back(u, bothWays.Value(e));
    }
    nodes[v].adjacency.adopt_sequence(boost::container::ordered_unique_range, std::move(row));
  });
}
