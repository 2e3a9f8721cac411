#ifndef CORVANE_POINT_SET_H
#define CORVANE_POINT_SET_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "points/LongVector.h"

// A point cloud: the points in input order (point i is vertex i everywhere else), their
// common dimension and the corners of an axis-aligned box around them.
class PointSet {
 public:
  LongVector minCorner;
  LongVector maxCorner;
  unsigned int count = 0;
  unsigned int dimension = 0;
  std::unique_ptr<std::vector<LongVector>> points;

  PointSet() = default;
  PointSet(const PointSet& o);
  PointSet& operator=(const PointSet&) = delete;

  // Point file input and output. The reader ends the run on an unreadable file, an invalid
  // dimension or a point line with too few numbers.
  void ReadPointsFromFile(const char* fileName);
  void WriteBackToFile(const char* fileName);
  void WriteColorMappingBackToFile(const char* fileName, int colorCount, std::vector<int>& colours);

  // Landmark points of this set: `landmarks` maps input index to ordinal, `ordinals` maps
  // ordinal to input index.
  void CreateSubset(PointSet& target, std::map<int, int>& landmarks);
  void ResampleByLandmarks(std::map<int, int> ordinals, PointSet& target);
  void ClearDuplicatedCopy(const char* fileName);

  // Synthetic shapes of known topology.
  void SampleTorus(float R, float r, int n);
  void SampleSphere(float unused, float r);
  void SampleCrossLine(double s, double L);
  void SampleCrossPlane(double unused, double L);
  void SubdivideSphere(int levels, double r);
  void SampleCircleProductSphere(int a, int b, int c, float R);
  void SampleCircleProductCircle(int a, int b, float R);
  void SampleEllipticalSphere(float a, float b, float c, int m, int n);
};

#endif
