#include "graph/CompressedRows.h"

#include <omp.h>

#include <algorithm>
#include <atomic>

#include "LargeTables.h"
#include "Parallel.h"

namespace {

// Rows are counted and filled from several threads at once, with atomic increments; on one
// thread, which visits the edges in order either way, plain ones cost a fraction of theirs.
template <bool kShared>
void CountOne(std::uint64_t& count) {
  if constexpr (kShared) {
#pragma omp atomic
    ++count;
  } else {
    ++count;
  }
}

// Takes the next free place of a row.
template <bool kShared>
std::uint64_t TakePlace(std::uint64_t& next) {
  std::uint64_t taken;
  if constexpr (kShared) {
#pragma omp atomic capture
    taken = next++;
  } else {
    taken = next++;
  }
  return taken;
}

bool OnSeveralThreads() {
  return omp_get_max_threads() > 1;
}

// The rows as the threads fill them, in any order within a row; with serials, each entry
// keeps the place of its edge among all the edges given, which tells which of a repeated pair
// came last.
struct UnorderedRows {
  std::vector<std::uint64_t> rowStart;
  std::vector<std::uint32_t> columns;
  std::vector<float> values;
  std::vector<std::uint64_t> serials;
};

std::vector<std::uint64_t> SerialsBefore(const std::vector<std::vector<WeightedEdge>>& lists) {
  std::vector<std::uint64_t> before(lists.size() + 1, 0);
  for (std::size_t k = 0; k < lists.size(); ++k) before[k + 1] = before[k] + lists[k].size();
  return before;
}

template <bool kShared>
void CountRows(const std::vector<std::vector<WeightedEdge>>& lists,
               std::vector<std::uint64_t>& rowStart) {
  parallel::ForEachPiece(static_cast<std::ptrdiff_t>(lists.size()), [&](std::ptrdiff_t k) {
    for (const WeightedEdge& e : lists[k]) {
      CountOne<kShared>(rowStart[e.a + 1]);
      CountOne<kShared>(rowStart[e.b + 1]);
    }
  });
}

std::vector<std::uint64_t> RowStarts(const std::vector<std::vector<WeightedEdge>>& lists,
                                     std::size_t n) {
  std::vector<std::uint64_t> rowStart = large_tables::Make<std::uint64_t>(n + 1, 0);
  if (OnSeveralThreads()) {
    CountRows<true>(lists, rowStart);
  } else {
    CountRows<false>(lists, rowStart);
  }
  parallel::PrefixSums(rowStart);
  return rowStart;
}

template <bool kShared>
void FillEntries(const std::vector<std::vector<WeightedEdge>>& lists, bool withSerials,
                 std::vector<std::uint64_t>& next, UnorderedRows& rows) {
  const std::vector<std::uint64_t> serialsBefore = SerialsBefore(lists);
  parallel::ForEachPiece(static_cast<std::ptrdiff_t>(lists.size()), [&](std::ptrdiff_t k) {
    std::uint64_t serial = serialsBefore[k];
    for (const WeightedEdge& e : lists[k]) {
      const std::uint64_t intoA = TakePlace<kShared>(next[e.a]);
      const std::uint64_t intoB = TakePlace<kShared>(next[e.b]);
      rows.columns[intoA] = static_cast<std::uint32_t>(e.b);
      rows.values[intoA] = e.w;
      rows.columns[intoB] = static_cast<std::uint32_t>(e.a);
      rows.values[intoB] = e.w;
      if (withSerials) {
        rows.serials[intoA] = serial;
        rows.serials[intoB] = serial;
      }
      ++serial;
    }
  });
}

UnorderedRows FillRows(const std::vector<std::vector<WeightedEdge>>& lists,
                       std::vector<std::uint64_t> rowStart, bool withSerials) {
  UnorderedRows rows;
  rows.rowStart = std::move(rowStart);
  const std::size_t n = rows.rowStart.size() - 1;
  const std::uint64_t entries = rows.rowStart[n];
  rows.columns = large_tables::Make<std::uint32_t>(entries);
  rows.values = large_tables::Make<float>(entries);
  if (withSerials) rows.serials = large_tables::Make<std::uint64_t>(entries);
  std::vector<std::uint64_t> next = large_tables::Make<std::uint64_t>(n);
  parallel::For(static_cast<std::ptrdiff_t>(n),
                [&](std::ptrdiff_t v) { next[v] = rows.rowStart[v]; });
  if (OnSeveralThreads()) {
    FillEntries<true>(lists, withSerials, next, rows);
  } else {
    FillEntries<false>(lists, withSerials, next, rows);
  }
  return rows;
}

struct Entry {
  std::uint32_t column;
  float value;
  std::uint64_t serial;
};

// Whether row v, sorted by column, holds a pair more than once: a column twice, or three
// times for the loop {v, v}, which each edge enters twice.
bool HoldsRepeatedPair(const std::vector<Entry>& row, std::size_t v) {
  for (std::size_t i = 0; i + 1 < row.size(); ++i) {
    if (row[i].column != row[i + 1].column) continue;
    if (row[i].column != v || (i + 2 < row.size() && row[i + 2].column == v)) return true;
    ++i;
  }
  return false;
}

bool ColumnsAscendStrictly(const UnorderedRows& rows, std::uint64_t begin, std::uint64_t end) {
  for (std::uint64_t e = begin; e + 1 < end; ++e) {
    if (rows.columns[e] >= rows.columns[e + 1]) return false;
  }
  return true;
}

// Sorts row v by column and value, written back in place; false when it holds a repeated pair,
// which the order of the edges must settle. A row whose columns already ascend, as one thread
// leaves every row of a file listing its edges in order, is left as it is.
bool OrderRowOfDistinctPairs(UnorderedRows& rows, std::size_t v, std::vector<Entry>& scratch) {
  const std::uint64_t begin = rows.rowStart[v], end = rows.rowStart[v + 1];
  if (ColumnsAscendStrictly(rows, begin, end)) return true;
  scratch.clear();
  for (std::uint64_t e = begin; e < end; ++e) {
    scratch.push_back(Entry{rows.columns[e], rows.values[e], 0});
  }
  std::sort(scratch.begin(), scratch.end(), [](const Entry& x, const Entry& y) {
    return x.column != y.column ? x.column < y.column : x.value < y.value;
  });
  if (HoldsRepeatedPair(scratch, v)) return false;
  for (std::size_t i = 0; i < scratch.size(); ++i) {
    rows.columns[begin + i] = scratch[i].column;
    rows.values[begin + i] = scratch[i].value;
  }
  return true;
}

// Sorts row v by column and then by place among the edges, and keeps, of each column, the
// entry given last, twice for the loop {v, v}, written from the row's start. Returns the
// entries kept.
std::uint64_t OrderRow(UnorderedRows& rows, std::size_t v, std::vector<Entry>& scratch) {
  const std::uint64_t begin = rows.rowStart[v], end = rows.rowStart[v + 1];
  scratch.clear();
  for (std::uint64_t e = begin; e < end; ++e) {
    scratch.push_back(Entry{rows.columns[e], rows.values[e], rows.serials[e]});
  }
  std::sort(scratch.begin(), scratch.end(), [](const Entry& x, const Entry& y) {
    return x.column != y.column ? x.column < y.column : x.serial < y.serial;
  });
  std::uint64_t kept = begin;
  for (std::size_t i = 0; i < scratch.size(); ++i) {
    const Entry& entry = scratch[i];
    if (i + 1 < scratch.size() && scratch[i + 1].column == entry.column) continue;
    const int copies = entry.column == v ? 2 : 1;
    for (int c = 0; c < copies; ++c) {
      rows.columns[kept] = entry.column;
      rows.values[kept] = entry.value;
      ++kept;
    }
  }
  return kept - begin;
}

// The rows of `kept` entries each, moved together when repeated pairs left gaps.
CompressedRows Compacted(UnorderedRows& rows, const std::vector<std::uint64_t>& kept) {
  const std::size_t n = kept.size();
  std::vector<std::uint64_t> rowStart = large_tables::Make<std::uint64_t>(n + 1, 0);
  for (std::size_t v = 0; v < n; ++v) rowStart[v + 1] = rowStart[v] + kept[v];
  if (rowStart[n] == rows.columns.size()) {
    return CompressedRows(std::move(rowStart), std::move(rows.columns), std::move(rows.values));
  }
  std::vector<std::uint32_t> columns = large_tables::Make<std::uint32_t>(rowStart[n]);
  std::vector<float> values = large_tables::Make<float>(rowStart[n]);
  parallel::For(static_cast<std::ptrdiff_t>(n), [&](std::ptrdiff_t v) {
    const auto from = static_cast<std::ptrdiff_t>(rows.rowStart[v]);
    const auto to = static_cast<std::ptrdiff_t>(rowStart[v]);
    const auto size = static_cast<std::ptrdiff_t>(kept[v]);
    std::copy_n(rows.columns.begin() + from, size, columns.begin() + to);
    std::copy_n(rows.values.begin() + from, size, values.begin() + to);
  });
  return CompressedRows(std::move(rowStart), std::move(columns), std::move(values));
}

}  // namespace

namespace {

// Every row sorted; false when some row holds a repeated pair.
bool OrderRowsOfDistinctPairs(UnorderedRows& rows) {
  const std::size_t n = rows.rowStart.size() - 1;
  std::atomic<bool> distinct{true};
  parallel::ForChunks(
      static_cast<std::ptrdiff_t>(n), 4096, [&](std::ptrdiff_t first, std::ptrdiff_t last) {
        std::vector<Entry> scratch;
        for (std::ptrdiff_t v = first; v < last; ++v) {
          if (!OrderRowOfDistinctPairs(rows, static_cast<std::size_t>(v), scratch)) {
            distinct.store(false, std::memory_order_relaxed);
          }
        }
      });
  return distinct.load();
}

// The rows of a repeated pair keep its last weight, which the serials tell.
CompressedRows OrderRowsOfRepeatedPairs(const std::vector<std::vector<WeightedEdge>>& lists,
                                        std::vector<std::uint64_t> rowStart) {
  UnorderedRows rows = FillRows(lists, std::move(rowStart), true);
  const std::size_t n = rows.rowStart.size() - 1;
  std::vector<std::uint64_t> kept = large_tables::Make<std::uint64_t>(n);
  parallel::ForChunks(static_cast<std::ptrdiff_t>(n), 4096,
                      [&](std::ptrdiff_t first, std::ptrdiff_t last) {
                        std::vector<Entry> scratch;
                        for (std::ptrdiff_t v = first; v < last; ++v) {
                          kept[v] = OrderRow(rows, static_cast<std::size_t>(v), scratch);
                        }
                      });
  std::vector<std::uint64_t>().swap(rows.serials);
  return Compacted(rows, kept);
}

}  // namespace

// The threads place the entries in any order. A file rarely repeats a pair: the rows are
// first sorted by column and value, which makes them the same on every schedule; only when
// some row holds a repeated pair are they made again with each entry's place among the edges,
// whose sort makes every row what one pass over the edges in order would make.
CompressedRows BothWaysFromEdges(std::vector<std::vector<WeightedEdge>>& lists, int vertexCount) {
  const std::size_t n = static_cast<std::size_t>(std::max(vertexCount, 0));
  std::vector<std::uint64_t> rowStart = RowStarts(lists, n);
  UnorderedRows rows = FillRows(lists, rowStart, false);
  if (OrderRowsOfDistinctPairs(rows)) {
    for (std::vector<WeightedEdge>& list : lists) std::vector<WeightedEdge>().swap(list);
    return CompressedRows(std::move(rows.rowStart), std::move(rows.columns),
                          std::move(rows.values));
  }
  rows = UnorderedRows();
  CompressedRows bothWays = OrderRowsOfRepeatedPairs(lists, std::move(rowStart));
  for (std::vector<WeightedEdge>& list : lists) std::vector<WeightedEdge>().swap(list);
  return bothWays;
}

namespace {

constexpr std::size_t kRowsAhead = 8;

// The order itself is the queue of the search.
std::vector<VertexIndex> BreadthFirst(const CompressedRows& bothWays, int& components) {
  const std::size_t n = bothWays.RowCount();
  std::vector<VertexIndex> order = large_tables::Make<VertexIndex>(n);
  std::vector<bool> reached(n, false);
  std::size_t queued = 0;
  components = 0;
  for (std::size_t start = 0; start < n; ++start) {
    if (reached[start]) continue;
    ++components;
    reached[start] = true;
    std::size_t next = queued;
    order[queued++] = static_cast<VertexIndex>(start);
    for (; next < queued; ++next) {
      // The queue names the rows read next: fetching them ahead hides the misses of a graph
      // whose numbering is scattered.
      if (next + 2 * kRowsAhead < queued) bothWays.PrefetchRowBounds(order[next + 2 * kRowsAhead]);
      if (next + kRowsAhead < queued) bothWays.PrefetchRow(order[next + kRowsAhead], true);
      bothWays.ForEachColumn(order[next], [&](VertexIndex u) {
        if (reached[u]) return;
        reached[u] = true;
        order[queued++] = u;
      });
    }
  }
  return order;
}

}  // namespace

int CountComponents(const CompressedRows& bothWays) {
  int components = 0;
  BreadthFirst(bothWays, components);
  return components;
}

std::vector<VertexIndex> BreadthFirstOrder(const CompressedRows& bothWays) {
  int components = 0;
  return BreadthFirst(bothWays, components);
}

CompressedRows Renumbered(const CompressedRows& rows, const std::vector<VertexIndex>& inputOf) {
  const std::size_t n = inputOf.size();
  std::vector<std::uint32_t> slotOf = large_tables::Make<std::uint32_t>(n);
  parallel::For(static_cast<std::ptrdiff_t>(n),
                [&](std::ptrdiff_t k) { slotOf[inputOf[k]] = static_cast<std::uint32_t>(k); });
  std::vector<std::uint64_t> rowStart = large_tables::Make<std::uint64_t>(n + 1, 0);
  for (std::size_t k = 0; k < n; ++k) rowStart[k + 1] = rowStart[k] + rows.RowSize(inputOf[k]);
  std::vector<std::uint32_t> columns = large_tables::Make<std::uint32_t>(rowStart[n]);
  std::vector<float> values = large_tables::Make<float>(rowStart[n]);
  parallel::For(static_cast<std::ptrdiff_t>(n), [&](std::ptrdiff_t k) {
    std::uint64_t into = rowStart[k];
    rows.ForEachEntry(inputOf[k], [&](VertexIndex c, float value) {
      columns[into] = slotOf[c];
      values[into] = value;
      ++into;
    });
  });
  return CompressedRows(std::move(rowStart), std::move(columns), std::move(values));
}
