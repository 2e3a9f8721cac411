#ifndef CORVANE_CORVANE_H
#define CORVANE_CORVANE_H

#include <cstdint>
#include <unordered_map>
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
  // The d-simplices met in one pass, keyed by face handle (high half) and largest colour
  // (low half), each mapped to its creation ordinal within the pass.
  using NewColourSets = std::unordered_map<std::uint64_t, int>;

  int MapDimension(const FlagComplex& flag, int d, int& nextIndex);
  // Sorted colours of the clique ending at `simplex`; false when two vertices share one.
  bool CollectColours(const FlagComplex& flag, NodeHandle simplex, std::vector<int>& colours) const;
  // The node of the colour set `colours` without its largest colour, or kNoNode.
  NodeHandle Face(const std::vector<int>& colours) const;
  void AttachColourSets(const NewColourSets& created, int d, int firstIndex);
};

#endif
