#include "sampling/SearchNetwork.h"

#include <limits>
#include <string>

#include "LargeTables.h"
#include "io/Failure.h"
#include "io/Progress.h"

namespace {

// Entry x + 1 counts the edges entering x: one per stored edge at either end.
std::vector<std::size_t> RowStarts(const SimpleGraph& graph) {
  const std::size_t n = graph.nodes.size();
  std::vector<std::size_t> rowStart = large_tables::Make<std::size_t>(n + 1, 0);
  for (std::size_t j = 0; j < n; ++j) {
    Progress::CheckpointEvery(j);
    for (const auto& entry : graph.nodes[j].adjacency) {
      ++rowStart[j + 1];
      ++rowStart[entry.first + 1];
    }
  }
  for (std::size_t x = 0; x < n; ++x) rowStart[x + 1] += rowStart[x];
  if (rowStart.back() > std::numeric_limits<std::uint32_t>::max()) {
    Fail("Graph too large for the graph-distance search: " + std::to_string(rowStart.back()) +
         " directed edges");
  }
  return rowStart;
}

}  // namespace

// Taking the vertices in ascending order, an edge {j, u} stored at j is entered into u's row
// and into j's; both receive their tails in ascending order, since every smaller tail of a
// row was visited first. One pass in memory order, no sort.
SearchNetwork::SearchNetwork(const SimpleGraph& graph) : rowStart_(RowStarts(graph)) {
  tails_ = large_tables::Make<std::uint32_t>(rowStart_.back());
  lengths_ = large_tables::Make<float>(rowStart_.back());
  std::vector<std::size_t> next(rowStart_.begin(), rowStart_.end() - 1);
  for (std::size_t j = 0; j < graph.nodes.size(); ++j) {
    Progress::CheckpointEvery(j);
    for (const auto& [u, weight] : graph.nodes[j].adjacency) {
      std::size_t intoU = next[u]++;
      tails_[intoU] = static_cast<std::uint32_t>(j);
      lengths_[intoU] = weight;
      std::size_t intoJ = next[j]++;
      tails_[intoJ] = static_cast<std::uint32_t>(u);
      lengths_[intoJ] = weight;
    }
  }
}
