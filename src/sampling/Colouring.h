#ifndef CORVANE_COLOURING_H
#define CORVANE_COLOURING_H

#include <vector>

#include "Vocabulary.h"
#include "graph/ColouredGraph.h"
#include "graph/SimpleGraph.h"
#include "sampling/SearchNetwork.h"

// The vertices of `graph` with their colours, and only the edges between different colours.
// Leaves `colouredGraph.colourCount` as it was.
void SetColourMappingAndExtractColouredGraph(const std::vector<LandmarkOrdinal>& colours,
                                             const SimpleGraph& graph, SimpleGraph& colouredGraph);

// The same from the search network of the graph, whose vertex k is input vertex inputOf[k]
// (`inputOf` empty: vertex k is input vertex k); `colours` are by input vertex.
void SetColourMappingAndExtractColouredGraph(const std::vector<LandmarkOrdinal>& colours,
                                             const SearchNetwork& network,
                                             const std::vector<VertexIndex>& inputOf,
                                             ColouredGraph& colouredGraph);

#endif
