#ifndef CORVANE_NEIGHBOURHOOD_GRAPH_H
#define CORVANE_NEIGHBOURHOOD_GRAPH_H

#include "graph/SimpleGraph.h"
#include "points/PointSet.h"

// The neighbourhood graph: one vertex per point and an edge of weight 0 between every two
// distinct points whose squared distance is at most `sqRadius`. Coincident points are
// neighbours at distance 0.
void BuildNeighbourhoodGraph(SimpleGraph& graph, const PointSet& points, double sqRadius);

// The weights of the neighbourhood graph's edges: the single-precision Euclidean lengths.
void ComputeEdgeWeights(const PointSet& points, SimpleGraph& graph);

#endif
