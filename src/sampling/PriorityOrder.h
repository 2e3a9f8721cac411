#ifndef CORVANE_PRIORITY_ORDER_H
#define CORVANE_PRIORITY_ORDER_H

#include <cstdint>
#include <vector>

#include "Vocabulary.h"
#include "graph/SimpleGraph.h"
#include "points/KdTree.h"
#include "points/PointCloud.h"
#include "sampling/SearchNetwork.h"
#include "sampling/Subsampling.h"

// The priority order of the landmarks, a second order beside the stream of draws: it needs
// no single sequence of choices, so it can be computed on every core, or block by block on
// many machines, with the same result.
//
// Every vertex v has the priority SplitMix64(SplitMix64(seed) XOR v), computed in unsigned
// 64-bit arithmetic. Vertex a comes before vertex b when its priority is larger, or, when the
// priorities are equal, when a < b (SplitMix64 is a bijection, so for one seed they never
// are). The landmarks are the greedy delta-net in that order: a vertex is a landmark when no
// landmark before it has it in its ball. Landmark ordinals follow the order; each vertex is
// coloured with its nearest landmark, ties going to the landmark that comes first.

// SplitMix64's output function of the state `x` (the state advanced by the golden gamma).
std::uint64_t SplitMix64(std::uint64_t x);
// The priority of the point of input index `index`: a 64-bit index, as a cluster's points may
// number more than a VertexIndex holds.
std::uint64_t PointPriority(std::uint64_t seed, std::uint64_t index);
std::vector<std::uint64_t> PointPriorities(std::uint64_t seed, int vertexCount);

inline bool ComesFirst(const std::vector<std::uint64_t>& priority, VertexIndex a, VertexIndex b) {
  return priority[a] > priority[b] || (priority[a] == priority[b] && a < b);
}

// Balls by Euclidean distance, as the draw order's: squared distances summed in double
// precision, at most `squaredDelta`.
Subsample PrioritySamplingByEuclideanDistance(const PointCloud& points, double squaredDelta,
                                              std::uint64_t seed);
// The same over a tree of the points, built once for this and the neighbourhood graph.
Subsample PrioritySamplingByEuclideanDistance(const KdTree& tree, double squaredDelta,
                                              std::uint64_t seed);
// Balls by shortest-path distance over the edge weights, as the draw order's. A ball is
// measured from its centre: the vertices a landmark covers are those its own search reaches.
Subsample PrioritySamplingByGraphDistance(const SimpleGraph& graph, float delta,
                                          std::uint64_t seed);
// The same over a network whose vertex k is input vertex inputOf[k] (`inputOf` empty: vertex
// k is input vertex k); the order and the result are those of the input numbering.
Subsample PrioritySamplingByGraphDistance(const SearchNetwork& network,
                                          const std::vector<VertexIndex>& inputOf, float delta,
                                          std::uint64_t seed);

#endif
