#include "FlagComplex.h"

bool FlagComplex::Construction() {
  int nextIndex = simplexCount[0];
  if (maxDim >= 1) BuildEdges(nextIndex);
  for (int d = 1; d < maxDim; ++d) {
    simplexCount[d + 1] = simplexCount[d] == 0 ? 0 : BuildCofaces(d, nextIndex);
  }
  return true;
}

void FlagComplex::BuildEdges(int& nextIndex) {
  int edgeCount = 0;
  for (int i = 0; i < static_cast<int>(graph->nodes.size()); ++i) {
    const AdjacencyMap& adjacency = graph->nodes[i].adjacency;
    // Keys not above i (self-loops) are no edges of a simplex.
    auto first = adjacency.upper_bound(i);
    if (first == adjacency.end()) continue;
    SimplicialTreeNode* vertexNode = vertexNodes[i].get();
    auto children = std::make_shared<SimplicialChildren>();
    for (auto it = first; it != adjacency.end(); ++it) {
      const int w = it->first;
      auto edge =
          std::make_shared<SimplicialTreeNode>(w, nextIndex++, vertexNode, nullptr, nullptr);
      InsertCircularList(circularLists[w][0], edge.get());
      children->emplace_hint(children->end(), w, std::move(edge));
      ++edgeCount;
    }
    vertexNode->children = std::move(children);
  }
  simplexCount[1] = edgeCount;
}

int FlagComplex::BuildCofaces(int d, int& nextIndex) {
  int created = 0;
  ForEachSimplex(
      d, [&](SimplicialTreeNode& simplex) { ExtendSimplex(simplex, d, nextIndex, created); });
  return created;
}

// The cofaces of `simplex` add a label w above its largest label j such that the facet
// without j extended by w is a simplex (a sibling above it) and w is a neighbour of j: a
// merge of two ascending key sequences.
void FlagComplex::ExtendSimplex(SimplicialTreeNode& simplex, int d, int& nextIndex, int& created) {
  const SimplicialChildren& siblings = *simplex.parent->children;
  const AdjacencyMap& neighbours = graph->nodes[simplex.vertex].adjacency;
  auto sibling = siblings.upper_bound(simplex.vertex);
  auto neighbour = neighbours.upper_bound(simplex.vertex);
  std::shared_ptr<SimplicialChildren> children;
  while (sibling != siblings.end() && neighbour != neighbours.end()) {
    if (sibling->first < neighbour->first) {
      ++sibling;
    } else if (neighbour->first < sibling->first) {
      ++neighbour;
    } else {
      const int w = sibling->first;
      if (!children) children = std::make_shared<SimplicialChildren>();
      auto coface =
          std::make_shared<SimplicialTreeNode>(w, nextIndex++, &simplex, nullptr, nullptr);
      InsertCircularList(circularLists[w][d], coface.get());
      children->emplace_hint(children->end(), w, std::move(coface));
      ++created;
      ++sibling;
      ++neighbour;
    }
  }
  if (children) simplex.children = std::move(children);
}
