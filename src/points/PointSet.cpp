#include "points/PointSet.h"

#include <algorithm>

#include "Parallel.h"

namespace {

// Strict comparisons keep the first of equal coordinates, such as 0 and -0.
void ExtendCorners(const LongVector& point, LongVector& lower, LongVector& upper) {
  for (int j = 0; j < point.dimension; ++j) {
    if (point[j] > upper[j]) upper[j] = point[j];
    if (lower[j] > point[j]) lower[j] = point[j];
  }
}

}  // namespace

// The corners of each chunk of points, then of the chunks in input order: the same corners as
// one pass in order.
void PointSet::FindCorners() {
  constexpr std::size_t kChunkPoints = std::size_t{1} << 16;
  const std::size_t chunks = (points.size() + kChunkPoints - 1) / kChunkPoints;
  std::vector<LongVector> lowers(chunks), uppers(chunks);
  parallel::ForEachPiece(static_cast<std::ptrdiff_t>(chunks), [&](std::ptrdiff_t k) {
    const std::size_t begin = static_cast<std::size_t>(k) * kChunkPoints;
    const std::size_t end = std::min(points.size(), begin + kChunkPoints);
    lowers[k] = points[begin];
    uppers[k] = points[begin];
    for (std::size_t i = begin + 1; i < end; ++i) ExtendCorners(points[i], lowers[k], uppers[k]);
  });
  LongVector lower, upper;
  for (std::size_t k = 0; k < chunks; ++k) {
    if (k == 0) {
      lower = std::move(lowers[0]);
      upper = std::move(uppers[0]);
    } else {
      ExtendCorners(lowers[k], lower, upper);
      ExtendCorners(uppers[k], lower, upper);
    }
  }
  minCorner = std::move(lower);
  maxCorner = std::move(upper);
}
