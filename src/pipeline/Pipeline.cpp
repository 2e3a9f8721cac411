/*
 * Turns a point cloud or a weighted graph into landmarks, a colour for every point and the graph
 * of the edges between different colours. With Euclidean distance one kd-tree serves both the
 * subsampling and the join of the coloured edges; with graph distance the tree is used up to make
 * a search network, which then serves both. A weighted graph enters at the network, renumbered
 * breadth first. Network vertices are not input indices, so `inputOf` travels with the network
 * through the later steps. The large structures are held in locals, which bounds how long they
 * take memory, also when `stageBegins` throws.
 */
#include "pipeline/Pipeline.h"

#include <utility>

#include "LargeTables.h"
#include "Parallel.h"
#include "points/KdTree.h"
#include "sampling/Colouring.h"
#include "sampling/NeighbourhoodGraph.h"
#include "sampling/PriorityOrder.h"
#include "sampling/SearchNetwork.h"

namespace {

ColouredInput Coloured(Subsample subsample) {
  ColouredInput coloured{std::move(subsample), ColouredGraph()};
  return coloured;
}

void SetColourCount(ColouredInput& coloured) {
  // Counts the landmarks, not the colours seen on edges, so a landmark whose colour has no edge to
  // another colour still counts. Both callers set it after their builder has filled the graph.
  coloured.colouredGraph.colourCount = static_cast<int>(coloured.subsample.landmarks.size());
}

// Only the edges between different colours of `subsample` are ever made.
ColouredInput WithColouredNeighbours(const KdTree& tree, Scale epsilon, Subsample subsample,
                                     const StageBoundary& stageBegins) {
  stageBegins("coloured_graph");
  // The subsample moves into the result first and the builder then reads the colours there; the
  // parameter must not be read from here on.
  ColouredInput coloured = Coloured(std::move(subsample));
  BuildColouredNeighbourhoodGraph(tree, epsilon.Square(), coloured.subsample.colours,
                                  coloured.colouredGraph);
  SetColourCount(coloured);
  return coloured;
}

// The colours come from the tree's balls.
ColouredInput ColourByEuclideanDistance(const KdTree& tree, Scale epsilon, Scale delta,
                                        GlibcRandom& random, const StageBoundary& stageBegins) {
  stageBegins("subsampling");
  // The tree compares squared distances, so delta goes in squared. The generator is the caller's
  // own, so the draws made here carry over to its next use.
  Subsample subsample = DeltaSparseSamplingByEuclideanDistance(tree, delta.Square(), random);
  return WithColouredNeighbours(tree, epsilon, std::move(subsample), stageBegins);
}

ColouredInput ColourByGraphDistance(KdTree&& tree, Scale epsilon, Scale delta, GlibcRandom& random,
                                    const StageBoundary& stageBegins) {
  std::vector<VertexIndex> inputOf;
  // If inputOf[0] is 7, network vertex 0 is input point 7; the sampling and the colouring both
  // need this table to get back to the input's numbering.
  const SearchNetwork network = NetworkInTreeOrder(std::move(tree), epsilon, inputOf, stageBegins);
  stageBegins("subsampling");
  // Delta goes in unsquared here, because the lengths along a path add up and their squares do
  // not.
  Subsample subsample = DeltaSparseSamplingByGraphDistance(network, inputOf, delta.Value(), random);
  return ColourOverNetwork(std::move(subsample), network, inputOf, stageBegins);
}

}  // namespace

SearchNetwork NetworkInTreeOrder(KdTree&& tree, Scale epsilon, std::vector<VertexIndex>& inputOf,
                                 const StageBoundary& stageBegins) {
  // Only the coordinates and the order go on; the rest of the tree goes with this function.
  KdTree taken = std::move(tree);
  stageBegins("network");
  SearchNetwork network = SearchNetwork::OfNeighbours(taken, epsilon.Square());
  // The order is moved out after the network is built, since OfNeighbours has to be given the tree
  // with its order still in it.
  inputOf = std::move(taken.pointIndex);
  return network;
}

ColouredInput ColourOverNetwork(Subsample subsample, const SearchNetwork& network,
                                const std::vector<VertexIndex>& inputOf,
                                const StageBoundary& stageBegins) {
  stageBegins("colouring");
  ColouredInput coloured = Coloured(std::move(subsample));
  SetColourMappingAndExtractColouredGraph(coloured.subsample.colours, network, inputOf,
                                          coloured.colouredGraph);
  SetColourCount(coloured);
  return coloured;
}

void ConstructRipsGraph(Scale epsilon, const PointCloud& points, SimpleGraph& graph) {
  BuildNeighbourhoodGraph(graph, points, epsilon.Square());
}

ColouredInput ColourPointCloud(const PointCloud& points, Scale epsilon, Scale delta,
                               bool useGraphDistance, GlibcRandom& random,
                               const StageBoundary& stageBegins) {
  stageBegins("kd_tree");
  // The temporary tree selects the overload that takes a tree, so both entries run the same road;
  // "kd_tree" is announced here alone, as the other overload gets a tree already built.
  return ColourPointCloud(KdTree(points), epsilon, delta, useGraphDistance, random, stageBegins);
}

ColouredInput ColourPointCloud(KdTree&& tree, Scale epsilon, Scale delta, bool useGraphDistance,
                               GlibcRandom& random, const StageBoundary& stageBegins) {
  if (useGraphDistance) {
    return ColourByGraphDistance(std::move(tree), epsilon, delta, random, stageBegins);
  }
  // Taken into a local, the tree is freed on return rather than with the caller's object, yet it
  // outlives both the subsampling and the join that read it.
  const KdTree taken = std::move(tree);
  return ColourByEuclideanDistance(taken, epsilon, delta, random, stageBegins);
}

namespace {

// The searches read the network in breadth-first order, where a ball's rows lie together
// (a file's own order may scatter them over the whole network); the rows in the file's order
// are kept only for the births. The search network is gone before the coloured graph is
// returned, so the complex built next has its memory.
// Gives every edge of `graph` its weight in `wholeBothWays`, the ascending rows of a graph on
// the same vertices that holds all of them, every edge at both ends with its weight.
void TakeWeightsFrom(const CompressedRows& wholeBothWays, ColouredGraph& graph) {
  // `rowsAbove` holds an edge once and `wholeBothWays` holds it at both ends, so a lookup in row v
  // finds it whichever end v is. Both graphs must number their vertices alike, so the caller
  // passes the rows in file order and not the renumbered ones.
  const CompressedRows& rows = graph.rowsAbove;
  std::vector<float> weights = large_tables::Make<float>(rows.EntryCount());
  parallel::For(static_cast<std::ptrdiff_t>(rows.RowCount()), [&](std::ptrdiff_t v) {
    // Row v writes just the entries from RowBegin(v) up to RowEnd(v), so the threads fill separate
    // places without a lock.
    for (std::uint64_t e = rows.RowBegin(v); e < rows.RowEnd(v); ++e) {
      weights[e] = wholeBothWays.Value(wholeBothWays.EntryOf(v, rows.Column(e)));
    }
  });
  graph.rowsAbove.SetValues(std::move(weights));
}

ColouredInput ColourWeightedRows(CompressedRows&& bothWays, Scale delta, bool withWeights,
                                 GlibcRandom& random, const StageBoundary& stageBegins) {
  CompressedRows inFileOrder = std::move(bothWays);
  const std::vector<VertexIndex> inputOf = BreadthFirstOrder(inFileOrder);
  const SearchNetwork network(Renumbered(inFileOrder, inputOf));
  // Without weights the rows in file order have no further reader and are freed before the
  // subsampling; with weights they stay for TakeWeightsFrom after the colouring.
  if (!withWeights) inFileOrder = CompressedRows();
  stageBegins("subsampling");
  Subsample subsample = DeltaSparseSamplingByGraphDistance(network, inputOf, delta.Value(), random);
  ColouredInput coloured = ColourOverNetwork(std::move(subsample), network, inputOf, stageBegins);
  if (withWeights) TakeWeightsFrom(inFileOrder, coloured.colouredGraph);
  return coloured;
}

}  // namespace

ColouredInput ColourWeightedGraph(CompressedRows&& bothWays, Scale delta, bool withWeights,
                                  GlibcRandom& random, const StageBoundary& stageBegins) {
  stageBegins("network");
  return ColourWeightedRows(std::move(bothWays), delta, withWeights, random, stageBegins);
}

ColouredInput ColourWeightedGraph(SimpleGraph&& graph, Scale delta, bool withWeights,
                                  GlibcRandom& random, const StageBoundary& stageBegins) {
  stageBegins("network");
  CompressedRows bothWays = graph.BothWays(true);
  // Without this the graph would stay in the caller's object while the renumbering makes yet
  // another copy of the edges.
  graph = SimpleGraph();
  return ColourWeightedRows(std::move(bothWays), delta, withWeights, random, stageBegins);
}

ColouredInput ColourPointCloudByPriority(const PointCloud& points, Scale epsilon, Scale delta,
                                         bool useGraphDistance, std::uint64_t seed,
                                         const StageBoundary& stageBegins) {
  stageBegins("kd_tree");
  return ColourPointCloudByPriority(KdTree(points), epsilon, delta, useGraphDistance, seed,
                                    stageBegins);
}

ColouredInput ColourPointCloudByPriority(KdTree&& tree, Scale epsilon, Scale delta,
                                         bool useGraphDistance, std::uint64_t seed,
                                         const StageBoundary& stageBegins) {
  if (!useGraphDistance) {
    // The tree must last until WithColouredNeighbours has joined the coloured edges from it;
    // leaving the branch frees it.
    const KdTree taken = std::move(tree);
    stageBegins("subsampling");
    Subsample subsample = PrioritySamplingByEuclideanDistance(taken, delta.Square(), seed);
    return WithColouredNeighbours(taken, epsilon, std::move(subsample), stageBegins);
  }
  std::vector<VertexIndex> inputOf;
  // The steps match ColourByGraphDistance but for the sampler, so a change to the order of the
  // stages there belongs here too.
  const SearchNetwork network = NetworkInTreeOrder(std::move(tree), epsilon, inputOf, stageBegins);
  stageBegins("subsampling");
  Subsample subsample = PrioritySamplingByGraphDistance(network, inputOf, delta.Value(), seed);
  return ColourOverNetwork(std::move(subsample), network, inputOf, stageBegins);
}
