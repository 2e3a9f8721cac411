#ifndef CORVANE_PRINCIPAL_AXES_H
#define CORVANE_PRINCIPAL_AXES_H

#include <cstddef>
#include <vector>

// The mean and the three leading principal axes of a set of points of R^d (d above 3), so
// that other points of R^d can be placed in the same 3-D view.
class PrincipalAxes {
 public:
  // `points` holds `dimension` coordinates per point, one point after another.
  PrincipalAxes(const std::vector<float>& points, int dimension);

  // The coordinates of `point` along the three axes, relative to the mean.
  void Project(const float* point, float* projected) const;

  // Every point projected: three floats per point.
  std::vector<float> ProjectAll(const std::vector<float>& points) const;

 private:
  int dimension_;
  std::vector<double> mean_;
  std::vector<double> axes_;  // three unit vectors of `dimension_` entries
};

#endif
