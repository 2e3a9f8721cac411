#ifndef CORVANE_COLOUR_SETS_H
#define CORVANE_COLOUR_SETS_H

#include <cstdint>
#include <vector>

#include "Vocabulary.h"
#include "graph/SimpleGraph.h"

// The induced complex taken apart for work split by blocks of vertices: the colour sets of
// dimension d, each with the walk key of the first clique mapped onto it. The complex of a
// coloured graph depends on nothing else, so blocks that each list the cliques ending in
// their own vertices, reduced to the least key per set, give the whole graph's complex.
//
// A clique's walk key (WalkKey.h) has the global index of its largest vertex as its vertex.
// Keys of different vertices compare by vertex; a vertex's list, and so each place in it,
// depends only on the graph within dimension times epsilon of it, which its block must hold
// whole.
struct ColourSetTable {
  int dimension = 0;
  // dimension + 1 ascending colours per set
  std::vector<LandmarkOrdinal> colours;
  std::vector<std::uint64_t> firstMet;
  // Per set, the least birth of the cliques mapped onto it, reduced like the key; empty when
  // births are not recorded.
  std::vector<float> births = {};

  std::size_t Size() const { return firstMet.size(); }
};

// The tables of dimensions 1 to maxDim for the cliques of `colouredGraph` whose largest
// vertex is owned. Vertex v of the graph has the global index globalIndex[v]; the global
// indices must ascend with v. The graph is only read (the flag complex keeps a pointer).
// With `withBirths` the tables carry births, an edge's value being its weight in the graph.
std::vector<ColourSetTable> MetColourSets(SimpleGraph& colouredGraph,
                                          const std::vector<VertexIndex>& globalIndex,
                                          const std::vector<bool>& owned, int maxDim,
                                          bool withBirths = false);

// Adds the sets of `other` to `into` (same dimensions), keeping the least key of each set,
// and the least birth when both carry births.
void MergeColourSets(std::vector<ColourSetTable>& into, const std::vector<ColourSetTable>& other);

#endif
