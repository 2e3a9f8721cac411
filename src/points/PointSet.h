#ifndef CORVANE_POINT_SET_H
#define CORVANE_POINT_SET_H

#include <vector>

#include "Vocabulary.h"
#include "points/LongVector.h"

// A point cloud: the points in input order (point i is vertex i everywhere else), their
// common dimension and the corners of an axis-aligned box around them.
class PointSet {
 public:
  LongVector minCorner;
  LongVector maxCorner;
  unsigned int dimension = 0;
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
};

#endif
