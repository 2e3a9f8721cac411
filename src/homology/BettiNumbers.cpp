#include "homology/BettiNumbers.h"

#include <phat/boundary_matrix.h>
#include <phat/persistence_pairs.h>

#include <algorithm>
#include <vector>

#include "homology/CheckedReduction.h"
#include "io/Progress.h"

namespace Homology {
namespace {

// PHAT's default column, the bit tree, negates the most negative 64-bit integer when the
// highest bit of a block is set (undefined behaviour, caught by the sanitizer build); the full
// pivot column is as fast here and free of it.
using BoundaryMatrix = phat::boundary_matrix<phat::full_pivot_column>;

// Column of the first simplex of each dimension: the columns run through the dimensions in
// increasing order, so every facet comes before the simplices it bounds.
std::vector<phat::index> FirstColumns(const SimplicialComplex& complex) {
  std::vector<phat::index> first(static_cast<std::size_t>(complex.TopDimension()) + 2, 0);
  for (int d = 0; d <= complex.TopDimension(); ++d) {
    first[d + 1] = first[d] + static_cast<phat::index>(complex.SimplexCount(d));
  }
  return first;
}

// The facets' columns of the d-simplex of `labels`, ascending, in `boundary`.
void FacetColumns(const SimplicialComplex& complex, int d, const int* labels,
                  phat::index firstFacetColumn, std::vector<int>& facet, phat::column& boundary) {
  boundary.clear();
  if (d == 0) return;
  for (int dropped = 0; dropped <= d; ++dropped) {
    std::copy(labels, labels + dropped, facet.begin());
    std::copy(labels + dropped + 1, labels + d + 1, facet.begin() + dropped);
    boundary.push_back(firstFacetColumn +
                       static_cast<phat::index>(complex.Find(d - 1, facet.data())));
  }
  std::sort(boundary.begin(), boundary.end());
}

// A d-simplex comes with its 2^(d+1) - 1 faces, so a complex held in memory has its dimensions
// below 64, which fit PHAT's small dimension type.
BoundaryMatrix BuildBoundaryMatrix(const SimplicialComplex& complex,
                                   const std::vector<phat::index>& firstColumns) {
  Progress::Stage stage("boundary matrix", static_cast<std::uint64_t>(firstColumns.back()));
  BoundaryMatrix matrix;
  matrix.set_num_cols(firstColumns.back());
  phat::column boundary;
  for (int d = 0; d <= complex.TopDimension(); ++d) {
    std::vector<int> facet(static_cast<std::size_t>(d));
    phat::index column = firstColumns[d];
    complex.VisitSimplices(d, [&](const int* labels) {
      Progress::Reached(static_cast<std::uint64_t>(column));
      FacetColumns(complex, d, labels, d > 0 ? firstColumns[d - 1] : 0, facet, boundary);
      matrix.set_dim(column, static_cast<phat::dimension>(d));
      matrix.set_col(column, boundary);
      ++column;
    });
  }
  return matrix;
}

}  // namespace

// A reduced column pairs the class born at its lowest one with the class that dies at it;
// the Betti number of a dimension counts its simplices that take part in no pair.
std::vector<std::int64_t> BettiNumbers(const SimplicialComplex& complex) {
  std::vector<phat::index> firstColumns = FirstColumns(complex);
  BoundaryMatrix matrix = BuildBoundaryMatrix(complex, firstColumns);
  phat::persistence_pairs pairs;
  {
    Progress::Stage stage("reduction");
    pairs = CheckedPersistencePairs(matrix);
  }
  std::vector<std::int64_t> betti;
  for (int d = 0; d <= complex.TopDimension(); ++d) {
    betti.push_back(static_cast<std::int64_t>(complex.SimplexCount(d)));
  }
  for (phat::index i = 0; i < pairs.get_num_pairs(); ++i) {
    std::pair<phat::index, phat::index> pair = pairs.get_pair(i);
    --betti[matrix.get_dim(pair.first)];
    --betti[matrix.get_dim(pair.second)];
  }
  return betti;
}

std::int64_t EulerCharacteristic(const SimplicialComplex& complex) {
  std::int64_t euler = 0;
  for (int d = 0; d <= complex.TopDimension(); ++d) {
    std::int64_t count = static_cast<std::int64_t>(complex.SimplexCount(d));
    euler += d % 2 == 0 ? count : -count;
  }
  return euler;
}

std::string BettiReport(const SimplicialComplex& complex) {
  std::string report;
  std::vector<std::int64_t> betti = BettiNumbers(complex);
  for (std::size_t d = 0; d < betti.size(); ++d) {
    report += "betti[" + std::to_string(d) + "] = " + std::to_string(betti[d]) + "\n";
  }
  report += "euler = " + std::to_string(EulerCharacteristic(complex)) + "\n";
  return report;
}

}  // namespace Homology
