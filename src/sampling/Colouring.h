#ifndef CORVANE_COLOURING_H
#define CORVANE_COLOURING_H

#include <vector>

#include "Vocabulary.h"
#include "graph/SimpleGraph.h"

// The vertices of `graph` with their colours, and only the edges between different colours.
// Leaves `colouredGraph.colorCount` as it was.
void SetColorMappingAndExtractColoredGraph(const std::vector<LandmarkOrdinal>& colours,
                                           const SimpleGraph& graph, SimpleGraph& colouredGraph);

#endif
