#ifndef CORVANE_INDUCED_COMPLEX_H
#define CORVANE_INDUCED_COMPLEX_H

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "complex/ColourSets.h"
#include "complex/FirstMeetings.h"
#include "complex/SimplicialComplex.h"
#include "complex/SimplicialTree.h"
#include "graph/SimpleGraph.h"
#include "memory/ComplexEstimate.h"

class FlagComplex;

// The complex induced on the colours (landmarks) of a coloured graph: every clique whose
// vertices carry pairwise distinct colours is mapped onto its colour set, each set once.
class InducedComplex final : public SimplicialTree, public SimplicialComplex {
 public:
  // Maps the cliques of `graph`, whose vertices carry the colours 0..colourCount-1: builds
  // the flag complex of the whole graph and frees the graph as soon as the flag complex has
  // read it (the graph is left without vertices), then maps the flag complex and frees it.
  // With `withBirths`, every simplex records its birth: the least over the cliques mapped
  // onto it of the clique's longest edge, an edge's value being its weight in the graph; the
  // landmarks are born at 0. Without it no birth is kept or computed.
  InducedComplex(int maxDim, int colourCount, SimpleGraph&& graph, bool withBirths = false);
  // The same complex from the graph's colour sets with their walk keys (ColourSets.h); every
  // face of a set must be a set. When every table carries births, the tree records them.
  InducedComplex(int maxDim, int colourCount, const std::vector<ColourSetTable>& tables);

  // The d-simplices are numbered in arena order: each dimension fills one range of the arena.
  int TopDimension() const override;
  std::size_t SimplexCount(int d) const override;
  void VisitSimplices(int d, const std::function<void(const int*)>& visit) const override;
  std::size_t Find(int d, const int* labels) const override;

  bool HasBirths() const { return recordBirths_; }
  // With births, after the construction: the birth of a simplex.
  float Birth(NodeHandle simplex) const { return births_[nodes[simplex].index]; }
  // Gives a built tree its births, by simplex index, as a tree that recorded them has them.
  void SetBirths(std::vector<float> byIndex) {
    recordBirths_ = true;
    births_ = std::move(byIndex);
  }

 private:
  // A colour set of dimension d met in the pass of dimension d.
  struct NewColourSet {
    // The node of the set without its largest colour (high half), and that colour.
    std::uint64_t key;
    // The earliest walk position of a clique mapped onto it.
    std::uint64_t firstMet;
    float birth = 0.0f;
    int index = 0;
    NodeHandle node = kNoNode;
  };
  // The colour sets one part of a pass's cliques meets, with, per set, its place among the
  // sets of the whole pass.
  struct SetsMet {
    FirstMeetings table;
    std::vector<int> merged;
  };

  // Per graph vertex, the vertex node of its colour.
  std::vector<NodeHandle> ColourVertices(const SimpleGraph& graph) const;
  NodeHandle FirstHandle(int d) const;
  void MapFlagComplex(FlagComplex& flag, const std::vector<NodeHandle>& colourVertex,
                      const memory::ComplexEstimate& estimate);
  // `images` holds, per flag (d-1)-simplex in arena order, the node of its colour set or
  // kNoNode when two of its vertices share a colour; the pass replaces it by the d-simplices'
  // (by nothing at maxDim). Runs on every thread.
  int MapDimension(const FlagComplex& flag, int d, const std::vector<NodeHandle>& colourVertex,
                   std::vector<NodeHandle>& images, int& nextIndex);
  // The key of the colour set of `image` extended by `colour`; false when `colour` is in it.
  bool ExtendedSetKey(NodeHandle image, int colour, std::uint64_t& key) const;
  // The node of the colour set of `set` (kNoNode for the empty set) extended by `colour`.
  NodeHandle Extended(NodeHandle set, int colour) const;
  void AttachColourSets(std::vector<NewColourSet>& sets, int d, int& nextIndex);

  bool recordBirths_ = false;
  // By simplex index; empty without births.
  std::vector<float> births_;
};

#endif
