// The colour-mapping reader: the first byte gives the vertex count of the graph it colours,
// the rest is the file.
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Without a first byte there is no vertex count to take.
  if (size == 0) return -1;
  // Gives 0 to 64 vertices: a byte of 200 leaves 200 - 195 = 5.
  const int vertexCount = data[0] % 65;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  fuzz::ReadsAlikeInEverySpelling(
      text, "colours.txt", {"Too few colours in "}, [vertexCount](const std::string& path) {
        SimpleGraph graph;
        // The graph gets its vertices before the mapping is read, and the reading must leave their
        // number unchanged.
        graph.InitNodes(vertexCount);
        graph.ReadColourMappingFromFile(path.c_str());
        fuzz::Require(graph.nodes.size() == static_cast<std::size_t>(vertexCount), "vertex count");
        // The description holds every vertex's colour in order, so a colour that moves to another
        // vertex under a respelling shows up.
        std::string colours = std::to_string(graph.colourCount);
        for (const SimpleGraphNode& node : graph.nodes) {
          colours += " " + std::to_string(node.colour);
        }
        return colours;
      });
  return 0;
}
