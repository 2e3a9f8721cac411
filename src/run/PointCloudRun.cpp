/*
 * Builds the search structures for one epsilon in the constructor, then lets const runs read them
 * for many deltas. A run checks its parameters, subsamples, colours the graph and ends in
 * CompletedOnPoints. The distance flag decides which members are filled for the object's whole
 * life: tree_ and rows_, or network_ and inputOf_. The other optional stays empty, so each
 * dereference stands behind that same flag.
 */
#include "run/PointCloudRun.h"

#include <stdexcept>
#include <utility>

#include "pipeline/Pipeline.h"
#include "sampling/PriorityOrder.h"
#include "sampling/Subsampling.h"

// The single roads' stages in their order (pipeline/Pipeline.cpp), with the join or the
// network taken from the object instead of being made again.

PointCloudRun::PointCloudRun(const PointCloud& points, Scale epsilon, bool useGraphDistance,
                             const RunWatch& watch)
    : points_(points), epsilon_(epsilon), useGraphDistance_(useGraphDistance) {
  watch("kd_tree");
  if (useGraphDistance_) {
    // The tree is a temporary here, so tree_ stays empty and graph-distance runs hold just the
    // network and inputOf_.
    network_.emplace(NetworkInTreeOrder(KdTree(points_), epsilon_, inputOf_, watch));
    return;
  }
  tree_.emplace(points_);
  watch("neighbour_rows");
  rows_ = BuildNeighbourRows(*tree_, epsilon_.Square());
}

void PointCloudRun::RequireOwnParameters(const RunParameters& parameters) const {
  // The comparison is exact because the held rows or network fit this one epsilon; delta and dim
  // may differ from run to run.
  if (parameters.epsilon.Value() != epsilon_.Value() ||
      parameters.useGraphDistance != useGraphDistance_) {
    throw std::invalid_argument("a sweep's runs share its epsilon and its distance");
  }
}

ColouredInput PointCloudRun::WithColouredRows(Subsample subsample, const RunWatch& watch) const {
  watch("coloured_graph");
  ColouredInput coloured{std::move(subsample), ColouredGraph()};
  // The colours are read from coloured, since subsample has already been moved from.
  BuildColouredNeighbourhoodGraph(rows_, coloured.subsample.colours, coloured.colouredGraph);
  coloured.colouredGraph.colourCount = static_cast<int>(coloured.subsample.landmarks.size());
  return coloured;
}

RunResult PointCloudRun::ByDraws(const RunParameters& parameters, GlibcRandom& random,
                                 const RunWatch& watch) const {
  RequireOwnParameters(parameters);
  watch("subsampling");
  // Graph distance takes delta itself, Euclidean distance its square: a delta of 0.5 is passed as
  // 0.5 or as 0.25.
  Subsample subsample =
      useGraphDistance_
          ? DeltaSparseSamplingByGraphDistance(*network_, inputOf_, parameters.delta.Value(),
                                               random)
          : DeltaSparseSamplingByEuclideanDistance(*tree_, parameters.delta.Square(), random);
  return Completed(std::move(subsample), parameters, watch);
}

RunResult PointCloudRun::ByPriority(const RunParameters& parameters, std::uint64_t seed,
                                    const RunWatch& watch) const {
  RequireOwnParameters(parameters);
  watch("subsampling");
  Subsample subsample =
      useGraphDistance_
          ? PrioritySamplingByGraphDistance(*network_, inputOf_, parameters.delta.Value(), seed)
          : PrioritySamplingByEuclideanDistance(*tree_, parameters.delta.Square(), seed);
  return Completed(std::move(subsample), parameters, watch);
}

RunResult PointCloudRun::Completed(Subsample subsample, const RunParameters& parameters,
                                   const RunWatch& watch) const {
  ColouredInput coloured = useGraphDistance_
                               ? ColourOverNetwork(std::move(subsample), *network_, inputOf_, watch)
                               : WithColouredRows(std::move(subsample), watch);
  return CompletedOnPoints(std::move(coloured), points_, parameters, watch);
}
