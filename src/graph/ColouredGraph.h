#ifndef CORVANE_COLOURED_GRAPH_H
#define CORVANE_COLOURED_GRAPH_H

#include <cstddef>
#include <vector>

#include "Vocabulary.h"
#include "graph/CompressedRows.h"
#include "graph/SimpleGraph.h"

// A graph whose vertices carry colours, the form the complex is built from: row v of
// `rowsAbove` holds the neighbours of v not below it, ascending, each edge once at its smaller
// end, with its weight when the rows carry values. Costs 12 bytes a vertex and 4 an edge, 8
// with weights, where a SimpleGraph's map per vertex costs about 48 bytes and 8 an edge.
struct ColouredGraph {
  CompressedRows rowsAbove;
  std::vector<LandmarkOrdinal> colours;
  int colourCount = 0;

  std::size_t VertexCount() const { return colours.size(); }
};

// The graph's edges as it stores them, with their weights, and its colours.
ColouredGraph ColouredGraphOf(const SimpleGraph& graph);
// The same graph as a SimpleGraph, for the searches that read one; weights 0 without values.
SimpleGraph SimpleGraphOf(const ColouredGraph& graph);

#endif
