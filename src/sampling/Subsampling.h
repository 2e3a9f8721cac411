#ifndef CORVANE_SUBSAMPLING_H
#define CORVANE_SUBSAMPLING_H

#include <vector>

#include "Vocabulary.h"
#include "graph/SimpleGraph.h"
#include "points/KdTree.h"
#include "points/PointCloud.h"
#include "random/GlibcRandom.h"
#include "sampling/SearchNetwork.h"
#include "sampling/UnclaimedSet.h"

// A delta-sparse subsample: landmarks pairwise farther apart than delta, every vertex within
// delta of one, every vertex coloured with its nearest landmark.
struct Subsample {
  std::vector<VertexIndex> landmarks;    // input index of each landmark, by ordinal
  std::vector<LandmarkOrdinal> colours;  // landmark ordinal of each vertex
};

// The member at position random.Below(Size()) in ascending order; the set must not be empty.
VertexIndex RandomSelect(const UnclaimedSet& unclaimed, GlibcRandom& random);

// By Euclidean distance: the balls hold the points whose squared distance, summed in double
// precision, is at most `squaredDelta`.
Subsample DeltaSparseSamplingByEuclideanDistance(const PointCloud& points, double squaredDelta,
                                                 GlibcRandom& random);
// The same over a tree of the points, built once for this and the neighbourhood graph.
Subsample DeltaSparseSamplingByEuclideanDistance(const KdTree& tree, double squaredDelta,
                                                 GlibcRandom& random);
// By shortest-path distance over the edge weights; `delta` must not be negative.
Subsample DeltaSparseSamplingByGraphDistance(const SimpleGraph& graph, float delta,
                                             GlibcRandom& random);
// The same over a network whose vertex k is input vertex inputOf[k] (`inputOf` empty: vertex
// k is input vertex k). The draws and the result are those of the input order.
Subsample DeltaSparseSamplingByGraphDistance(const SearchNetwork& network,
                                             const std::vector<VertexIndex>& inputOf, float delta,
                                             GlibcRandom& random);

#endif
