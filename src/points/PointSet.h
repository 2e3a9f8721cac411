#ifndef CORVANE_POINT_SET_H
#define CORVANE_POINT_SET_H

#include <cstddef>
#include <memory>
#include <vector>

#include "LargeTables.h"
#include "Vocabulary.h"
#include "points/LongVector.h"

// One block of memory for the coordinates of all the points a reader made, which the points
// borrow: one allocation instead of one a point. A copied set copies its points into arrays of
// their own, so a copy starts without a block, and an assigned set keeps its own block, which
// its borrowing points may still use.
class CoordinateBlock {
 public:
  CoordinateBlock() = default;
  CoordinateBlock(const CoordinateBlock&) {}
  CoordinateBlock& operator=(const CoordinateBlock&) { return *this; }
  CoordinateBlock(CoordinateBlock&&) = default;
  CoordinateBlock& operator=(CoordinateBlock&&) = default;

  // Room for `count` floats, left uninitialised; the points of the set must not use the
  // block it had before.
  float* Allocate(std::size_t count) {
    values_.reset(new float[count]);
    large_tables::Prepare(values_.get(), count * sizeof(float));
    return values_.get();
  }

 private:
  std::unique_ptr<float[]> values_;
};

// A point cloud: the points in input order (point i is vertex i everywhere else), their
// common dimension and the corners of an axis-aligned box around them.
class PointSet {
 public:
  LongVector minCorner;
  LongVector maxCorner;
  unsigned int dimension = 0;
  CoordinateBlock block;  // what the points read from a file borrow
  std::vector<LongVector> points;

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
};

#endif
