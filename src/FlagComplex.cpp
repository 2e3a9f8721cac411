#include "FlagComplex.h"

#include <algorithm>
#include <vector>

// The neighbours above every vertex, ascending, in one contiguous array: the merges read
// them once per simplex, which is cheaper than walking the adjacency maps.
class FlagComplex::NeighbourRows {
 public:
  explicit NeighbourRows(const SimpleGraph& graph) {
    rowStart_.reserve(graph.nodes.size() + 1);
    rowStart_.push_back(0);
    for (int v = 0; v < static_cast<int>(graph.nodes.size()); ++v) {
      const AdjacencyMap& adjacency = graph.nodes[v].adjacency;
      // Keys not above v (self-loops) are no edges of a simplex.
      for (auto it = adjacency.upper_bound(v); it != adjacency.end(); ++it) {
        labels_.push_back(it->first);
      }
      rowStart_.push_back(labels_.size());
    }
  }
  const int* begin(int v) const { return labels_.data() + rowStart_[v]; }
  const int* end(int v) const { return labels_.data() + rowStart_[v + 1]; }

 private:
  std::vector<std::size_t> rowStart_;
  std::vector<int> labels_;
};

bool FlagComplex::Construction() {
  NeighbourRows neighbours(*graph);
  int nextIndex = simplexCount[0];
  if (maxDim >= 1) BuildEdges(neighbours, nextIndex);
  for (int d = 1; d < maxDim; ++d) {
    simplexCount[d + 1] = simplexCount[d] == 0 ? 0 : BuildCofaces(neighbours, d, nextIndex);
  }
  return true;
}

void FlagComplex::BuildEdges(const NeighbourRows& neighbours, int& nextIndex) {
  int edgeCount = 0;
  for (int i = 0; i < simplexCount[0]; ++i) {
    if (neighbours.begin(i) == neighbours.end(i)) continue;
    SimplicialTreeNode* vertexNode = vertexNodes[i].get();
    vertexNode->children = std::make_shared<SimplicialChildren>();
    for (const int* w = neighbours.begin(i); w != neighbours.end(i); ++w) {
      AddChild(*vertexNode, *w, 0, nextIndex++);
      ++edgeCount;
    }
  }
  simplexCount[1] = edgeCount;
}

int FlagComplex::BuildCofaces(const NeighbourRows& neighbours, int d, int& nextIndex) {
  int created = 0;
  ForEachSimplex(d, [&](SimplicialTreeNode& simplex) {
    ExtendSimplex(simplex, neighbours, d, nextIndex, created);
  });
  return created;
}

// The cofaces of `simplex` add a label w above its largest label j such that the facet
// without j extended by w is a simplex (a sibling above it) and w is a neighbour of j: a
// merge of two ascending label sequences.
void FlagComplex::ExtendSimplex(SimplicialTreeNode& simplex, const NeighbourRows& neighbours, int d,
                                int& nextIndex, int& created) {
  const SimplicialChildren& siblings = *simplex.parent->children;
  auto sibling = siblings.upper_bound(simplex.vertex);
  const int* neighbour = neighbours.begin(simplex.vertex);
  const int* lastNeighbour = neighbours.end(simplex.vertex);
  while (sibling != siblings.end() && neighbour != lastNeighbour) {
    if (sibling->first < *neighbour) {
      ++sibling;
    } else if (*neighbour < sibling->first) {
      ++neighbour;
    } else {
      if (!simplex.children) simplex.children = std::make_shared<SimplicialChildren>();
      AddChild(simplex, *neighbour, d, nextIndex++);
      ++created;
      ++sibling;
      ++neighbour;
    }
  }
}

// Children arrive in ascending label order, so each goes in at the end of the map. The map
// owns the node before a list refers to it, so an allocation failure leaves no dangling link.
void FlagComplex::AddChild(SimplicialTreeNode& face, int label, int d, int index) {
  auto child = std::make_shared<SimplicialTreeNode>(label, index, &face, nullptr, nullptr);
  SimplicialTreeNode* listed = child.get();
  face.children->emplace_hint(face.children->end(), label, std::move(child));
  InsertCircularList(circularLists[label][d], listed);
}
