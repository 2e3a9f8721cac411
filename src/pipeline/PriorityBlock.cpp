#include "pipeline/PriorityBlock.h"

#include <omp.h>

#include <algorithm>

#include "graph/SimpleGraph.h"
#include "sampling/Colouring.h"
#include "sampling/NeighbourhoodGraph.h"
#include "sampling/PriorityOrder.h"

PriorityBlock::PriorityBlock(const PointSet& points, std::vector<VertexIndex> globalIndex,
                             std::vector<bool> owned, Scale epsilon, Scale delta,
                             bool useGraphDistance, std::uint64_t seed)
    : globalIndex_(std::move(globalIndex)), owned_(std::move(owned)), epsilon_(epsilon) {
  std::vector<std::uint64_t> priority(globalIndex_.size());
  for (std::size_t v = 0; v < priority.size(); ++v) {
    priority[v] = PointPriority(seed, globalIndex_[v]);
  }
  PriorityRounds::BallSearch search =
      useGraphDistance ? NetworkBalls(points, epsilon, delta) : TreeBalls(points, delta);
  rounds_ = std::make_unique<PriorityRounds>(std::move(priority), owned_, std::move(search),
                                             omp_get_max_threads());
}

double PriorityBlock::HaloRadius(Scale epsilon, Scale delta, int dim) {
  const double radius =
      std::max(static_cast<double>(delta.Value()), dim * static_cast<double>(epsilon.Value()));
  return radius * (1 + 1e-5) + 1e-30;
}

// The searches of the single-machine order on the block's points: a ball and every path of
// length at most delta from an own point lie within the halo.
PriorityRounds::BallSearch PriorityBlock::TreeBalls(const PointSet& points, Scale delta) {
  tree_ = std::make_unique<KdTree>(points);
  positionOf_.resize(Size());
  for (int k = 0; k < tree_->Size(); ++k) positionOf_[tree_->pointIndex[k]] = k;
  const double squaredDelta = delta.Square();
  return [this, squaredDelta](int, VertexIndex centre, const PriorityRounds::Visit& visit) {
    tree_->ForEachWithin(tree_->At(positionOf_[centre]), squaredDelta, visit);
  };
}

PriorityRounds::BallSearch PriorityBlock::NetworkBalls(const PointSet& points, Scale epsilon,
                                                       Scale delta) {
  {
    KdTree tree(points);
    network_ = std::make_unique<SearchNetwork>(BuildNeighbourhoodNetwork(tree, epsilon.Square()));
    inputOf_ = std::move(tree.pointIndex);
  }
  positionOf_.resize(Size());
  for (std::size_t k = 0; k < inputOf_.size(); ++k) {
    positionOf_[inputOf_[k]] = static_cast<int>(k);
  }
  const int threads = omp_get_max_threads();
  searches_.reserve(static_cast<std::size_t>(threads));
  for (int t = 0; t < threads; ++t) searches_.emplace_back(*network_);
  const double radius = static_cast<double>(delta.Value());
  return [this, radius](int thread, VertexIndex centre, const PriorityRounds::Visit& visit) {
    searches_[thread].ForEachWithin(positionOf_[centre], radius,
                                    [&](int position, double d) { visit(inputOf_[position], d); });
  };
}

std::vector<ColourSetTable> PriorityBlock::ColourSets(const std::vector<LandmarkOrdinal>& colours,
                                                      int dim, const PointSet* births) const {
  SimpleGraph coloured;
  if (tree_) {
    BuildColouredNeighbourhoodGraph(*tree_, epsilon_.Square(), colours, coloured);
  } else {
    SetColourMappingAndExtractColouredGraph(colours, *network_, inputOf_, coloured);
  }
  if (births) SetSquaredEdgeLengths(*births, coloured);
  return MetColourSets(coloured, globalIndex_, owned_, dim, births != nullptr);
}
