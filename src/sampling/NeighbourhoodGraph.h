#ifndef CORVANE_NEIGHBOURHOOD_GRAPH_H
#define CORVANE_NEIGHBOURHOOD_GRAPH_H

#include <cstddef>
#include <vector>

#include "Vocabulary.h"
#include "graph/ColouredGraph.h"
#include "graph/CompressedRows.h"
#include "graph/SimpleGraph.h"
#include "points/KdTree.h"
#include "points/PointCloud.h"

// The neighbourhood graph: one vertex per point and an edge of weight 0 between every two
// distinct points whose squared distance is at most `sqRadius`. Coincident points are
// neighbours at distance 0.
void BuildNeighbourhoodGraph(SimpleGraph& graph, const PointCloud& points, double sqRadius);

// The same graph with only the edges between different colours (`colours` by PointCloud
// index), each vertex carrying its colour: what colouring the whole graph would leave, made
// without ever holding the whole graph. Leaves `graph.colourCount` as it was.
void BuildColouredNeighbourhoodGraph(const KdTree& tree, double sqRadius,
                                     const std::vector<LandmarkOrdinal>& colours,
                                     ColouredGraph& graph);

// Every point's neighbours with a larger PointCloud index, ascending: the rows of the
// neighbourhood graph without weights, row i being point i's, held for colouring it several
// times (one join for many colourings). Costs 4 bytes a neighbour pair and 8 a point: 10^6
// points at 60 neighbours each take about 130 MB.
using NeighbourRows = CompressedRows;

NeighbourRows BuildNeighbourRows(const KdTree& tree, double sqRadius);

// BuildColouredNeighbourhoodGraph's graph, edge for edge and row for row, made from `rows`
// instead of a join. Leaves `graph.colourCount` as it was.
void BuildColouredNeighbourhoodGraph(const NeighbourRows& rows,
                                     const std::vector<LandmarkOrdinal>& colours,
                                     ColouredGraph& graph);

// The weights of the neighbourhood graph's edges: the single-precision Euclidean lengths.
void ComputeEdgeWeights(const PointCloud& points, SimpleGraph& graph);

// Sets every edge's weight to its squared length as the neighbour search decides it, the
// double sum of KdTree::SquaredDistance, rounded up to a float: for any float square s of a
// scale, weight <= s exactly when the search at that scale keeps the edge.
void SetSquaredEdgeLengths(const PointCloud& points, SimpleGraph& graph);
// The same on the rows of a coloured graph, which then carry the weights as values.
void SetSquaredEdgeLengths(const PointCloud& points, ColouredGraph& graph);

// The least float at or above `square`.
float RoundedUpSquare(double square);

#endif
