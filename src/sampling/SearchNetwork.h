#ifndef CORVANE_SEARCH_NETWORK_H
#define CORVANE_SEARCH_NETWORK_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "Prefetch.h"
#include "Vocabulary.h"
#include "graph/SimpleGraph.h"

// The graph of the graph-distance search in compressed rows: every stored edge of the graph
// runs both ways, and the row of a vertex lists the tails of the edges entering it, in
// ascending order of tail, with their lengths. About 8 bytes a directed edge; a graph with
// more than 2^32 directed edges is refused.
class SearchNetwork {
 public:
  explicit SearchNetwork(const SimpleGraph& graph);
  // Rows already made: row x is [rowStart[x], rowStart[x + 1]) of `tails` and `lengths`.
  SearchNetwork(std::vector<std::size_t> rowStart, std::vector<std::uint32_t> tails,
                std::vector<float> lengths)
      : rowStart_(std::move(rowStart)), tails_(std::move(tails)), lengths_(std::move(lengths)) {}

  int VertexCount() const { return static_cast<int>(rowStart_.size()) - 1; }
  std::size_t EdgeCount() const { return tails_.size(); }
  // Starts fetching the row of `head` into the cache, for a ForEachEdgeInto soon after.
  void PrefetchRow(VertexIndex head) const {
    const std::size_t end = rowStart_[head + 1];
    for (std::size_t e = rowStart_[head]; e < end; e += 16) {
      Prefetch(tails_.data() + e);
      Prefetch(lengths_.data() + e);
    }
  }
  // Calls visit(tail, length) for every edge entering `head`, in row order.
  template <typename Visit>
  void ForEachEdgeInto(VertexIndex head, Visit&& visit) const {
    const std::uint32_t* tails = tails_.data();
    const float* lengths = lengths_.data();
    const std::size_t end = rowStart_[head + 1];
    for (std::size_t e = rowStart_[head]; e < end; ++e) {
      visit(static_cast<VertexIndex>(tails[e]), static_cast<double>(lengths[e]));
    }
  }

 private:
  std::vector<std::size_t> rowStart_;
  std::vector<std::uint32_t> tails_;
  std::vector<float> lengths_;
};

#endif
