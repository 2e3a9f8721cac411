// The colour-mapping reader: the first byte gives the vertex count of the graph it colours,
// the rest is the file.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "graph/SimpleGraph.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return -1;
  const int vertexCount = data[0] % 65;
  const std::string path = fuzz::WriteInput("colours.txt", data + 1, size - 1);
  SimpleGraph graph;
  graph.InitNodes(vertexCount);
  if (fuzz::CompletesOrRefuses({"Too few colours in "},
                               [&] { graph.ReadColorMappingFromFile(path.c_str()); })) {
    fuzz::Require(graph.nodes.size() == static_cast<std::size_t>(vertexCount), "vertex count");
  }
  return 0;
}
