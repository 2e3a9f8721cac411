#ifndef CORVANE_CORVANE_H
#define CORVANE_CORVANE_H

#include <vector>

#include "SimpleGraph.h"
#include "SimplicialTree.h"

class FlagComplex;

// The complex induced on the colours (landmarks) of a coloured graph: every clique whose
// vertices carry pairwise distinct colours is mapped onto its colour set, each set once.
class Corvane : public SimplicialTree<SimpleGraph> {
 public:
  Corvane(int maxDim, int colorCount, SimpleGraph* graph)
      : SimplicialTree<SimpleGraph>(maxDim, colorCount, graph) {}
  ~Corvane() = default;

  // Builds the flag complex of the whole graph, maps it, and releases it before returning.
  bool Construction() override;

 private:
  int MapDimension(const FlagComplex& flag, int d, int& nextIndex);
  // Sorted colours of the clique ending at `simplex`; false when two vertices share one.
  bool CollectColours(const SimplicialTreeNode& simplex, std::vector<int>& colours) const;
  // The node of the longest prefix of `colours` present in this tree, and that length.
  SimplicialTreeNode* Descend(const std::vector<int>& colours, std::size_t& matched) const;
  void InsertColourSet(SimplicialTreeNode& face, int colour, int d, int index);
};

#endif
