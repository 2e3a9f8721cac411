#include "sampling/Colouring.h"

#include <algorithm>

#include "io/Progress.h"

void SetColorMappingAndExtractColoredGraph(const std::vector<LandmarkOrdinal>& colours,
                                           const SimpleGraph& graph, SimpleGraph& colouredGraph) {
  Progress::Stage stage("colouring");
  const int n = static_cast<int>(graph.nodes.size());
  colouredGraph.InitNodes(n);
  for (int i = 0; i < n; ++i) {
    SimpleGraphNode& node = colouredGraph.nodes[i];
    node.color = colours[i];
    const AdjacencyMap& neighbours = graph.nodes[i].adjacency;
    auto differs = [&](const std::pair<int, float>& entry) {
      return colours[entry.first] != colours[i];
    };
    node.adjacency.reserve(
        static_cast<std::size_t>(std::count_if(neighbours.begin(), neighbours.end(), differs)));
    for (const auto& entry : neighbours) {
      if (differs(entry)) node.adjacency.emplace_hint(node.adjacency.end(), entry.first, 0.0f);
    }
  }
}
