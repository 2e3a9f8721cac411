#include "pipeline/PriorityBlock.h"

#include <omp.h>

#include "pipeline/Pipeline.h"
#include "sampling/Colouring.h"
#include "sampling/NeighbourhoodGraph.h"
#include "sampling/PriorityOrder.h"

PriorityBlock::PriorityBlock(PointSet points, std::vector<VertexIndex> globalIndex,
                             std::vector<bool> owned, float epsilon, float delta,
                             bool useGraphDistance, std::uint64_t seed)
    : points_(std::move(points)), globalIndex_(std::move(globalIndex)), owned_(std::move(owned)) {
  ConstructRipsGraph(epsilon, points_, ripsGraph_);
  std::vector<std::uint64_t> priority(globalIndex_.size());
  for (std::size_t v = 0; v < priority.size(); ++v) {
    priority[v] = PointPriority(seed, globalIndex_[v]);
  }
  const int threads = omp_get_max_threads();
  rounds_ = std::make_unique<PriorityRounds>(std::move(priority), owned_,
                                             BallSearch(delta, useGraphDistance), threads);
}

// The searches of the single-machine order on the block's points: a ball and every path of
// length at most delta from an own point lie within the halo.
PriorityRounds::BallSearch PriorityBlock::BallSearch(float delta, bool useGraphDistance) {
  if (!useGraphDistance) {
    tree_ = std::make_unique<KdTree>(points_);
    const double squaredDelta = static_cast<double>(delta * delta);
    return [this, squaredDelta](int, VertexIndex centre, const PriorityRounds::Visit& visit) {
      tree_->ForEachWithin(points_.points[centre].values, squaredDelta, visit);
    };
  }
  ComputeEdgeWeights(points_, ripsGraph_);
  network_ = std::make_unique<SearchNetwork>(ripsGraph_);
  const int threads = omp_get_max_threads();
  searches_.reserve(static_cast<std::size_t>(threads));
  for (int t = 0; t < threads; ++t) searches_.emplace_back(*network_);
  return [this, delta](int thread, VertexIndex centre, const PriorityRounds::Visit& visit) {
    searches_[thread].ForEachWithin(centre, static_cast<double>(delta), visit);
  };
}

std::vector<ColourSetTable> PriorityBlock::ColourSets(const std::vector<LandmarkOrdinal>& colours,
                                                      int dim) const {
  SimpleGraph coloured;
  SetColorMappingAndExtractColoredGraph(colours, ripsGraph_, coloured);
  return MetColourSets(coloured, globalIndex_, owned_, dim);
}
