/*
 * Manages the storage of a cloud's coordinates and computes its bounding box. Coordinates live
 * either in own_ or behind borrowed_, with owner_ keeping the latter alive; Data() prefers
 * borrowed_, while the mutating methods work on own_ alone. Corners are not kept up to date by
 * Append or Clear, so FindCorners must run after the points change.
 */
#include "points/PointCloud.h"

#include <algorithm>
#include <functional>

#include "LargeTables.h"
#include "Parallel.h"

PointCloud::PointCloud(PointDimension dimension, PointCount count)
    : dimension_(dimension),
      count_(count),
      own_(large_tables::Unwritten<Coordinate>(count * dimension)) {}

// own_ stays empty, so copying the cloud copies a pointer and a share of the owner.
PointCloud PointCloud::Borrowing(PointDimension dimension, PointCount count,
                                 const Coordinate* coordinates, std::shared_ptr<const void> owner) {
  PointCloud cloud(dimension);
  cloud.count_ = count;
  cloud.borrowed_ = coordinates;
  cloud.owner_ = std::move(owner);
  return cloud;
}

// A point of the cloud itself is found again after the array grows.
void PointCloud::Append(const Coordinate* point) {
  // std::less orders unrelated pointers consistently, which the built-in < does not promise.
  const std::less<const Coordinate*> before;
  const bool ownPoint = !before(point, own_.data()) && before(point, own_.data() + own_.size());
  const std::size_t offset = ownPoint ? static_cast<std::size_t>(point - own_.data()) : 0;
  const std::size_t end = own_.size();
  // May move the array and leave `point` dangling, hence the offset. With dimension 2 and three
  // points, appending Point(1) saves offset 2 and copies values 2 and 3 to 6 and 7.
  own_.resize(end + dimension_);
  std::copy_n(ownPoint ? own_.data() + offset : point, dimension_, own_.data() + end);
  ++count_;
}

void PointCloud::Clear() {
  // Swapping with a temporary releases the memory, which clear() would keep as capacity.
  decltype(own_)().swap(own_);
  borrowed_ = nullptr;
  owner_.reset();
  count_ = 0;
}

std::vector<Coordinate, TableAllocator<Coordinate>> PointCloud::TakeCoordinates() {
  decltype(own_) taken;
  taken.swap(own_);
  count_ = 0;
  return taken;
}

namespace {

// Strict comparisons keep the first of equal coordinates, such as 0 and -0.
void ExtendCorners(const Coordinate* point, std::size_t dimension, Coordinate* lower,
                   Coordinate* upper) {
  for (std::size_t j = 0; j < dimension; ++j) {
    if (point[j] > upper[j]) upper[j] = point[j];
    if (lower[j] > point[j]) lower[j] = point[j];
  }
}

}  // namespace

// The corners of each chunk of points, then of the chunks in input order: the same corners as
// one pass in order.
void PointCloud::FindCorners() {
  minCorner.clear();
  maxCorner.clear();
  if (count_ == 0) return;
  constexpr std::size_t kChunkPoints = std::size_t{1} << 16;
  const std::size_t d = dimension_;
  const std::size_t chunks = (count_ + kChunkPoints - 1) / kChunkPoints;
  // Each chunk writes only its own d values in both arrays, so threads need no lock.
  std::vector<Coordinate> lowers(chunks * d), uppers(chunks * d);
  parallel::ForEachPiece(static_cast<std::ptrdiff_t>(chunks), [&](std::ptrdiff_t k) {
    const std::size_t begin = static_cast<std::size_t>(k) * kChunkPoints;
    const std::size_t end = std::min(count_, begin + kChunkPoints);
    Coordinate* lower = lowers.data() + k * d;
    Coordinate* upper = uppers.data() + k * d;
    // Starting from a real point avoids an artificial start value that could end up as a corner.
    std::copy_n(Point(begin), d, lower);
    std::copy_n(Point(begin), d, upper);
    for (std::size_t i = begin + 1; i < end; ++i) ExtendCorners(Point(i), d, lower, upper);
  });
  minCorner.assign(lowers.begin(), lowers.begin() + d);
  maxCorner.assign(uppers.begin(), uppers.begin() + d);
  for (std::size_t k = 1; k < chunks; ++k) {
    // Folding a chunk's lower corner into the maximum as well changes nothing, as its upper corner
    // is at least as great.
    ExtendCorners(lowers.data() + k * d, d, minCorner.data(), maxCorner.data());
    ExtendCorners(uppers.data() + k * d, d, minCorner.data(), maxCorner.data());
  }
}
