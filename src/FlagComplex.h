#ifndef CORVANE_FLAG_COMPLEX_H
#define CORVANE_FLAG_COMPLEX_H

#include "SimpleGraph.h"
#include "SimplicialTree.h"

// The clique complex of a graph up to maxDim: one simplex per set of pairwise adjacent
// vertices. The graph must have vertexCount vertices, each edge stored at its smaller end.
class FlagComplex : public SimplicialTree<SimpleGraph> {
 public:
  FlagComplex(int maxDim, int vertexCount, SimpleGraph* graph)
      : SimplicialTree<SimpleGraph>(maxDim, vertexCount, graph) {}
  ~FlagComplex() = default;

  bool Construction() override;

 private:
  class NeighbourRows;

  void BuildEdges(const NeighbourRows& neighbours, int& nextIndex);
  // Builds the (d+1)-simplices from the d-simplices; returns how many it created.
  int BuildCofaces(const NeighbourRows& neighbours, int d, int& nextIndex);
  void ExtendSimplex(NodeHandle simplex, const NeighbourRows& neighbours, int d, int& nextIndex,
                     int& created);
};

#endif
