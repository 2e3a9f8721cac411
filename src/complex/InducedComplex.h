#ifndef CORVANE_INDUCED_COMPLEX_H
#define CORVANE_INDUCED_COMPLEX_H

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "complex/ColourSets.h"
#include "complex/ComplexProgress.h"
#include "complex/FirstMeetings.h"
#include "complex/SimplicialComplex.h"
#include "complex/SimplicialTree.h"
#include "graph/ColouredGraph.h"
#include "graph/SimpleGraph.h"

class CliqueSearch;
class CliqueWalkOrder;
class LowerNeighbourRows;

// The complex induced on the colours (landmarks) of a coloured graph: every clique whose
// vertices carry pairwise distinct colours is mapped onto its colour set, each set once.
class InducedComplex final : public SimplicialTree, public SimplicialComplex {
 public:
  // Maps the cliques of `graph`, whose vertices carry the colours 0..colourCount-1, as the
  // walk of the graph's flag complex meets them, without making the flag complex: one pass per
  // dimension finds each vertex's cliques of that dimension whose largest vertex it is. The
  // graph is freed as soon as its rows of lower neighbours are made (it is left without
  // vertices). With `withBirths`, every simplex records its birth: the least over the cliques
  // mapped onto it of the clique's longest edge, an edge's value being its weight in the
  // graph; the landmarks are born at 0. Without it no birth is kept or computed. The
  // construction has ConstructionSteps(maxDim) steps of progress.
  InducedComplex(int maxDim, int colourCount, ColouredGraph&& graph, bool withBirths = false,
                 const ComplexProgress& progress = {});
  // The same from a graph's maps, which is freed before the complex is built.
  InducedComplex(int maxDim, int colourCount, SimpleGraph&& graph, bool withBirths = false,
                 const ComplexProgress& progress = {});
  static std::uint64_t ConstructionSteps(int maxDim) {
    return 2 * static_cast<std::uint64_t>(maxDim);
  }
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

  // Per graph vertex, its colour of `colours`, or -1 outside the labels of this tree.
  std::vector<int> ColourLabels(std::vector<LandmarkOrdinal> colours) const;
  NodeHandle FirstHandle(int d) const;
  // `colourByNumber`: each vertex's colour by its number in `rows`, -1 for none.
  void MapCliques(const LowerNeighbourRows& rows, const std::vector<int>& colourByNumber,
                  const ComplexProgress& progress);
  // Maps the d-cliques and attaches their colour sets; returns how many. Runs on every thread.
  // The vertices are taken in `order`, which lists by number every vertex that may have
  // d-cliques, and is left listing those that may have (d+1)-cliques.
  // The pass of the edges sets `everyEdgeRainbow`: whether every edge joins two different
  // colours; the passes above read it.
  int MapDimension(const LowerNeighbourRows& rows, const std::vector<int>& colourByNumber,
                   std::vector<int>& order, CliqueWalkOrder& walk, int d, bool& everyEdgeRainbow,
                   int& nextIndex, const ComplexProgress& progress);
  // One thread's scratch for the colours of a clique and of the one before it.
  struct CliqueColours {
    std::vector<int> current;
    std::vector<int> previous;
  };
  // How a vertex's cliques in walk order ran through colour sets: how many cliques, runs of
  // equal colours (at least as many as the sets), and whether every clique's colours differed.
  struct CliqueRuns {
    std::size_t cliques = 0;
    std::size_t runs = 0;
    bool allRainbow = true;
  };
  // Meets the colour sets of the d-cliques whose largest vertex is the vertex numbered n in
  // `table`.
  CliqueRuns MeetCliquesOf(int n, int d, const std::vector<int>& colourByNumber,
                           CliqueSearch& search, CliqueWalkOrder& walk, CliqueColours& colours,
                           FirstMeetings& table) const;
  // The same for the edges (d = 1).
  CliqueRuns MeetEdgesOf(int n, const LowerNeighbourRows& rows,
                         const std::vector<int>& colourByNumber, CliqueColours& colours,
                         FirstMeetings& table) const;
  // Meets the colour sets of `count` d-cliques of the vertex labelled v in walk order, clique
  // `place` having its ascending colours written by coloursAt(place, colours), which tells
  // whether they pairwise differ, and the birth birthAt(place).
  template <typename ColoursAt, typename BirthAt>
  CliqueRuns MeetRuns(std::uint32_t v, std::size_t count, int d, ColoursAt&& coloursAt,
                      BirthAt&& birthAt, CliqueColours& colours, FirstMeetings& table) const;
  // The colours of the d-clique of vertices numbered `numbers`, ascending, into `colours`;
  // false when two of them are equal or one vertex has none.
  static bool RainbowColours(const int* numbers, int d, const std::vector<int>& colourByNumber,
                             std::vector<int>& colours);
  // The key of the colour set `colours` (d+1 ascending colours); false when its face is not
  // in the tree.
  bool ColourSetKey(const std::vector<int>& colours, int d, std::uint64_t& key) const;
  void AttachColourSets(std::vector<NewColourSet>& sets, int d, int& nextIndex);

  bool recordBirths_ = false;
  // By simplex index; empty without births.
  std::vector<float> births_;
};

#endif
