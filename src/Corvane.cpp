#include "Corvane.h"

#include <algorithm>
#include <utility>

#include "FlagComplex.h"

bool Corvane::Construction() {
  FlagComplex flag(maxDim, static_cast<int>(graph->nodes.size()), graph);
  flag.Construction();
  int nextIndex = simplexCount[0];
  for (int d = 1; d <= maxDim; ++d) {
    simplexCount[d] = simplexCount[d - 1] == 0 ? 0 : MapDimension(flag, d, nextIndex);
  }
  return true;
}

// A colour set is numbered when a clique first meets it. The d-simplices of the pass are
// only recorded while the flag complex is walked: they become nodes once the pass is over,
// each face's children in one ascending range.
int Corvane::MapDimension(const FlagComplex& flag, int d, int& nextIndex) {
  NewColourSets created;
  std::vector<int> colours;
  flag.ForEachSimplex(d, [&](NodeHandle clique) {
    if (!CollectColours(flag, clique, colours)) return;
    const NodeHandle face = Face(colours);
    if (face == kNoNode) return;
    const std::uint64_t key = (std::uint64_t{static_cast<std::uint32_t>(face)} << 32) |
                              static_cast<std::uint32_t>(colours.back());
    created.try_emplace(key, static_cast<int>(created.size()));
  });
  AttachColourSets(created, d, nextIndex);
  nextIndex += static_cast<int>(created.size());
  return static_cast<int>(created.size());
}

bool Corvane::CollectColours(const FlagComplex& flag, NodeHandle simplex,
                             std::vector<int>& colours) const {
  colours.clear();
  for (NodeHandle node = simplex; node != kNoNode; node = flag.nodes[node].parent) {
    colours.push_back(graph->nodes[flag.nodes[node].vertex].color);
  }
  std::sort(colours.begin(), colours.end());
  return std::adjacent_find(colours.begin(), colours.end()) == colours.end();
}

// The face was mapped in the pass below (it is the image of the clique's facet without the
// vertex of the largest colour), so the descent fails only outside the colouring's contract.
NodeHandle Corvane::Face(const std::vector<int>& colours) const {
  NodeHandle node = vertexNodes[colours.front()];
  for (std::size_t i = 1; i + 1 < colours.size() && node != kNoNode; ++i) {
    node = FindChild(node, colours[i]);
  }
  return node;
}

// Creates the nodes ordered by face and colour, so every face's children fill one range, and
// enters them in their lists in the order the pass met them, which fixes the walk order.
void Corvane::AttachColourSets(const NewColourSets& created, int d, int firstIndex) {
  std::vector<std::pair<std::uint64_t, int>> byFace(created.begin(), created.end());
  std::sort(byFace.begin(), byFace.end());
  std::vector<NodeHandle> nodeByOrdinal(byFace.size());
  for (const auto& [key, ordinal] : byFace) {
    const NodeHandle face = static_cast<NodeHandle>(key >> 32);
    const int colour = static_cast<int>(key & 0xffffffffu);
    nodeByOrdinal[ordinal] = AppendChild(face, colour, firstIndex + ordinal);
  }
  for (NodeHandle node : nodeByOrdinal) {
    InsertCircularList(circularLists[nodes[node].vertex][d - 1], node);
  }
}
