#ifndef CORVANE_POINT_CLOUD_RUN_H
#define CORVANE_POINT_CLOUD_RUN_H

#include <cstdint>
#include <optional>
#include <vector>

#include "Scale.h"
#include "points/KdTree.h"
#include "points/PointCloud.h"
#include "random/GlibcRandom.h"
#include "run/Run.h"
#include "run/RunParameters.h"
#include "sampling/NeighbourhoodGraph.h"
#include "sampling/SearchNetwork.h"

// The point-cloud roads at one epsilon for several deltas (a sweep): the Rips graph's search
// structures are built once and every run reads them, so a run costs only its subsampling,
// colouring and complex. Each run's result is byte for byte RunPointCloud's (or
// RunPointCloudByPriority's) with the same parameters and draws.
//
// Memory, held for the object's life beside the points: by Euclidean distance the tree (about
// the points' size again) and every point's neighbours above it (NeighbourRows: 4 bytes a
// pair, about 130 MB for 10^6 points at 60 neighbours); by graph distance the search network
// (its coded rows, about 0.6 bytes a directed edge, and the points' coordinates and 8 bytes a
// point: about 55 MB for the same points) and 4 bytes a point.
class PointCloudRun {
 public:
  // `points` must outlive the object. The watch is told "kd_tree", then "neighbour_rows"
  // (Euclidean distance) or "network" (graph distance).
  PointCloudRun(const PointCloud& points, Scale epsilon, bool useGraphDistance,
                const RunWatch& watch = Unwatched);
  // The object reads the points in every run: a temporary would be gone by then.
  PointCloudRun(PointCloud&& points, Scale epsilon, bool useGraphDistance,
                const RunWatch& watch = Unwatched) = delete;

  // parameters.epsilon and parameters.useGraphDistance must be the object's:
  // std::invalid_argument otherwise. The watch is told the stages after the search structures, then
  // nullptr.
  RunResult ByDraws(const RunParameters& parameters, GlibcRandom& random,
                    const RunWatch& watch = Unwatched) const;
  RunResult ByPriority(const RunParameters& parameters, std::uint64_t seed,
                       const RunWatch& watch = Unwatched) const;

 private:
  void RequireOwnParameters(const RunParameters& parameters) const;
  ColouredInput WithColouredRows(Subsample subsample, const RunWatch& watch) const;
  // The landmarks' colouring over the held rows or network, then the complex.
  RunResult Completed(Subsample subsample, const RunParameters& parameters,
                      const RunWatch& watch) const;

  const PointCloud& points_;
  Scale epsilon_;
  bool useGraphDistance_;
  // By Euclidean distance.
  std::optional<KdTree> tree_;
  NeighbourRows rows_;
  // By graph distance: vertex k of the network is input point inputOf_[k].
  std::optional<SearchNetwork> network_;
  std::vector<VertexIndex> inputOf_;
};

#endif
