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

// The network of the Rips graph built in the tree's order straight from the join, vertex k
// being input point inputOf[k]; the tree is gone before the network is searched.
SearchNetwork NetworkInTreeOrder(const PointSet& points, Scale epsilon,
                                 std::vector<VertexIndex>& inputOf) {
  KdTree tree(points);
  SearchNetwork network = BuildNeighbourhoodNetwork(tree, epsilon.Square());
  inputOf = std::move(tree.pointIndex);
  return network;
}

// The coloured graph of a subsample taken over `network`, which also serves the colouring.
ColouredInput ColourOverNetwork(Subsample subsample, const SearchNetwork& network,
                                const std::vector<VertexIndex>& inputOf,
                                const StageBoundary& betweenStages) {
  betweenStages();
  ColouredInput coloured = Coloured(std::move(subsample));
  SetColorMappingAndExtractColoredGraph(coloured.subsample.colours, network, inputOf,
                                        coloured.colouredGraph);
  SetColourCount(coloured);
  return coloured;
}

ColouredInput ColourByGraphDistance(const PointSet& points, Scale epsilon, Scale delta,
                                    GlibcRandom& random, const StageBoundary& betweenStages) {
  std::vector<VertexIndex> inputOf;
  const SearchNetwork network = NetworkInTreeOrder(points, epsilon, inputOf);
  betweenStages();
  return ColourOverNetwork(
      DeltaSparseSampling_GraphDistance(network, inputOf, delta.Value(), random), network, inputOf,
      betweenStages);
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
  return ColourOverNetwork(DeltaSparseSampling_GraphDistance(network, {}, delta.Value(), random),
                           network, {}, betweenStages);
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
                                  PrioritySampling_EuclideanDistance(tree, delta.Square(), seed),
                                  betweenStages);
  }
  std::vector<VertexIndex> inputOf;
  const SearchNetwork network = NetworkInTreeOrder(points, epsilon, inputOf);
  betweenStages();
  return ColourOverNetwork(PrioritySampling_GraphDistance(network, inputOf, delta.Value(), seed),
                           network, inputOf, betweenStages);
}
