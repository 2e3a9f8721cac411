/*
 * Decides the landmarks of one spatial block by priority, lists the colour sets its own points
 * meet, and reduces the lists of all blocks to one. The constructor builds either a kd-tree or a
 * search network and wraps it as the ball search that drives the rounds. Once the colours are
 * known, ColourSets reads that same structure again, and whether `tree_` is set tells it which one
 * there is. Row numbers serve inside a block, global indices between blocks, and ranks of those
 * indices in the final reduction.
 */
#include "pipeline/PriorityBlock.h"

#include <omp.h>

#include <algorithm>
#include <numeric>

#include "complex/WalkKey.h"
#include "graph/SimpleGraph.h"
#include "sampling/Colouring.h"
#include "sampling/NeighbourhoodGraph.h"
#include "sampling/PriorityOrder.h"

PriorityBlock::PriorityBlock(const PointCloud& points, std::vector<GlobalIndex> globalIndex,
                             std::vector<bool> owned, Scale epsilon, Scale delta,
                             bool useGraphDistance, std::uint64_t seed)
    : globalIndex_(std::move(globalIndex)), owned_(std::move(owned)), epsilon_(epsilon) {
  std::vector<std::uint64_t> priority(globalIndex_.size());
  for (std::size_t v = 0; v < priority.size(); ++v) {
    // The priority comes from the global index and not from the row, so a point gets the same one
    // in every block that holds it, whether as an own point or in the halo.
    priority[v] = PointPriority(seed, static_cast<std::uint64_t>(globalIndex_[v]));
  }
  PriorityRounds::BallSearch search =
      useGraphDistance ? NetworkBalls(points, epsilon, delta) : TreeBalls(points, delta);
  // `owned_` is copied and not moved, because ColourSets reads it again after the rounds.
  rounds_ = std::make_unique<PriorityRounds>(std::move(priority), owned_, std::move(search),
                                             omp_get_max_threads());
}

double PriorityBlock::HaloRadius(Scale epsilon, Scale delta, int dim) {
  const double radius =
      std::max(static_cast<double>(delta.Value()), dim * static_cast<double>(epsilon.Value()));
  // With delta 0.5, epsilon 0.2 and dim 3 the larger term is 0.6 and the result about 0.600006.
  // The added constant keeps the radius above zero when both scales are 0.
  return radius * (1 + 1e-5) + 1e-30;
}

// The searches of the single-machine order on the block's points: a ball and every path of
// length at most delta from an own point lie within the halo.
PriorityRounds::BallSearch PriorityBlock::TreeBalls(const PointCloud& points, Scale delta) {
  tree_ = std::make_unique<KdTree>(points);
  positionOf_.resize(Size());
  // Inverts the tree's order: if pointIndex[0] is 5, then positionOf_[5] is 0.
  for (int k = 0; k < tree_->Size(); ++k) positionOf_[tree_->pointIndex[k]] = k;
  const double squaredDelta = delta.Square();
  // The search captures `this`, so the block must stay at its address while the rounds use it. The
  // thread number is ignored, as the one tree serves all threads.
  return [this, squaredDelta](int, VertexIndex centre, const PriorityRounds::Visit& visit) {
    tree_->ForEachWithin(tree_->At(positionOf_[centre]), squaredDelta, visit);
  };
}

PriorityRounds::BallSearch PriorityBlock::NetworkBalls(const PointCloud& points, Scale epsilon,
                                                       Scale delta) {
  {
    // The inner scope frees the tree before the searches are made; the network and the order taken
    // from the tree are what remain.
    KdTree tree(points);
    network_ = std::make_unique<SearchNetwork>(SearchNetwork::OfNeighbours(tree, epsilon.Square()));
    inputOf_ = std::move(tree.pointIndex);
  }
  positionOf_.resize(Size());
  for (std::size_t k = 0; k < inputOf_.size(); ++k) {
    positionOf_[inputOf_[k]] = static_cast<int>(k);
  }
  const int threads = omp_get_max_threads();
  searches_.reserve(static_cast<std::size_t>(threads));
  // A search for each thread, so that balls running at once do not share one; the thread number
  // picks it.
  for (int t = 0; t < threads; ++t) searches_.emplace_back(*network_);
  const double radius = static_cast<double>(delta.Value());
  return [this, radius](int thread, VertexIndex centre, const PriorityRounds::Visit& visit) {
    // The centre goes from row to network position, and each point found goes back from position
    // to row before `visit` sees it.
    searches_[thread].ForEachWithin(positionOf_[centre], radius,
                                    [&](int position, double d) { visit(inputOf_[position], d); });
  };
}

std::vector<BlockColourSets> PriorityBlock::ColourSets(const std::vector<LandmarkOrdinal>& colours,
                                                       int dim, const PointCloud* births) const {
  ColouredGraph colouredRows;
  if (tree_) {
    BuildColouredNeighbourhoodGraph(*tree_, epsilon_.Square(), colours, colouredRows);
  } else {
    SetColourMappingAndExtractColouredGraph(colours, *network_, inputOf_, colouredRows);
  }
  SimpleGraph coloured = SimpleGraphOf(colouredRows);
  // Frees the rows once they are copied into the simple graph, before the cliques are walked.
  colouredRows = ColouredGraph();
  if (births) SetSquaredEdgeLengths(*births, coloured);
  // The rows ascend with their global indices, so row numbers order the keys as the global
  // indices do; the vertex half is then moved out of the key.
  std::vector<VertexIndex> rows(Size());
  std::iota(rows.begin(), rows.end(), 0);
  std::vector<BlockColourSets> sets;
  for (ColourSetTable& table : MetColourSets(coloured, rows, owned_, dim, births != nullptr)) {
    BlockColourSets& met = sets.emplace_back();
    met.vertex.reserve(table.Size());
    for (std::uint64_t& key : table.firstMet) {
      // A key of (3 << 32) | 5 gives the global index of row 3 to `vertex` and keeps 5, the place,
      // in the table.
      met.vertex.push_back(globalIndex_[key >> 32]);
      key &= 0xFFFFFFFFu;
    }
    met.table = std::move(table);
  }
  return sets;
}

namespace {

// The rank of every set's vertex among all of them.
std::vector<std::uint32_t> VertexRanks(const std::vector<GlobalIndex>& vertices,
                                       const std::vector<GlobalIndex>& distinct) {
  std::vector<std::uint32_t> ranks(vertices.size());
  for (std::size_t k = 0; k < vertices.size(); ++k) {
    // With distinct {4, 9, 20}, vertex 9 gets rank 1. Every vertex must occur in `distinct`, or it
    // would get the rank of a neighbour.
    ranks[k] = static_cast<std::uint32_t>(
        std::lower_bound(distinct.begin(), distinct.end(), vertices[k]) - distinct.begin());
  }
  return ranks;
}

}  // namespace

// The blocks' tables are joined first, so the reduction is one pass over them all.
std::vector<ColourSetTable> ReducedColourSets(
    const std::vector<std::vector<BlockColourSets>>& perBlock, int dim) {
  std::vector<GlobalIndex> distinct;
  for (const std::vector<BlockColourSets>& block : perBlock) {
    for (const BlockColourSets& met : block) {
      // Gathered over all blocks and dimensions before any rank is given, so that ranks from
      // different blocks compare.
      distinct.insert(distinct.end(), met.vertex.begin(), met.vertex.end());
    }
  }
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::vector<ColourSetTable> joined(static_cast<std::size_t>(dim));
  std::vector<ColourSetTable> reduced(static_cast<std::size_t>(dim));
  for (int d = 1; d <= dim; ++d) joined[d - 1].dimension = reduced[d - 1].dimension = d;
  for (const std::vector<BlockColourSets>& block : perBlock) {
    for (std::size_t t = 0; t < block.size(); ++t) {
      const ColourSetTable& met = block[t].table;
      ColourSetTable& into = joined[t];
      // Colours, births and keys are appended in the same block order, which keeps a row's entries
      // aligned across the three lists.
      into.colours.insert(into.colours.end(), met.colours.begin(), met.colours.end());
      into.births.insert(into.births.end(), met.births.begin(), met.births.end());
      const std::vector<std::uint32_t> ranks = VertexRanks(block[t].vertex, distinct);
      for (std::size_t row = 0; row < met.Size(); ++row) {
        // The cast loses nothing, as ColourSets has already cut the key down to its low 32 bits.
        into.firstMet.push_back(
            WalkKey::Of(ranks[row], static_cast<std::uint32_t>(met.firstMet[row])));
      }
    }
  }
  MergeColourSets(reduced, joined);
  return reduced;
}
