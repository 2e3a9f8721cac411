// The adjacency-list reader on arbitrary file contents.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "graph/SimpleGraph.h"

// libFuzzer calls this once before the first input, which the scratch directory and the captured
// streams rely on.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  return 0;
}

// Inputs announcing more vertices than this are skipped before the reader allocates them; 4096
// itself still runs.
static constexpr int kMostVertices = 4096;

// Each edge comes from the line of its smaller end and carries weight 0.
static void CheckGraph(const SimpleGraph& graph) {
  const int n = static_cast<int>(graph.nodes.size());
  for (int v = 0; v < n; ++v) {
    fuzz::Require(graph.nodes[v].id == v, "vertex id");
    for (const auto& [other, weight] : graph.nodes[v].adjacency) {
      // The strict comparison with v also rules out an edge from a vertex to itself.
      fuzz::Require(other > v && other < n && weight == 0.0f, "edge above its smaller end");
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Returning -1 tells libFuzzer to keep the input out of its corpus.
  if (fuzz::AnnouncedCount(text, false, 0) > kMostVertices) return -1;
  fuzz::ReadsAlikeInEverySpelling(
      text, "adjacency.txt", {"Invalid vertex line at line ", "Invalid header at line "},
      [](const std::string& path) {
        // A new graph per call, since one input can be read three times.
        SimpleGraph graph;
        graph.ReadFromFile(path.c_str());
        CheckGraph(graph);
        return std::to_string(graph.nodes.size()) + ":" + std::to_string(graph.EdgeNum());
      });
  return 0;
}
