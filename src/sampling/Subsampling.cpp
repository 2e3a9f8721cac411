#include "sampling/Subsampling.h"

#include "LargeTables.h"
#include "Parallel.h"
#include "io/Failure.h"
#include "io/Progress.h"
#include "points/KdTree.h"
#include "sampling/DijkstraSearch.h"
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
  VertexIndex InputOf(int slot) const { return inputOf_.empty() ? slot : inputOf_[slot]; }
  int SlotOf(VertexIndex v) const { return slotOf_.empty() ? v : slotOf_[v]; }

 private:
  const std::vector<VertexIndex>& inputOf_;
  std::vector<int> slotOf_;
};

// The subsampling loop over any ball search: draws an unclaimed vertex at random, claims
// every vertex of its ball, records the landmark, until every vertex is claimed. A claimed
// vertex moves only to a strictly nearer landmark, so ties stay with the landmark drawn
// first. `forEachWithin(centreSlot, visit)` calls visit(slot, distance) for every vertex of
// the ball of the centre, with distances of one monotone measure; visit returns whether the
// vertex took the new landmark, which a search by paths may use to stop there. The draws are
// made in input order; the colours and distances are kept by slot, the search's memory
// order, and put in input order at the end.
template <typename ForEachWithin>
Subsample SubsampleByBalls(int vertexCount, const SlotOrder& order, ForEachWithin&& forEachWithin,
                           GlibcRandom& random) {
  Subsample subsample;
  std::vector<LandmarkOrdinal> colourAt =
      large_tables::Make<LandmarkOrdinal>(static_cast<std::size_t>(vertexCount), -1);
  std::vector<double> best = large_tables::Make(static_cast<std::size_t>(vertexCount), 0.0);
  UnclaimedSet unclaimed(vertexCount);
  Progress::Stage stage("subsampling", static_cast<std::uint64_t>(vertexCount));
  while (!unclaimed.Empty()) {
    Progress::Reached(static_cast<std::uint64_t>(vertexCount - unclaimed.Size()));
    const LandmarkOrdinal ordinal = static_cast<LandmarkOrdinal>(subsample.landmarks.size());
    const VertexIndex landmark = RandomSelect(unclaimed, random);
    forEachWithin(order.SlotOf(landmark), [&](int slot, double distance) {
      LandmarkOrdinal& owner = colourAt[slot];
      if (owner < 0) {
        unclaimed.Remove(order.InputOf(slot));
      } else if (!(best[slot] > distance)) {
        return false;
      }
      owner = ordinal;
      best[slot] = distance;
      return true;
    });
    // Only a negative radius leaves the centre outside its own ball; the loop would not end.
    if (unclaimed.Contains(landmark)) Fail("isolated point !!!");
    subsample.landmarks.push_back(landmark);
  }
  std::vector<double>().swap(best);
  subsample.colours = large_tables::Make<LandmarkOrdinal>(colourAt.size());
  parallel::For(vertexCount,
                [&](std::ptrdiff_t k) { subsample.colours[order.InputOf(k)] = colourAt[k]; });
  return subsample;
}

}  // namespace

Subsample DeltaSparseSamplingByEuclideanDistance(const PointCloud& points, double squaredDelta,
                                                 GlibcRandom& random) {
  return DeltaSparseSamplingByEuclideanDistance(KdTree(points), squaredDelta, random);
}

Subsample DeltaSparseSamplingByEuclideanDistance(const KdTree& tree, double squaredDelta,
                                                 GlibcRandom& random) {
  const SlotOrder order(tree.pointIndex);
  return SubsampleByBalls(
      tree.Size(), order,
      [&](int centre, auto&& visit) {
        tree.ForEachPositionWithin(tree.At(centre), squaredDelta, visit);
      },
      random);
}

Subsample DeltaSparseSamplingByGraphDistance(const SimpleGraph& graph, float delta,
                                             GlibcRandom& random) {
  return DeltaSparseSamplingByGraphDistance(SearchNetwork(graph), {}, delta, random);
}

Subsample DeltaSparseSamplingByGraphDistance(const SearchNetwork& network,
                                             const std::vector<VertexIndex>& inputOf, float delta,
                                             GlibcRandom& random) {
  DijkstraSearch search(network);
  const SlotOrder order(inputOf);
  // A path through a vertex that keeps its landmark L, at distance best <= d from the centre,
  // goes on at least as far from the centre as the same steps from L: every vertex it reaches
  // is L's (when within delta of L) at a distance no greater, or beyond delta from the centre.
  // So the ball's search goes on only through the vertices it claims, and finds each of them
  // at its distance: the colours are those of the whole ball.
  return SubsampleByBalls(
      network.VertexCount(), order,
      [&](int centre, auto&& visit) {
        search.ForEachWithinThrough(centre, static_cast<double>(delta), visit);
      },
      random);
}
