#ifndef CORVANE_SUGGESTION_H
#define CORVANE_SUGGESTION_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "points/PointCloud.h"

class KdTree;

// Run parameters read from the data: from a sample of the points, the distribution of the
// neighbour counts as a function of the scale, an estimate of the intrinsic dimension, and the
// --epsilon, --delta and --dim that follow from them.
namespace suggest {

// The neighbour counts of the sampled points within one radius (the point itself not counted).
struct ScaleRow {
  double radius = 0;
  double mean = 0;
  double lowQuantile = 0;  // the count that 5 % of the sampled points fall below
  double lowTenth = 0;     // the count that 10 % of them fall below
  double minimum = 0;
};

struct Suggestion {
  std::size_t points = 0;
  unsigned int ambientDimension = 0;
  std::size_t sampled = 0;
  double intrinsicDimension = 0;  // the maximum-likelihood estimate from 20 nearest neighbours
  int roundedDimension = 0;
  int targetNeighbours = 0;  // wanted within epsilon at the sparsest 5 % of the points
  std::vector<ScaleRow> scales;
  double epsilon = 0;
  double meanAtEpsilon = 0;
  double lowQuantileAtEpsilon = 0;
  double delta = 0;
  double deltaLow = 0;
  double deltaHigh = 0;
  int dim = 0;
  double landmarksLow = 0;  // the expected number of landmarks at `delta`, a range
  double landmarksHigh = 0;
  bool uneven = false;  // the low quantile at epsilon is under half the mean
  // A plain run at the suggested values: its peak resident memory, and its work in seconds of
  // one core (its wall time on c cores is about that over c). Rough guides from the points
  // and their mean count within epsilon; the memory measured within a factor of 2.
  double peakBytes = 0;
  double coreSeconds = 0;
};

// The suggestion for `points` from `sampleSize` of them, drawn with `seed`; the same points,
// size and seed give the same suggestion. Ends the run when there are fewer than 30 points.
Suggestion Suggest(const PointCloud& points, std::size_t sampleSize, std::uint32_t seed);

// How many neighbours within `epsilon` the sparsest tenth of `sampleSize` sampled points have
// (the 10 % quantile of their counts), against the count the intrinsic dimension wants; `tree`
// is the points' own (KdTree(points)), read only.
struct SparseNeighbours {
  double lowTenth = 0;
  int target = 0;
  int dimension = 0;
};
SparseNeighbours NeighboursOfTheSparsestTenth(const PointCloud& points, const KdTree& tree,
                                              double epsilon, std::size_t sampleSize);

// A table for people, and one JSON object for scripts, each ending with a line feed.
std::string FormatTable(const Suggestion& suggestion);
std::string FormatJson(const Suggestion& suggestion);

}  // namespace suggest

#endif
