#include "pipeline/Pipeline.h"

#include "sampling/Colouring.h"
#include "sampling/NeighbourhoodGraph.h"

namespace {

ColouredInput Colour(Subsample subsample, const SimpleGraph& graph) {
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

ColouredInput ColourPointCloud(const PointSet& points, float epsilon, float delta,
                               bool useGraphDistance, GlibcRandom& random) {
  SimpleGraph ripsGraph;
  ConstructRipsGraph(epsilon, points, ripsGraph);
  if (!useGraphDistance) {
    // The square in single precision decides the boundary cases, as the Rips graph's does.
    float squaredDelta = delta * delta;
    return Colour(DeltaSparseSampling_EuclideanDistance(points, squaredDelta, random), ripsGraph);
  }
  ComputeEdgeWeights(points, ripsGraph);
  return Colour(DeltaSparseSampling_GraphDistance(ripsGraph, delta, random), ripsGraph);
}

ColouredInput ColourWeightedGraph(const SimpleGraph& graph, float delta, GlibcRandom& random) {
  return Colour(DeltaSparseSampling_GraphDistance(graph, delta, random), graph);
}
