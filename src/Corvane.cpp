#include "Corvane.h"

#include <algorithm>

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

int Corvane::MapDimension(const FlagComplex& flag, int d, int& nextIndex) {
  int created = 0;
  std::vector<int> colours;
  flag.ForEachSimplex(d, [&](const SimplicialTreeNode& clique) {
    if (!CollectColours(clique, colours)) return;
    std::size_t matched = 0;
    SimplicialTreeNode* face = Descend(colours, matched);
    if (matched == colours.size()) return;
    InsertColourSet(*face, colours.back(), d, nextIndex++);
    ++created;
  });
  return created;
}

bool Corvane::CollectColours(const SimplicialTreeNode& simplex, std::vector<int>& colours) const {
  colours.clear();
  for (const SimplicialTreeNode* node = &simplex; node != nullptr; node = node->parent) {
    colours.push_back(graph->nodes[node->vertex].color);
  }
  std::sort(colours.begin(), colours.end());
  return std::adjacent_find(colours.begin(), colours.end()) == colours.end();
}

SimplicialTreeNode* Corvane::Descend(const std::vector<int>& colours, std::size_t& matched) const {
  SimplicialTreeNode* node = vertexNodes[colours.front()].get();
  for (matched = 1; matched < colours.size(); ++matched) {
    if (!node->children) break;
    auto child = node->children->find(colours[matched]);
    if (child == node->children->end()) break;
    node = child->second.get();
  }
  return node;
}

// The map owns the node before the list refers to it, so an allocation failure leaves no
// dangling link.
void Corvane::InsertColourSet(SimplicialTreeNode& face, int colour, int d, int index) {
  auto node = std::make_shared<SimplicialTreeNode>(colour, index, &face, nullptr, nullptr);
  SimplicialTreeNode* listed = node.get();
  if (!face.children) face.children = std::make_shared<SimplicialChildren>();
  face.children->emplace(colour, std::move(node));
  InsertCircularList(circularLists[colour][d - 1], listed);
}
