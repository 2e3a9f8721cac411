#ifndef CORVANE_SEARCH_NETWORK_H
#define CORVANE_SEARCH_NETWORK_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Vocabulary.h"
#include "graph/CompressedRows.h"
#include "graph/SimpleGraph.h"

// The graph of the graph-distance search: compressed rows in which every edge of the graph
// runs both ways, the row of a vertex listing the tails of the edges entering it with their
// lengths. About 8 bytes a directed edge; a graph with more than 2^32 directed edges is
// refused.
class SearchNetwork {
 public:
  // The stored edges of `graph` both ways, each row in ascending order of tail.
  explicit SearchNetwork(const SimpleGraph& graph);
  // Rows already made, with their lengths as values.
  explicit SearchNetwork(CompressedRows bothWays);
  // Rows already made: row x is [rowStart[x], rowStart[x + 1]) of `tails` and `lengths`.
  SearchNetwork(std::vector<std::uint64_t> rowStart, std::vector<std::uint32_t> tails,
                std::vector<float> lengths)
      : SearchNetwork(CompressedRows(std::move(rowStart), std::move(tails), std::move(lengths))) {}

  int VertexCount() const { return static_cast<int>(rows_.RowCount()); }
  std::size_t EdgeCount() const { return rows_.EntryCount(); }
  const CompressedRows& Rows() const { return rows_; }
  // Starts fetching the row of `head` into the cache, for a ForEachEdgeInto soon after.
  void PrefetchRow(VertexIndex head) const { rows_.PrefetchRow(head); }
  // Calls visit(tail, length) for every edge entering `head`, in row order.
  template <typename Visit>
  void ForEachEdgeInto(VertexIndex head, Visit&& visit) const {
    rows_.ForEachEntry(
        head, [&](VertexIndex tail, float length) { visit(tail, static_cast<double>(length)); });
  }

 private:
  CompressedRows rows_;
};

#endif
