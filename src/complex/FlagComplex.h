#ifndef CORVANE_FLAG_COMPLEX_H
#define CORVANE_FLAG_COMPLEX_H

#include <cstdint>
#include <memory>
#include <vector>

#include "complex/SimplicialTree.h"
#include "graph/SimpleGraph.h"

// One clique: its largest vertex and the node of the clique without it (kNoNode for a
// vertex). Its number is its handle, and the cliques with the same parent are consecutive in
// ascending label order, so a node needs neither links nor a children range.
class FlagNode {
 public:
  int vertex;
  NodeHandle parent;

  // Sets nothing, so that a new chunk of the arena is not written before its nodes are.
  FlagNode() {}
  FlagNode(int vertex, NodeHandle parent) : vertex(vertex), parent(parent) {}
};
static_assert(sizeof(FlagNode) == 8, "a flag complex holds tens of millions of nodes");

// The clique complex of a graph up to maxDim: one simplex per set of pairwise adjacent
// vertices. The graph's edges must be stored at their smaller ends; they are read when the
// complex is made, never later. Vertex v is the node of handle v.
class FlagComplex {
 public:
  int maxDim;
  std::vector<int> simplexCount;
  NodeArena<FlagNode> nodes;

  // The graph must have vertexCount vertices. With `withBirths`, every simplex records its
  // birth: its longest edge, an edge's value being its weight in the graph (4 bytes more per
  // simplex and per edge; none without).
  FlagComplex(int maxDim, int vertexCount, const SimpleGraph* graph, bool withBirths = false);
  // Frees the graph once its edges are read, so its memory is not held beside the complex's.
  FlagComplex(int maxDim, SimpleGraph&& graph, bool withBirths = false);
  ~FlagComplex();

  // Runs once, on every thread; the handles and the walk order are those of creating the cofaces
  // of each dimension one by one in its walk order.
  void Construction();

  int ComplexSize() const;
  bool HasBirths() const { return withBirths_; }
  // With births, after Construction: the birth of a simplex; a vertex is born at 0.
  float Birth(NodeHandle simplex) const { return births_[simplex]; }
  // After Construction: the d-simplices fill the arena range from FirstSimplex(d) on, in
  // creation order.
  NodeHandle FirstSimplex(int d) const;
  // Whether a simplex of dimension 1 or more is the entry point of its list (WalkKey.h): the
  // first simplex of the dimension, in handle order, with its largest label. One bit per
  // simplex in handle order, where the lists' entry points are scattered over the labels.
  bool IsEntryPoint(NodeHandle simplex) const;

 private:
  class NeighbourRows;

  void AddVertexNodes(int vertexCount);
  // The d-simplices in walk order; also marks the entry point of every list of dimension d.
  std::vector<NodeHandle> WalkOrder(int d);
  // A simplex of a bucket of the walk with its largest label.
  struct LabelledSimplex {
    int label;
    NodeHandle simplex;
  };
  void CopyBucket(const std::vector<NodeHandle>& order, NodeHandle begin, NodeHandle end,
                  std::vector<LabelledSimplex>& copy) const;
  void SortBucket(const std::vector<LabelledSimplex>& bucket, NodeHandle begin, int firstLabel,
                  int lastLabel, std::vector<NodeHandle>& listEnd, std::vector<NodeHandle>& order);
  void MarkEntryPoint(NodeHandle simplex);
  // The entry points alone, for the top dimension, whose cofaces are not built.
  void MarkEntryPoints(int d);
  void FetchAhead(const std::vector<NodeHandle>& walk, std::size_t k, std::size_t end,
                  const NeighbourRows& neighbours) const;
  void BuildEdges(const NeighbourRows& neighbours);
  // Builds the (d+1)-simplices from the d-simplices; returns how many it created.
  int BuildCofaces(const NeighbourRows& neighbours, int d);
  // Appends the cofaces of `simplex` to `cofaces`, and with births their births to `births`
  // (null without).
  void AppendCofaces(NodeHandle simplex, const NeighbourRows& neighbours,
                     std::vector<FlagNode>& cofaces, std::vector<float>* births) const;

  // Held from the making of the complex to the end of Construction.
  std::unique_ptr<NeighbourRows> neighbours_;
  std::vector<std::uint64_t> entryPoints_;
  bool withBirths_;
  // By handle, as the nodes; empty without births.
  NodeArena<float> births_;
};

#endif
