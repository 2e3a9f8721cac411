#include "pipeline/Pipeline.h"

#include <utility>

#include "points/KdTree.h"
#include "sampling/Colouring.h"
#include "sampling/NeighbourhoodGraph.h"
#include "sampling/PriorityOrder.h"
#include "sampling/SearchNetwork.h"

namespace {

ColouredInput Coloured(Subsample subsample) {
  ColouredInput coloured{std::move(subsample), SimpleGraph()};
  return coloured;
}

void SetColourCount(ColouredInput& coloured) {
  coloured.colouredGraph.colorCount = static_cast<int>(coloured.subsample.landmarks.size());
}

ColouredInput ColourFromGraph(Subsample subsample, const SimpleGraph& graph) {
  ColouredInput coloured = Coloured(std::move(subsample));
  SetColorMappingAndExtractColoredGraph(coloured.subsample.colours, graph, coloured.colouredGraph);
  SetColourCount(coloured);
  return coloured;
}

// Only the edges between different colours of `subsample` are ever made.
ColouredInput WithColouredNeighbours(const KdTree& tree, Scale epsilon, Subsample subsample,
                                     const StageBoundary& betweenStages) {
  betweenStages();
  ColouredInput coloured = Coloured(std::move(subsample));
  BuildColouredNeighbourhoodGraph(tree, epsilon.Square(), coloured.subsample.colours,
                                  coloured.colouredGraph);
  SetColourCount(coloured);
  return coloured;
}

// The colours come from the tree's balls.
ColouredInput ColourByEuclideanDistance(const PointSet& points, Scale epsilon, Scale delta,
                                        GlibcRandom& random, const StageBoundary& betweenStages) {
  const KdTree tree(points);
  return WithColouredNeighbours(tree, epsilon,
                                DeltaSparseSampling_EuclideanDistance(tree, delta.Square(), random),
                                betweenStages);
}

// The network is built in the tree's order straight from the join and serves both the
// searches and the colouring; the tree is gone before the searches start.
ColouredInput ColourByGraphDistance(const PointSet& points, Scale epsilon, Scale delta,
                                    GlibcRandom& random, const StageBoundary& betweenStages) {
  std::vector<VertexIndex> inputOf;
  SearchNetwork network = [&] {
    KdTree tree(points);
    SearchNetwork made = BuildNeighbourhoodNetwork(tree, epsilon.Square());
    inputOf = std::move(tree.pointIndex);
    return made;
  }();
  betweenStages();
  ColouredInput coloured =
      Coloured(DeltaSparseSampling_GraphDistance(network, inputOf, delta.Value(), random));
  betweenStages();
  SetColorMappingAndExtractColoredGraph(coloured.subsample.colours, network, inputOf,
                                        coloured.colouredGraph);
  SetColourCount(coloured);
  return coloured;
}

}  // namespace

void ConstructRipsGraph(Scale epsilon, const PointSet& points, SimpleGraph& graph) {
  BuildNeighbourhoodGraph(graph, points, epsilon.Square());
}

ColouredInput ColourPointCloud(const PointSet& points, Scale epsilon, Scale delta,
                               bool useGraphDistance, GlibcRandom& random,
                               const StageBoundary& betweenStages) {
  return useGraphDistance
             ? ColourByGraphDistance(points, epsilon, delta, random, betweenStages)
             : ColourByEuclideanDistance(points, epsilon, delta, random, betweenStages);
}

namespace {

ColouredInput ColourByNetwork(const SearchNetwork& network, Scale delta, GlibcRandom& random,
                              const StageBoundary& betweenStages) {
  ColouredInput coloured =
      Coloured(DeltaSparseSampling_GraphDistance(network, {}, delta.Value(), random));
  betweenStages();
  SetColorMappingAndExtractColoredGraph(coloured.subsample.colours, network, {},
                                        coloured.colouredGraph);
  SetColourCount(coloured);
  return coloured;
}

}  // namespace

ColouredInput ColourWeightedGraph(const SimpleGraph& graph, Scale delta, GlibcRandom& random,
                                  const StageBoundary& betweenStages) {
  return ColourByNetwork(SearchNetwork(graph), delta, random, betweenStages);
}

ColouredInput ColourWeightedGraph(SimpleGraph&& graph, Scale delta, GlibcRandom& random,
                                  const StageBoundary& betweenStages) {
  const SearchNetwork network(graph);
  graph = SimpleGraph();
  return ColourByNetwork(network, delta, random, betweenStages);
}

ColouredInput ColourPointCloudByPriority(const PointSet& points, Scale epsilon, Scale delta,
                                         bool useGraphDistance, std::uint64_t seed,
                                         const StageBoundary& betweenStages) {
  if (!useGraphDistance) {
    const KdTree tree(points);
    return WithColouredNeighbours(tree, epsilon,
                                  PrioritySampling_EuclideanDistance(points, delta.Square(), seed),
                                  betweenStages);
  }
  SimpleGraph ripsGraph;
  ConstructRipsGraph(epsilon, points, ripsGraph);
  betweenStages();
  ComputeEdgeWeights(points, ripsGraph);
  betweenStages();
  Subsample subsample = PrioritySampling_GraphDistance(ripsGraph, delta.Value(), seed);
  betweenStages();
  return ColourFromGraph(std::move(subsample), ripsGraph);
}
