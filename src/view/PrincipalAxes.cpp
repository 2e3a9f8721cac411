/*
 * Finds the mean of a point set and its three directions of greatest spread, then expresses points
 * in that frame. The constructor does the costly work once: mean, scatter matrix, Jacobi
 * rotations, then a ranking of the eigenvalues that picks the columns kept in axes_. Project and
 * ProjectAll only read mean_ and axes_, so several point sets can share one view. Sums run in
 * double although points and results are float.
 */
#include "view/PrincipalAxes.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Needs a dimension above zero. For dimension 2 and points {1, 2, 3, 4} the sums are {4, 6}, the
// count is 2 and the mean {2, 3}; without points the mean stays all zeros.
std::vector<double> Mean(const std::vector<float>& points, int dimension) {
  std::vector<double> mean(static_cast<std::size_t>(dimension), 0.0);
  std::size_t count = points.size() / static_cast<std::size_t>(dimension);
  for (std::size_t i = 0; i < points.size(); ++i) mean[i % dimension] += points[i];
  if (count > 0) {
    for (double& m : mean) m /= static_cast<double>(count);
  }
  return mean;
}

// Row-major d x d covariance (up to the factor 1/count, which leaves the axes unchanged).
std::vector<double> Scatter(const std::vector<float>& points, int dimension,
                            const std::vector<double>& mean) {
  std::size_t d = static_cast<std::size_t>(dimension);
  std::vector<double> scatter(d * d, 0.0);
  std::vector<double> centred(d);
  for (std::size_t start = 0; start < points.size(); start += d) {
    for (std::size_t k = 0; k < d; ++k) centred[k] = points[start + k] - mean[k];
    for (std::size_t r = 0; r < d; ++r) {
      // The matrix is symmetric, so only c >= r is summed.
      for (std::size_t c = r; c < d; ++c) scatter[r * d + c] += centred[r] * centred[c];
    }
  }
  // The lower half must be filled in too, since JacobiEigen rotates whole rows and columns.
  for (std::size_t r = 0; r < d; ++r) {
    for (std::size_t c = 0; c < r; ++c) scatter[r * d + c] = scatter[c * d + r];
  }
  return scatter;
}

// Cyclic Jacobi rotations of a symmetric matrix: `matrix` ends (nearly) diagonal, holding the
// eigenvalues, and the columns of `vectors` are the eigenvectors.
void JacobiEigen(std::vector<double>& matrix, std::vector<double>& vectors, std::size_t d) {
  vectors.assign(d * d, 0.0);
  for (std::size_t i = 0; i < d; ++i) vectors[i * d + i] = 1.0;
  const int kSweeps = 60;
  for (int sweep = 0; sweep < kSweeps; ++sweep) {
    double offDiagonal = 0.0;
    for (std::size_t p = 0; p < d; ++p) {
      for (std::size_t q = p + 1; q < d; ++q) offDiagonal += matrix[p * d + q] * matrix[p * d + q];
    }
    // Usually ends the loop before kSweeps, once the squares of the off-diagonal entries sum to
    // exactly zero.
    if (offDiagonal == 0.0) return;
    for (std::size_t p = 0; p < d; ++p) {
      for (std::size_t q = p + 1; q < d; ++q) {
        double apq = matrix[p * d + q];
        if (apq == 0.0) continue;
        double theta = (matrix[q * d + q] - matrix[p * d + p]) / (2.0 * apq);
        // Of the two rotations that clear apq this is the smaller, at most 45 degrees. For [[2,
        // 1], [1, 2]] theta is 0, t is 1, and the diagonal becomes 1 and 3.
        double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        double c = 1.0 / std::sqrt(t * t + 1.0);
        double s = t * c;
        for (std::size_t k = 0; k < d; ++k) {
          double akp = matrix[k * d + p];
          double akq = matrix[k * d + q];
          matrix[k * d + p] = c * akp - s * akq;
          matrix[k * d + q] = s * akp + c * akq;
        }
        // Works on the result of the column step; both steps together keep the matrix symmetric.
        for (std::size_t k = 0; k < d; ++k) {
          double apk = matrix[p * d + k];
          double aqk = matrix[q * d + k];
          matrix[p * d + k] = c * apk - s * aqk;
          matrix[q * d + k] = s * apk + c * aqk;
        }
        // The same column rotation keeps column i of `vectors` paired with diagonal entry i.
        for (std::size_t k = 0; k < d; ++k) {
          double vkp = vectors[k * d + p];
          double vkq = vectors[k * d + q];
          vectors[k * d + p] = c * vkp - s * vkq;
          vectors[k * d + q] = s * vkp + c * vkq;
        }
      }
    }
  }
}

}  // namespace

PrincipalAxes::PrincipalAxes(const std::vector<float>& points, int dimension)
    : dimension_(dimension), mean_(Mean(points, dimension)) {
  std::size_t d = static_cast<std::size_t>(dimension);
  std::vector<double> matrix = Scatter(points, dimension, mean_);
  std::vector<double> vectors;
  JacobiEigen(matrix, vectors, d);
  std::vector<std::size_t> order(d);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Ranks column numbers instead of moving columns; ties keep the lower column first. A diagonal
  // of {1, 5, 3, 4} gives order {1, 3, 2, 0}, so columns 1, 3 and 2 become the axes. At least
  // three columns must exist.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return matrix[a * d + a] > matrix[b * d + b];
  });
  // An eigenvector's sign is arbitrary: its largest entry is made positive, so the picture
  // does not flip between runs or platforms.
  for (std::size_t axis = 0; axis < 3; ++axis) {
    std::size_t column = order[axis];
    std::size_t largest = 0;
    for (std::size_t k = 1; k < d; ++k) {
      if (std::fabs(vectors[k * d + column]) > std::fabs(vectors[largest * d + column]))
        largest = k;
    }
    double sign = vectors[largest * d + column] < 0 ? -1.0 : 1.0;
    // Columns turn into rows here: axis a fills entries a * d to a * d + d - 1, the layout Project
    // reads.
    for (std::size_t k = 0; k < d; ++k) axes_.push_back(sign * vectors[k * d + column]);
  }
}

void PrincipalAxes::Project(const float* point, float* projected) const {
  std::size_t d = static_cast<std::size_t>(dimension_);
  for (std::size_t axis = 0; axis < 3; ++axis) {
    double sum = 0.0;
    for (std::size_t k = 0; k < d; ++k) sum += (point[k] - mean_[k]) * axes_[axis * d + k];
    projected[axis] = static_cast<float>(sum);
  }
}

// `points` must hold whole points of dimension_ coordinates, because the result is sized by the
// quotient.
std::vector<float> PrincipalAxes::ProjectAll(const std::vector<float>& points) const {
  std::size_t d = static_cast<std::size_t>(dimension_);
  std::vector<float> projected(points.size() / d * 3);
  for (std::size_t i = 0; i * d < points.size(); ++i) Project(&points[i * d], &projected[i * 3]);
  return projected;
}
