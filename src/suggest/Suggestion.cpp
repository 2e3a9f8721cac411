#include "suggest/Suggestion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <random>

#include "Parallel.h"
#include "io/Failure.h"
#include "points/KdTree.h"

namespace suggest {

namespace {

constexpr std::size_t kLeastPoints = 30;
constexpr int kDimensionNeighbours = 20;  // for the intrinsic dimension estimate
constexpr double kLowQuantile = 0.05;
// The table's radii: epsilon times 2^(k/4) for k from -8 to 4, a quarter to twice epsilon.
constexpr int kFirstStep = -8;
constexpr int kLastStep = 4;

// A plain run's peak memory is what the process holds to start, plus per point a share of the
// graph that grows with its m neighbours within epsilon and one of the cliques that meet
// several landmarks' cells, which grows with m^2 and the complex's top dimension. Measured on
// surfaces at 10^5 and 10^6 points (dim 1 to 3) and on solids at 10^4 (dim 4).
constexpr double kProcessBytes = 6e6;
constexpr double kGraphBytesPerNeighbour = 3;
constexpr double kCliqueBytesPerSquaredNeighbours[] = {0, 0, 0.02, 0.04, 0.015};
// A run's work follows its memory: 22 core-seconds (1.5 s on 15 idle cores) for 385 MB, a
// torus of 10^6 points at 73 neighbours; one measurement, so a rougher guide than the memory.
constexpr double kCoreSecondsPerByte = 22.0 / 385e6;

double CliqueBytesPerSquaredNeighbours(int dim) {
  constexpr int kLast = static_cast<int>(std::size(kCliqueBytesPerSquaredNeighbours)) - 1;
  return kCliqueBytesPerSquaredNeighbours[std::clamp(dim, 0, kLast)];
}

// `sampleSize` indices of the points, drawn uniformly with a fixed generator (its sequence is
// the same on every platform); every point when there are no more.
std::vector<int> SampleIndices(std::size_t points, std::size_t sampleSize, std::uint32_t seed) {
  std::vector<int> indices;
  if (sampleSize >= points) {
    for (std::size_t i = 0; i < points; ++i) indices.push_back(static_cast<int>(i));
    return indices;
  }
  std::mt19937 generator(seed);
  for (std::size_t k = 0; k < sampleSize; ++k) {
    const std::uint64_t draw = (static_cast<std::uint64_t>(generator()) * points) >> 32;
    indices.push_back(static_cast<int>(draw));
  }
  return indices;
}

// The diagonal of the box around the points, measured on the points themselves (a set made
// from an array or a sampler need not carry its corners): the tree's root box is their tight
// box, float for float, so this is the diagonal of the box folded over the points in double.
// At least one point.
double Diagonal(const KdTree& tree) {
  double sum = 0;
  for (int j = 0; j < tree.dimension; ++j) {
    const double side = static_cast<double>(tree.boxHigh[j]) - static_cast<double>(tree.boxLow[j]);
    sum += side * side;
  }
  return std::sqrt(sum);
}

// The ascending distances from the point to all the others within `radius`.
std::vector<double> DistancesWithin(const KdTree& tree, const Coordinate* point, double radius) {
  std::vector<double> distances;
  bool selfSkipped = false;
  tree.ForEachPositionWithin(point, radius * radius, [&](int, double squared) {
    if (squared == 0 && !selfSkipped) {
      selfSkipped = true;
      return;
    }
    distances.push_back(std::sqrt(squared));
  });
  std::sort(distances.begin(), distances.end());
  return distances;
}

// The ascending distances to the k nearest other points, the radius of the search doubled from
// `radius` until they are within it.
std::vector<double> NearestDistances(const KdTree& tree, const Coordinate* point, int k,
                                     double radius, double diagonal) {
  for (;;) {
    std::vector<double> distances = DistancesWithin(tree, point, radius);
    if (distances.size() >= static_cast<std::size_t>(k) || radius > 2 * diagonal) {
      distances.resize(std::min(distances.size(), static_cast<std::size_t>(k)));
      return distances;
    }
    radius *= 2;
  }
}

// The k-th nearest distances of every sampled point. Each point's search is taken by whichever
// thread is free, as are the other searches of the sample below: a few hundred searches of
// tens of microseconds, which parallel::For would give all to one thread.
std::vector<std::vector<double>> NearestOfSample(const KdTree& tree, const PointCloud& points,
                                                 const std::vector<int>& sample, int k,
                                                 double diagonal) {
  // The radius holding k points were they spread along a curve, so at most that many for
  // points on any shape: the search doubles from there instead of sorting a crowd.
  const double start = diagonal * static_cast<double>(k) / static_cast<double>(points.Size());
  std::vector<std::vector<double>> nearest(sample.size());
  parallel::ForEachPiece(static_cast<std::ptrdiff_t>(sample.size()), [&](std::ptrdiff_t s) {
    nearest[s] = NearestDistances(tree, points.Point(static_cast<PointCount>(sample[s])), k, start,
                                  diagonal);
  });
  return nearest;
}

// The maximum-likelihood estimate of the dimension from each point's nearest distances
// T_1 <= ... <= T_k, (k - 1) / sum log(T_k / T_j), combined over the points by the mean of
// its inverse; points with coincident neighbours tell nothing and are left out.
double IntrinsicDimension(const std::vector<std::vector<double>>& nearest) {
  double inverseSum = 0;
  std::size_t counted = 0;
  for (const std::vector<double>& distances : nearest) {
    if (distances.size() < 2 || distances.front() <= 0) continue;
    double logSum = 0;
    for (std::size_t j = 0; j + 1 < distances.size(); ++j) {
      logSum += std::log(distances.back() / distances[j]);
    }
    if (logSum <= 0) continue;
    inverseSum += logSum / static_cast<double>(distances.size() - 1);
    ++counted;
  }
  return counted == 0 || inverseSum <= 0 ? 0 : static_cast<double>(counted) / inverseSum;
}

// Surfaces want about 60 neighbours within epsilon where the points are sparsest; shapes of
// three dimensions about 160; each further dimension twice as many.
int TargetNeighbours(int dimension, std::size_t points) {
  const int target = dimension <= 2 ? 60 : 160 << std::min(dimension - 3, 4);
  return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(target), points - 1));
}

// The position of the low quantile among `count` sorted values.
std::size_t LowQuantileIndex(std::size_t count) {
  return static_cast<std::size_t>(kLowQuantile * static_cast<double>(count - 1));
}

double AtIndex(std::vector<double> values, std::size_t index) {
  std::sort(values.begin(), values.end());
  return values[index];
}

ScaleRow RowAt(const std::vector<std::vector<double>>& within, double radius) {
  std::vector<double> counts;
  for (const std::vector<double>& distances : within) {
    counts.push_back(static_cast<double>(
        std::upper_bound(distances.begin(), distances.end(), radius) - distances.begin()));
  }
  ScaleRow row;
  row.radius = radius;
  for (double count : counts) row.mean += count / static_cast<double>(counts.size());
  row.lowQuantile = AtIndex(counts, LowQuantileIndex(counts.size()));
  row.lowTenth =
      AtIndex(counts, static_cast<std::size_t>(0.1 * static_cast<double>(counts.size() - 1)));
  row.minimum = *std::min_element(counts.begin(), counts.end());
  return row;
}

}  // namespace

Suggestion Suggest(const PointCloud& points, std::size_t sampleSize, std::uint32_t seed) {
  if (points.Size() < kLeastPoints) {
    Fail("Too few points to suggest parameters: " + std::to_string(points.Size()) + ", at least " +
         std::to_string(kLeastPoints) + " are needed");
  }
  Suggestion suggestion;
  suggestion.points = points.Size();
  suggestion.ambientDimension = points.Dimension();
  const KdTree tree(points);
  const double diagonal = Diagonal(tree);
  const std::vector<int> sample = SampleIndices(points.Size(), sampleSize, seed);
  suggestion.sampled = sample.size();

  suggestion.intrinsicDimension =
      IntrinsicDimension(NearestOfSample(tree, points, sample, kDimensionNeighbours, diagonal));
  suggestion.roundedDimension =
      std::max(1, static_cast<int>(std::lround(suggestion.intrinsicDimension)));
  suggestion.targetNeighbours = TargetNeighbours(suggestion.roundedDimension, points.Size());

  // Epsilon: the radius within which all but the sparsest 5 % of the points have the target.
  std::vector<double> targetRadius;
  for (const std::vector<double>& distances :
       NearestOfSample(tree, points, sample, suggestion.targetNeighbours, diagonal)) {
    targetRadius.push_back(distances.back());
  }
  // No more sampled points reach the target only beyond epsilon than lie below the low
  // quantile, so the low quantile of the counts within epsilon is the target or more.
  suggestion.epsilon =
      AtIndex(targetRadius, targetRadius.size() - 1 - LowQuantileIndex(targetRadius.size()));

  const double widest = suggestion.epsilon * std::pow(2.0, kLastStep / 4.0);
  std::vector<std::vector<double>> within(sample.size());
  parallel::ForEachPiece(static_cast<std::ptrdiff_t>(sample.size()), [&](std::ptrdiff_t s) {
    within[s] = DistancesWithin(tree, points.Point(static_cast<PointCount>(sample[s])), widest);
  });
  for (int step = kFirstStep; step <= kLastStep; ++step) {
    suggestion.scales.push_back(RowAt(within, suggestion.epsilon * std::pow(2.0, step / 4.0)));
  }
  const ScaleRow atEpsilon = RowAt(within, suggestion.epsilon);
  suggestion.meanAtEpsilon = atEpsilon.mean;
  suggestion.lowQuantileAtEpsilon = atEpsilon.lowQuantile;
  suggestion.uneven = atEpsilon.lowQuantile < 0.5 * atEpsilon.mean;

  suggestion.delta = 3 * suggestion.epsilon;
  suggestion.deltaLow = 2 * suggestion.epsilon;
  suggestion.deltaHigh = 4 * suggestion.epsilon;
  suggestion.dim = suggestion.roundedDimension + 1;
  // Landmarks delta apart: balls of radius delta cover the points, those of delta / 2 are
  // disjoint; the counts grow as the radius to the intrinsic dimension.
  const double d = suggestion.intrinsicDimension;
  const double n = static_cast<double>(suggestion.points);
  suggestion.landmarksLow = std::max(1.0, n / (atEpsilon.mean * std::pow(3.0, d)));
  suggestion.landmarksHigh = std::max(1.0, n / (atEpsilon.mean * std::pow(1.5, d)));
  const double m = atEpsilon.mean;
  const double runBytes =
      n * (kGraphBytesPerNeighbour * m + CliqueBytesPerSquaredNeighbours(suggestion.dim) * m * m);
  suggestion.peakBytes = kProcessBytes + runBytes;
  suggestion.coreSeconds = kCoreSecondsPerByte * runBytes;
  return suggestion;
}

SparseNeighbours NeighboursOfTheSparsestTenth(const PointCloud& points, const KdTree& tree,
                                              double epsilon, std::size_t sampleSize) {
  SparseNeighbours sparse;
  if (points.Size() < kLeastPoints) return sparse;
  const std::vector<int> sample = SampleIndices(points.Size(), sampleSize, 1);
  const double dimension = IntrinsicDimension(
      NearestOfSample(tree, points, sample, kDimensionNeighbours, Diagonal(tree)));
  sparse.dimension = std::max(1, static_cast<int>(std::lround(dimension)));
  sparse.target = TargetNeighbours(sparse.dimension, points.Size());
  std::vector<double> counts(sample.size());
  parallel::ForEachPiece(static_cast<std::ptrdiff_t>(sample.size()), [&](std::ptrdiff_t s) {
    counts[s] = static_cast<double>(
        DistancesWithin(tree, points.Point(static_cast<PointCount>(sample[s])), epsilon).size());
  });
  sparse.lowTenth = AtIndex(counts, static_cast<std::size_t>(0.1 * (counts.size() - 1)));
  return sparse;
}

namespace {

std::string Number(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

std::string Megabytes(double bytes) {
  return Number(bytes / 1048576.0, 3) + " MB";
}

}  // namespace

std::string FormatTable(const Suggestion& s) {
  std::string text = std::to_string(s.points) + " points in R^" +
                     std::to_string(s.ambientDimension) + ", " + std::to_string(s.sampled) +
                     " sampled\n";
  text += "intrinsic dimension about " + Number(s.intrinsicDimension, 3) + "\n\n";
  text += "neighbours of the sampled points within a radius\n";
  text += "      radius        mean   lowest 5%  lowest 10%     fewest\n";
  for (const ScaleRow& row : s.scales) {
    char line[128];
    std::snprintf(line, sizeof line, "%12.6g %11.1f %11.0f %11.0f %10.0f\n", row.radius, row.mean,
                  row.lowQuantile, row.lowTenth, row.minimum);
    text += line;
  }
  text += "\nsuggested: --epsilon " + Number(s.epsilon, 6) + " --delta " + Number(s.delta, 6) +
          " --dim " + std::to_string(s.dim) + "\n";
  text += "  epsilon: " + std::to_string(s.targetNeighbours) +
          " or more neighbours for all but the sparsest 5% of the points (mean " +
          Number(s.meanAtEpsilon, 4) + ")\n";
  text += "  delta: useful from " + Number(s.deltaLow, 6) + " to " + Number(s.deltaHigh, 6) +
          "; keep it below the thinnest part and half the narrowest gap of the shape\n";
  text += "  expected landmarks at this delta: about " + Number(s.landmarksLow, 3) + " to " +
          Number(s.landmarksHigh, 3) + "\n";
  text += "  expected run at these values: peak memory about " + Megabytes(s.peakBytes) +
          ", work about " + Number(s.coreSeconds, 2) + " core-seconds (rough guides)\n";
  if (s.uneven) {
    text += "uneven density: the sparsest 5% of the points have " +
            Number(s.lowQuantileAtEpsilon, 4) + " neighbours within epsilon where the mean is " +
            Number(s.meanAtEpsilon, 4) +
            "; epsilon is chosen for the sparse parts, so the dense parts cost more\n";
  }
  return text;
}

std::string FormatJson(const Suggestion& s) {
  std::string text = "{\"points\": " + std::to_string(s.points) +
                     ", \"ambient_dimension\": " + std::to_string(s.ambientDimension) +
                     ", \"sampled\": " + std::to_string(s.sampled) +
                     ", \"intrinsic_dimension\": " + Number(s.intrinsicDimension, 9) +
                     ", \"target_neighbours\": " + std::to_string(s.targetNeighbours) +
                     ", \"scales\": [";
  for (std::size_t k = 0; k < s.scales.size(); ++k) {
    const ScaleRow& row = s.scales[k];
    text += std::string(k == 0 ? "" : ", ") + "{\"radius\": " + Number(row.radius, 9) +
            ", \"mean\": " + Number(row.mean, 9) +
            ", \"low_quantile\": " + Number(row.lowQuantile, 9) +
            ", \"low_tenth\": " + Number(row.lowTenth, 9) +
            ", \"minimum\": " + Number(row.minimum, 9) + "}";
  }
  text += "], \"epsilon\": " + Number(s.epsilon, 9) + ", \"delta\": " + Number(s.delta, 9) +
          ", \"delta_range\": [" + Number(s.deltaLow, 9) + ", " + Number(s.deltaHigh, 9) +
          "], \"dim\": " + std::to_string(s.dim) + ", \"landmarks\": [" +
          Number(s.landmarksLow, 9) + ", " + Number(s.landmarksHigh, 9) +
          "], \"uneven\": " + (s.uneven ? "true" : "false") +
          ", \"estimate\": {\"peak_bytes\": " + Number(s.peakBytes, 9) +
          ", \"core_seconds\": " + Number(s.coreSeconds, 9) + "}}\n";
  return text;
}

}  // namespace suggest
