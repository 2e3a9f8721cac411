// The weighted-graph reader with its coordinate table on arbitrary file contents.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "graph/SimpleGraph.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  return 0;
}

static constexpr int kMostVertices = 4096;

// Every edge is stored once, at its smaller end, between vertices of the graph; the table is
// empty or holds one row of one common length per vertex.
static void CheckGraphAndTable(const SimpleGraph& graph, const CoordinateTable& table) {
  const int n = static_cast<int>(graph.nodes.size());
  for (int v = 0; v < n; ++v) {
    fuzz::Require(graph.nodes[v].id == v, "vertex id");
    for (const auto& entry : graph.nodes[v].adjacency) {
      fuzz::Require(entry.first >= v && entry.first < n, "edge stored at its smaller end");
    }
  }
  if (table.empty()) return;
  fuzz::Require(table.size() == graph.nodes.size(), "one coordinate row per vertex");
  for (const std::vector<float>& row : table) {
    fuzz::Require(!row.empty() && row.size() == table.front().size(), "row length");
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (fuzz::AnnouncedCount(text, true, 1) > kMostVertices) return -1;
  const std::string path = fuzz::WriteInput("graph.txt", data, size);
  SimpleGraph graph;
  CoordinateTable table;
  if (fuzz::CompletesOrRefuses(fuzz::kWeightedGraphRefusals,
                               [&] { graph.ReadWeightedGraph(path.c_str(), table); })) {
    CheckGraphAndTable(graph, table);
  }
  return 0;
}
