#include "sampling/Colouring.h"

#include <algorithm>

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
void SetColourMappingAndExtractColouredGraph(const std::vector<LandmarkOrdinal>& colours,
                                             const SearchNetwork& network,
                                             const std::vector<VertexIndex>& inputOf,
                                             SimpleGraph& colouredGraph) {
  Progress::Stage stage("colouring");
  const int n = network.VertexCount();
  colouredGraph.InitNodes(n);
  auto input = [&](int k) { return inputOf.empty() ? k : inputOf[k]; };
  parallel::For(n, [&](std::ptrdiff_t k) {
    const VertexIndex vertex = input(static_cast<int>(k));
    SimpleGraphNode& node = colouredGraph.nodes[vertex];
    node.colour = colours[vertex];
    AdjacencyMap::sequence_type row;
    network.ForEachEdgeInto(static_cast<VertexIndex>(k), [&](VertexIndex tail, double) {
      const VertexIndex other = input(tail);
      if (other > vertex && colours[other] != node.colour) row.emplace_back(other, 0.0f);
    });
    std::sort(row.begin(), row.end());
    node.adjacency.adopt_sequence(boost::container::ordered_unique_range, std::move(row));
  });
}
