#include "sampling/Colouring.h"

#include <algorithm>

#include "LargeTables.h"
#include "Parallel.h"
#include "io/Progress.h"

// Each vertex's row is written by one thread.
void SetColourMappingAndExtractColouredGraph(const std::vector<LandmarkOrdinal>& colours,
                                             const SimpleGraph& graph, SimpleGraph& colouredGraph) {
  Progress::Stage stage("colouring");
  const int n = static_cast<int>(graph.nodes.size());
  colouredGraph.InitNodes(n);
  parallel::For(n, [&](std::ptrdiff_t i) {
    SimpleGraphNode& node = colouredGraph.nodes[i];
    node.colour = colours[i];
    const AdjacencyMap& neighbours = graph.nodes[i].adjacency;
    auto differs = [&](const std::pair<int, float>& entry) {
      return colours[entry.first] != colours[i];
    };
    node.adjacency.reserve(
        static_cast<std::size_t>(std::count_if(neighbours.begin(), neighbours.end(), differs)));
    for (const auto& entry : neighbours) {
      if (differs(entry)) node.adjacency.emplace_hint(node.adjacency.end(), entry.first, 0.0f);
    }
  });
}

// A graph's edge {a, b} stored at a is the tail b in the row of a and the tail a in the row of
// b; the coloured graph keeps it at the smaller end, so each row contributes its larger tails.
// Two passes over the network, one counting each coloured row and one filling it in place.
void SetColourMappingAndExtractColouredGraph(const std::vector<LandmarkOrdinal>& colours,
                                             const SearchNetwork& network,
                                             const std::vector<VertexIndex>& inputOf,
                                             ColouredGraph& colouredGraph) {
  Progress::Stage stage("colouring");
  const int n = network.VertexCount();
  auto input = [&](int k) { return inputOf.empty() ? k : inputOf[k]; };
  const auto forEachKept = [&](std::ptrdiff_t k, auto&& visit) {
    const VertexIndex vertex = input(static_cast<int>(k));
    network.ForEachTailInto(static_cast<VertexIndex>(k), [&](VertexIndex tail) {
      const VertexIndex other = input(tail);
      if (other > vertex && colours[other] != colours[vertex]) visit(other);
    });
  };
  std::vector<std::uint64_t> rowStart = large_tables::Make<std::uint64_t>(n + 1, 0);
  parallel::For(n, [&](std::ptrdiff_t k) {
    std::uint64_t count = 0;
    forEachKept(k, [&](VertexIndex) { ++count; });
    rowStart[input(static_cast<int>(k)) + 1] = count;
  });
  parallel::PrefixSums(rowStart);
  std::vector<std::uint32_t> columns = large_tables::Make<std::uint32_t>(rowStart.back());
  parallel::For(n, [&](std::ptrdiff_t k) {
    const VertexIndex vertex = input(static_cast<int>(k));
    std::uint64_t place = rowStart[vertex];
    forEachKept(k,
                [&](VertexIndex other) { columns[place++] = static_cast<std::uint32_t>(other); });
    std::sort(columns.begin() + rowStart[vertex], columns.begin() + rowStart[vertex + 1]);
  });
  colouredGraph.rowsAbove = CompressedRows(std::move(rowStart), std::move(columns));
  colouredGraph.colours = colours;
}
