#include "sampling/SearchNetwork.h"

#include <limits>
#include <string>

#include "io/Failure.h"

SearchNetwork::SearchNetwork(const SimpleGraph& graph) : SearchNetwork(graph.BothWays(true)) {}

SearchNetwork::SearchNetwork(CompressedRows bothWays) : rows_(std::move(bothWays)) {
  if (rows_.EntryCount() > std::numeric_limits<std::uint32_t>::max()) {
    Fail("Graph too large for the graph-distance search: " + std::to_string(rows_.EntryCount()) +
         " directed edges");
  }
}
