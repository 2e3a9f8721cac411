#ifndef CORVANE_COMPRESSED_ROWS_H
#define CORVANE_COMPRESSED_ROWS_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "Prefetch.h"
#include "Vocabulary.h"

// One edge in the order a file or a caller gives it.
struct WeightedEdge {
  int a;
  int b;
  float w;
};

// The rows of a graph in compressed form: row r is the entries [RowBegin(r), RowEnd(r)) of
// one array of column indices (vertices) and, when the rows carry values, of a parallel array
// of floats. Costs 8 bytes a row and 4 bytes an entry, 8 with values; the row starts are
// 64-bit, so the entry count is bounded by memory alone.
class CompressedRows {
 public:
  // No rows.
  CompressedRows() : rowStart_(1, 0) {}
  // `rowStart` has one more element than rows, starting at 0 and ending at columns.size();
  // `values` is empty or as long as `columns`.
  CompressedRows(std::vector<std::uint64_t> rowStart, std::vector<std::uint32_t> columns,
                 std::vector<float> values = {})
      : rowStart_(std::move(rowStart)), columns_(std::move(columns)), values_(std::move(values)) {}

  std::size_t RowCount() const { return rowStart_.size() - 1; }
  std::uint64_t EntryCount() const { return columns_.size(); }
  std::uint64_t RowBegin(std::size_t row) const { return rowStart_[row]; }
  std::uint64_t RowEnd(std::size_t row) const { return rowStart_[row + 1]; }
  std::uint64_t RowSize(std::size_t row) const { return RowEnd(row) - RowBegin(row); }
  VertexIndex Column(std::uint64_t entry) const {
    return static_cast<VertexIndex>(columns_[entry]);
  }
  float Value(std::uint64_t entry) const { return values_[entry]; }
  // The column and value arrays, entry by entry.
  const std::uint32_t* Columns() const { return columns_.data(); }
  // The column array to rewrite in place, for an owner that reads each entry once more.
  std::uint32_t* MutableColumns() { return columns_.data(); }
  const float* Values() const { return values_.data(); }
  bool HasValues() const { return !values_.empty(); }
  // Gives the entries `values`, one per entry in entry order, replacing any they had.
  void SetValues(std::vector<float> values) { values_ = std::move(values); }

  // The first entry of `column` in `row`, which must ascend, or RowEnd(row) when it has none:
  // by bisection, O(log of the row's size).
  std::uint64_t EntryOf(std::size_t row, VertexIndex column) const {
    std::uint64_t low = rowStart_[row], high = rowStart_[row + 1];
    while (low < high) {
      const std::uint64_t middle = low + (high - low) / 2;
      if (Column(middle) < column) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return low < rowStart_[row + 1] && Column(low) == column ? low : rowStart_[row + 1];
  }

  // Calls visit(column) for every entry of `row`, in row order.
  template <typename Visit>
  void ForEachColumn(std::size_t row, Visit&& visit) const {
    const std::uint32_t* columns = columns_.data();
    const std::uint64_t end = rowStart_[row + 1];
    for (std::uint64_t e = rowStart_[row]; e < end; ++e)
      visit(static_cast<VertexIndex>(columns[e]));
  }
  // Calls visit(column, value) for every entry of `row`, in row order; the rows carry values.
  template <typename Visit>
  void ForEachEntry(std::size_t row, Visit&& visit) const {
    const std::uint32_t* columns = columns_.data();
    const float* values = values_.data();
    const std::uint64_t end = rowStart_[row + 1];
    for (std::uint64_t e = rowStart_[row]; e < end; ++e) {
      visit(static_cast<VertexIndex>(columns[e]), values[e]);
    }
  }
  // Starts fetching `row` into the cache, for a visit soon after; with `columnsOnly`, not its
  // values.
  void PrefetchRow(std::size_t row, bool columnsOnly = false) const {
    const std::uint64_t begin = rowStart_[row], end = rowStart_[row + 1];
    for (std::uint64_t e = begin; e < end; e += 16) {
      Prefetch(columns_.data() + e);
      KeepLoop();
    }
    if (columnsOnly || values_.empty()) return;
    for (std::uint64_t e = begin; e < end; e += 16) {
      Prefetch(values_.data() + e);
      KeepLoop();
    }
  }
  // Starts fetching where `row` begins and ends, for a PrefetchRow soon after.
  void PrefetchRowBounds(std::size_t row) const { Prefetch(rowStart_.data() + row); }

 private:
  // GCC takes a finite loop that only prefetches for one without effect and drops it, hints and
  // all; an empty volatile statement in its body keeps it, at no cost.
  static void KeepLoop() {
#if defined(__GNUC__)
    asm volatile("");
#endif
  }

  std::vector<std::uint64_t> rowStart_;
  std::vector<std::uint32_t> columns_;
  std::vector<float> values_;
};

// The undirected graph of `edges` on vertices 0..vertexCount-1 with every edge in both end's
// rows, each row ascending by column: a pair given more than once takes the weight given last
// (the lists in turn, each in order), and a loop {v, v} is entered twice in row v, once for
// each end. The lists are consumed; the ends must be vertices. Built on every core, the same on
// every schedule; holds 16 bytes an entry beside the lists while it sorts the rows.
CompressedRows BothWaysFromEdges(std::vector<std::vector<WeightedEdge>>& lists, int vertexCount);

// The number of connected components of a graph whose rows list every edge at both ends:
// breadth-first, linear in rows plus entries.
int CountComponents(const CompressedRows& bothWays);

// The vertices of such a graph in breadth-first order, each component in turn from its least
// vertex: an order in which vertices near each other in the graph lie near each other, for
// searches that read the rows of a neighbourhood at a time. Linear, on one thread.
std::vector<VertexIndex> BreadthFirstOrder(const CompressedRows& bothWays);

// The rows with vertex k standing for vertex inputOf[k] of `rows` (a permutation of its
// vertices): row k is row inputOf[k] in its order, every column c made the k' with
// inputOf[k'] == c, its values alongside; so the rows no longer ascend. On every core.
CompressedRows Renumbered(const CompressedRows& rows, const std::vector<VertexIndex>& inputOf);

#endif
