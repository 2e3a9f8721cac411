#ifndef CORVANE_TESTS_SAMPLING_TEST_POINTS_H
#define CORVANE_TESTS_SAMPLING_TEST_POINTS_H

#include <memory>
#include <random>
#include <vector>

#include "points/PointCloud.h"

inline PointCloud MakePointCloud(const std::vector<std::vector<float>>& coordinates,
                                 unsigned int dimension) {
  PointCloud points(dimension);
  for (const std::vector<float>& row : coordinates) points.Append(row.data());
  return points;
}

// Coordinates k / 8 with k in 0..gridSteps: differences and squares are exact, so distances
// land exactly on dyadic radii, and a small grid makes coincident points and ties common.
inline PointCloud DyadicPoints(int count, unsigned int dimension, int gridSteps, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> step(0, gridSteps);
  std::vector<std::vector<float>> rows(count, std::vector<float>(dimension));
  for (auto& row : rows) {
    for (float& x : row) x = static_cast<float>(step(random)) / 8.0f;
  }
  return MakePointCloud(rows, dimension);
}

inline PointCloud UniformPoints(int count, unsigned int dimension, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
  std::vector<std::vector<float>> rows(count, std::vector<float>(dimension));
  for (auto& row : rows) {
    for (float& x : row) x = coordinate(random);
  }
  return MakePointCloud(rows, dimension);
}

// The squared distance as the search computes it: doubles, summed in coordinate order.
inline double SquaredDistance(const PointCloud& points, int a, int b) {
  const float* p = points.Point(static_cast<PointCount>(a));
  const float* q = points.Point(static_cast<PointCount>(b));
  double sum = 0.0;
  for (unsigned int c = 0; c < points.Dimension(); ++c) {
    double t = static_cast<double>(q[c]) - static_cast<double>(p[c]);
    sum += t * t;
  }
  return sum;
}

#endif
