#include "sampling/Subsampling.h"

#include "io/Failure.h"
#include "io/Progress.h"
#include "points/KdTree.h"
#include "sampling/DijkstraSearch.h"
#include "sampling/SearchNetwork.h"

VertexIndex RandomSelect(const UnclaimedSet& unclaimed, GlibcRandom& random) {
  return unclaimed.Select(random.Below(unclaimed.Size()));
}

namespace {

// The subsampling loop over any ball search: draws an unclaimed vertex at random, claims
// every vertex of its ball, records the landmark, until every vertex is claimed. A claimed
// vertex moves only to a strictly nearer landmark, so ties stay with the landmark drawn
// first. `forEachWithin(centre, visit)` calls visit(vertex, distance) for every vertex of the
// ball of `centre`, with distances of one monotone measure.
template <typename ForEachWithin>
Subsample SubsampleByBalls(int vertexCount, ForEachWithin&& forEachWithin, GlibcRandom& random) {
  Subsample subsample;
  subsample.colours.assign(static_cast<std::size_t>(vertexCount), -1);
  std::vector<double> best(static_cast<std::size_t>(vertexCount), 0.0);
  UnclaimedSet unclaimed(vertexCount);
  Progress::Stage stage("subsampling", static_cast<std::uint64_t>(vertexCount));
  while (!unclaimed.Empty()) {
    Progress::Reached(static_cast<std::uint64_t>(vertexCount - unclaimed.Size()));
    const LandmarkOrdinal ordinal = static_cast<LandmarkOrdinal>(subsample.landmarks.size());
    const VertexIndex landmark = RandomSelect(unclaimed, random);
    forEachWithin(landmark, [&](VertexIndex v, double distance) {
      LandmarkOrdinal& owner = subsample.colours[v];
      if (owner < 0) {
        unclaimed.Remove(v);
      } else if (!(best[v] > distance)) {
        return;
      }
      owner = ordinal;
      best[v] = distance;
    });
    // Only a negative radius leaves the centre outside its own ball; the loop would not end.
    if (unclaimed.Contains(landmark)) Fail("isolated point !!!");
    subsample.landmarks.push_back(landmark);
  }
  return subsample;
}

}  // namespace

Subsample DeltaSparseSampling_EuclideanDistance(const PointSet& points, double squaredDelta,
                                                GlibcRandom& random) {
  const KdTree tree(points);
  return SubsampleByBalls(
      static_cast<int>(points.points.size()),
      [&](VertexIndex centre, auto&& visit) {
        tree.ForEachWithin(points.points[centre].values, squaredDelta, visit);
      },
      random);
}

Subsample DeltaSparseSampling_GraphDistance(const SimpleGraph& graph, float delta,
                                            GlibcRandom& random) {
  const SearchNetwork network(graph);
  DijkstraSearch search(network);
  return SubsampleByBalls(
      network.VertexCount(),
      [&](VertexIndex centre, auto&& visit) {
        search.ForEachWithin(centre, static_cast<double>(delta), visit);
      },
      random);
}
