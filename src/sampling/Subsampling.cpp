#include "sampling/Subsampling.h"

#include <algorithm>
#include <limits>

#include "LargeTables.h"
#include "Parallel.h"
#include "io/Failure.h"
#include "io/Progress.h"
#include "points/KdTree.h"
#include "sampling/ImprovingSearch.h"
#include "sampling/SearchNetwork.h"

VertexIndex RandomSelect(const UnclaimedSet& unclaimed, GlibcRandom& random) {
  return unclaimed.Select(random.Below(unclaimed.Size()));
}

namespace {

// Where the ball searches number the vertices otherwise than the input does: slot k holds
// input vertex inputOf[k]. Empty tables mean the input's own numbering.
class SlotOrder {
 public:
  explicit SlotOrder(const std::vector<VertexIndex>& inputOf) : inputOf_(inputOf) {
    if (inputOf_.empty()) return;
    slotOf_ = large_tables::Make<int>(inputOf_.size());
    parallel::For(static_cast<std::ptrdiff_t>(inputOf_.size()),
                  [&](std::ptrdiff_t k) { slotOf_[inputOf_[k]] = static_cast<VertexIndex>(k); });
  }
  bool IsInputOrder() const { return inputOf_.empty(); }
  VertexIndex InputOf(int slot) const { return inputOf_.empty() ? slot : inputOf_[slot]; }
  int SlotOf(VertexIndex v) const { return slotOf_.empty() ? v : slotOf_[v]; }

 private:
  const std::vector<VertexIndex>& inputOf_;
  std::vector<int> slotOf_;
};

// The subsampling loop over any ball search: draws an unclaimed vertex at random, gives the
// new landmark every vertex of its ball strictly nearer to it than to every landmark before
// (so ties stay with the landmark drawn first; an unclaimed vertex is infinitely far), records
// the landmark, until every vertex is claimed. `claimBall(centreSlot, take)` calls take(slot)
// once for each such vertex; the search keeps the distances. The draws are made in input
// order; the colours are kept by slot, the search's memory order.
template <typename ClaimBall>
Subsample SubsampleByBalls(int vertexCount, const SlotOrder& order, ClaimBall&& claimBall,
                           GlibcRandom& random) {
  Subsample subsample;
  subsample.colours =
      large_tables::Make<LandmarkOrdinal>(static_cast<std::size_t>(vertexCount), -1);
  UnclaimedSet unclaimed(vertexCount);
  Progress::Stage stage("subsampling", static_cast<std::uint64_t>(vertexCount));
  while (!unclaimed.Empty()) {
    Progress::Reached(static_cast<std::uint64_t>(vertexCount - unclaimed.Size()));
    const LandmarkOrdinal ordinal = static_cast<LandmarkOrdinal>(subsample.landmarks.size());
    const VertexIndex landmark = RandomSelect(unclaimed, random);
    claimBall(order.SlotOf(landmark), [&](int slot) {
      LandmarkOrdinal& owner = subsample.colours[slot];
      if (owner < 0) unclaimed.Remove(order.InputOf(slot));
      owner = ordinal;
    });
    // Only a negative radius leaves the centre outside its own ball; the loop would not end.
    if (unclaimed.Contains(landmark)) Fail("isolated point !!!");
    subsample.landmarks.push_back(landmark);
  }
  return subsample;
}

// The colours put from slot order into input order.
void InInputOrder(const SlotOrder& order, std::vector<LandmarkOrdinal>& colours) {
  if (order.IsInputOrder()) return;
  std::vector<LandmarkOrdinal> byInput = large_tables::Make<LandmarkOrdinal>(colours.size());
  parallel::For(static_cast<std::ptrdiff_t>(colours.size()), [&](std::ptrdiff_t k) {
    byInput[order.InputOf(static_cast<int>(k))] = colours[k];
  });
  colours.swap(byInput);
}

}  // namespace

Subsample DeltaSparseSamplingByEuclideanDistance(const PointCloud& points, double squaredDelta,
                                                 GlibcRandom& random) {
  return DeltaSparseSamplingByEuclideanDistance(KdTree(points), squaredDelta, random);
}

// A ball enters a node only when its box comes strictly nearer than the farthest of its points
// from their landmarks: no point of it can be improved otherwise, a point being no nearer than
// its node's box. The balls touch the claimed regions around them at a few boxes' cost.
Subsample DeltaSparseSamplingByEuclideanDistance(const KdTree& tree, double squaredDelta,
                                                 GlibcRandom& random) {
  const SlotOrder order(tree.pointIndex);
  Subsample subsample;
  {
    constexpr double kNone = std::numeric_limits<double>::infinity();
    std::vector<double> nearest = large_tables::Make(static_cast<std::size_t>(tree.Size()), kNone);
    std::vector<double> farthest = large_tables::Make(tree.nodes.size(), kNone);
    const auto enter = [&](int node, double boxDistance) { return boxDistance < farthest[node]; };
    const auto left = [&](int node) {
      const KdTree::Node& n = tree.nodes[node];
      if (n.low >= 0) {
        farthest[node] = std::max(farthest[n.low], farthest[n.high]);
      } else {
        farthest[node] = *std::max_element(nearest.begin() + n.begin, nearest.begin() + n.end);
      }
    };
    subsample = SubsampleByBalls(
        tree.Size(), order,
        [&](int centre, auto&& take) {
          tree.ForEachPositionWithin(
              tree.At(centre), squaredDelta, enter,
              [&](int slot, double d) {
                if (!(nearest[slot] > d)) return;
                nearest[slot] = d;
                take(slot);
              },
              left);
        },
        random);
  }
  InInputOrder(order, subsample.colours);
  return subsample;
}

Subsample DeltaSparseSamplingByGraphDistance(const SimpleGraph& graph, float delta,
                                             GlibcRandom& random) {
  return DeltaSparseSamplingByGraphDistance(SearchNetwork(graph), {}, delta, random);
}

Subsample DeltaSparseSamplingByGraphDistance(const SearchNetwork& network,
                                             const std::vector<VertexIndex>& inputOf, float delta,
                                             GlibcRandom& random) {
  const SlotOrder order(inputOf);
  // A path through a vertex that keeps its landmark L, at distance best <= d from the centre,
  // goes on at least as far from the centre as the same steps from L: every vertex it reaches
  // is L's (when within delta of L) at a distance no greater, or beyond delta from the centre.
  // So the ball's search goes on only through the vertices it improves, and finds each of them
  // at its distance: the colours are those of the whole ball.
  Subsample subsample;
  {
    ImprovingSearch search(network);
    subsample = SubsampleByBalls(
        network.VertexCount(), order,
        [&](int centre, auto&& take) { search.Improve(centre, static_cast<double>(delta), take); },
        random);
  }
  InInputOrder(order, subsample.colours);
  return subsample;
}
