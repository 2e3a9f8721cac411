#include "pipeline/Pipeline.h"

#include "sampling/Colouring.h"
#include "sampling/NeighbourhoodGraph.h"
#include "sampling/PriorityOrder.h"

namespace {

ColouredInput Colour(Subsample subsample, const SimpleGraph& graph,
                     const StageBoundary& betweenStages) {
  betweenStages();
  ColouredInput coloured{std::move(subsample), SimpleGraph()};
  SetColorMappingAndExtractColoredGraph(coloured.subsample.colours, graph, coloured.colouredGraph);
  coloured.colouredGraph.colorCount = static_cast<int>(coloured.subsample.landmarks.size());
  return coloured;
}

}  // namespace

void ConstructRipsGraph(float epsilon, const PointSet& points, SimpleGraph& graph) {
  float squaredEpsilon = epsilon * epsilon;
  BuildNeighbourhoodGraph(graph, points, static_cast<double>(squaredEpsilon));
}

namespace {

// The point-cloud road with either landmark order: `byEuclidean(squaredDelta)` and
// `byGraph(weightedRipsGraph)` return the subsample.
template <typename ByEuclidean, typename ByGraph>
ColouredInput ColourPoints(const PointSet& points, float epsilon, float delta,
                           bool useGraphDistance, ByEuclidean&& byEuclidean, ByGraph&& byGraph,
                           const StageBoundary& betweenStages) {
  SimpleGraph ripsGraph;
  ConstructRipsGraph(epsilon, points, ripsGraph);
  betweenStages();
  if (!useGraphDistance) {
    // The square in single precision decides the boundary cases, as the Rips graph's does.
    float squaredDelta = delta * delta;
    return Colour(byEuclidean(static_cast<double>(squaredDelta)), ripsGraph, betweenStages);
  }
  ComputeEdgeWeights(points, ripsGraph);
  betweenStages();
  return Colour(byGraph(ripsGraph), ripsGraph, betweenStages);
}

}  // namespace

ColouredInput ColourPointCloud(const PointSet& points, float epsilon, float delta,
                               bool useGraphDistance, GlibcRandom& random,
                               const StageBoundary& betweenStages) {
  return ColourPoints(
      points, epsilon, delta, useGraphDistance,
      [&](double squaredDelta) {
        return DeltaSparseSampling_EuclideanDistance(points, squaredDelta, random);
      },
      [&](const SimpleGraph& graph) {
        return DeltaSparseSampling_GraphDistance(graph, delta, random);
      },
      betweenStages);
}

ColouredInput ColourPointCloudByPriority(const PointSet& points, float epsilon, float delta,
                                         bool useGraphDistance, std::uint64_t seed,
                                         const StageBoundary& betweenStages) {
  return ColourPoints(
      points, epsilon, delta, useGraphDistance,
      [&](double squaredDelta) {
        return PrioritySampling_EuclideanDistance(points, squaredDelta, seed);
      },
      [&](const SimpleGraph& graph) { return PrioritySampling_GraphDistance(graph, delta, seed); },
      betweenStages);
}

ColouredInput ColourWeightedGraph(const SimpleGraph& graph, float delta, GlibcRandom& random,
                                  const StageBoundary& betweenStages) {
  return Colour(DeltaSparseSampling_GraphDistance(graph, delta, random), graph, betweenStages);
}

ColouredInput ColourWeightedGraphByPriority(const SimpleGraph& graph, float delta,
                                            std::uint64_t seed,
                                            const StageBoundary& betweenStages) {
  return Colour(PrioritySampling_GraphDistance(graph, delta, seed), graph, betweenStages);
}
