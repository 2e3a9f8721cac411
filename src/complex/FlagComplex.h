#ifndef CORVANE_FLAG_COMPLEX_H
#define CORVANE_FLAG_COMPLEX_H

#include <cstdint>

#include "graph/SimpleGraph.h"
#include "complex/SimplicialTree.h"

// The clique complex of a graph up to maxDim: one simplex per set of pairwise adjacent
// vertices. The graph must have vertexCount vertices, each edge stored at its smaller end.
class FlagComplex : public SimplicialTree<SimpleGraph> {
 public:
  FlagComplex(int maxDim, int vertexCount, SimpleGraph* graph)
      : SimplicialTree<SimpleGraph>(maxDim, vertexCount, graph) {}
  ~FlagComplex() = default;

  bool Construction() override;

  // After Construction: the d-simplices fill the arena range from FirstSimplex(d) on, in
  // creation order, and each list takes its nodes in increasing handle order.
  NodeHandle FirstSimplex(int d) const;
  // Orders the d-simplices as a walk meets them, without the walk: by largest label, the
  // entry point of a list first, then its later nodes newest first. The entry point of a
  // list is the first simplex of the dimension, in handle order, with that largest label.
  static std::uint64_t WalkPosition(NodeHandle simplex, int label, bool entryPoint);

 private:
  class NeighbourRows;

  // Links the lists of the d-simplices and calls visit(handle) for each in the walk order of
  // ForEachSimplex, without following the links: the handles are independent loads, the
  // links a chain of them.
  template <typename Visit>
  void LinkAndVisit(int d, Visit&& visit);
  void BuildEdges(const NeighbourRows& neighbours, int& nextIndex);
  // Builds the (d+1)-simplices from the d-simplices; returns how many it created.
  int BuildCofaces(const NeighbourRows& neighbours, int d, int& nextIndex);
  void ExtendSimplex(NodeHandle simplex, const NeighbourRows& neighbours, int& nextIndex,
                     int& created);
};

#endif
