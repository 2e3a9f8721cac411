#ifndef CORVANE_FLAG_COMPLEX_H
#define CORVANE_FLAG_COMPLEX_H

#include <cstdint>
#include <vector>

#include "complex/SimplicialTree.h"
#include "graph/SimpleGraph.h"

// The clique complex of a graph up to maxDim: one simplex per set of pairwise adjacent
// vertices. The graph must have vertexCount vertices, each edge stored at its smaller end.
class FlagComplex : public SimplicialTree<SimpleGraph> {
 public:
  FlagComplex(int maxDim, int vertexCount, SimpleGraph* graph)
      : SimplicialTree<SimpleGraph>(maxDim, vertexCount, graph) {}
  ~FlagComplex() = default;

  bool Construction() override;

  // After Construction: the d-simplices fill the arena range from FirstSimplex(d) on, in
  // creation order, and each list takes its nodes in increasing handle order. A simplex's
  // number is its handle. Construction runs on every thread; the handles, the numbers and the
  // lists are those of creating the cofaces of each dimension one by one in its walk order.
  NodeHandle FirstSimplex(int d) const;
  // Orders the d-simplices as a walk meets them, without the walk: by largest label, the
  // entry point of a list first, then its later nodes newest first. The entry point of a
  // list is the first simplex of the dimension, in handle order, with that largest label.
  static std::uint64_t WalkPosition(NodeHandle simplex, int label, bool entryPoint);
  // Whether a simplex of dimension 1 or more is the entry point of its list: one bit per
  // simplex in handle order, where the lists' entry points are scattered over the labels.
  bool IsEntryPoint(NodeHandle simplex) const;

 private:
  class NeighbourRows;

  // The d-simplices in the walk order of ForEachSimplex, found without following the links:
  // the list of label v is order[listEnd[v-1]] to order[listEnd[v] - 1] (from 0 for v = 0).
  struct Walk {
    std::vector<NodeHandle> order;
    std::vector<NodeHandle> listEnd;
  };
  // Also sets the entry point of every list of dimension d.
  Walk WalkOrder(int d);
  void SortBucket(const std::vector<NodeHandle>& byBucket, NodeHandle begin, NodeHandle end,
                  int firstLabel, int lastLabel, int d, Walk& walk);
  // Links the simplex at position k of the walk of dimension d into its list.
  void Link(const Walk& walk, std::size_t k, int d);
  void LinkLists(int d);
  void FetchAhead(const std::vector<NodeHandle>& walk, std::size_t k, std::size_t end,
                  const NeighbourRows& neighbours) const;
  void BuildEdges(const NeighbourRows& neighbours);
  // Builds the (d+1)-simplices from the d-simplices; returns how many it created.
  int BuildCofaces(const NeighbourRows& neighbours, int d);
  // Appends the labels of the cofaces of `simplex` to `labels`; returns how many there are.
  int AppendCofaceLabels(NodeHandle simplex, const NeighbourRows& neighbours,
                         std::vector<int>& labels) const;

  std::vector<std::uint64_t> entryPoints_;
};

#endif
