#ifndef CORVANE_POINT_CLOUD_H
#define CORVANE_POINT_CLOUD_H

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "TableAllocator.h"
#include "Vocabulary.h"

// A point cloud: `Size()` points of `Dimension()` coordinates each, in one contiguous array in
// input order (point i is vertex i everywhere else, its coordinates at [i d, (i + 1) d)), and
// the corners of an axis-aligned box around them.
//
// The array is the cloud's own, or borrowed from storage that another owner keeps (a numpy
// array): a borrowed cloud holds a share of that owner, so a copy of it costs nothing and
// neither outlives the coordinates. A copy of an own cloud copies its coordinates.
class PointCloud {
 public:
  // The corners, each of Dimension() coordinates, or empty: FindCorners() sets them.
  std::vector<Coordinate> minCorner;
  std::vector<Coordinate> maxCorner;

  PointCloud() = default;
  // No points yet, of `dimension` coordinates each; Append adds them.
  explicit PointCloud(PointDimension dimension) : dimension_(dimension) {}
  // `count` points of `dimension` coordinates in memory of its own, left uninitialised for a
  // reader to fill through MutablePoint.
  PointCloud(PointDimension dimension, PointCount count);
  // The `count` points at `coordinates`, which `owner` keeps alive; nothing is copied.
  static PointCloud Borrowing(PointDimension dimension, PointCount count,
                              const Coordinate* coordinates, std::shared_ptr<const void> owner);

  PointDimension Dimension() const { return dimension_; }
  PointCount Size() const { return count_; }
  bool Empty() const { return count_ == 0; }
  const Coordinate* Data() const { return borrowed_ != nullptr ? borrowed_ : own_.data(); }
  const Coordinate* Point(PointCount i) const { return Data() + i * dimension_; }
  bool Borrows() const { return borrowed_ != nullptr; }

  // Of a cloud with its own coordinates only.
  Coordinate* MutablePoint(PointCount i) { return own_.data() + i * dimension_; }
  // Appends a point of Dimension() coordinates; to a cloud with its own coordinates only.
  void Append(const Coordinate* point);
  void Append(std::initializer_list<Coordinate> point) { Append(point.begin()); }
  // No points, the same dimension; the corners are left as they are.
  void Clear();
  // The cloud's own array, handed over without a copy; the cloud is left without points. Of a
  // cloud with its own coordinates only.
  std::vector<Coordinate, TableAllocator<Coordinate>> TakeCoordinates();

  // Point file input and output (PointFiles.cpp). The reader ends the run on an unreadable
  // file, an invalid dimension or a point line with too few numbers.
  void ReadPointsFromFile(const char* fileName);
  // The same reader without the progress lines on standard output.
  void ReadPointsQuietly(const char* fileName);
  void WriteBackToFile(const char* fileName) const;
  // A utility no run calls: the colour-mapping file of the graph's file utilities.
  void WriteColourMappingBackToFile(const char* fileName, int colourCount,
                                    const std::vector<LandmarkOrdinal>& colours) const;

  // Sets the corners to the least and greatest coordinates of the points, each taken from the
  // first point that holds it; both are empty without points. Linear, on every core.
  void FindCorners();

 private:
  PointDimension dimension_ = 0;
  PointCount count_ = 0;
  std::vector<Coordinate, TableAllocator<Coordinate>> own_;
  const Coordinate* borrowed_ = nullptr;
  std::shared_ptr<const void> owner_;
};

#endif
