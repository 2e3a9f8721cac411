// The weighted-graph reader with its coordinate table on arbitrary file contents.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "graph/SimpleGraph.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  return 0;
}

static constexpr int kMostVertices = 4096;

// Every edge is stored once, at its smaller end, between vertices of the graph, with a finite
// weight of at least 0; the table is empty or holds one row of one common length per vertex,
// of finite coordinates.
static void CheckGraphAndTable(const SimpleGraph& graph, const CoordinateTable& table) {
  const int n = static_cast<int>(graph.nodes.size());
  for (int v = 0; v < n; ++v) {
    fuzz::Require(graph.nodes[v].id == v, "vertex id");
    for (const auto& entry : graph.nodes[v].adjacency) {
      fuzz::Require(entry.first >= v && entry.first < n, "edge stored at its smaller end");
      fuzz::Require(std::isfinite(entry.second) && entry.second >= 0, "weight of at least 0");
    }
  }
  if (table.empty()) return;
  fuzz::Require(table.size() == graph.nodes.size(), "one coordinate row per vertex");
  for (const std::vector<float>& row : table) {
    fuzz::Require(!row.empty() && row.size() == table.front().size(), "row length");
    for (float value : row) fuzz::Require(std::isfinite(value), "finite coordinate");
  }
}

static std::string Describe(const SimpleGraph& graph, const CoordinateTable& table) {
  std::string description = std::to_string(graph.nodes.size()) + ":";
  for (std::size_t v = 0; v < graph.nodes.size(); ++v) {
    for (const auto& [other, weight] : graph.nodes[v].adjacency) {
      description +=
          " " + std::to_string(v) + "-" + std::to_string(other) + "/" + fuzz::Exactly(weight);
    }
  }
  for (const std::vector<float>& row : table) {
    description += ";";
    for (float value : row) description += " " + fuzz::Exactly(value);
  }
  return description;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (fuzz::AnnouncedCount(text, true, 1) > kMostVertices) return -1;
  fuzz::ReadsAlikeInEverySpelling(text, "graph.txt", fuzz::kWeightedGraphRefusals,
                                  [](const std::string& path) {
                                    SimpleGraph graph;
                                    CoordinateTable table;
                                    graph.ReadWeightedGraph(path.c_str(), table);
                                    CheckGraphAndTable(graph, table);
                                    return Describe(graph, table);
                                  });
  return 0;
}
