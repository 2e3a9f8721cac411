#include "homology/BettiNumbers.h"

#include <phat/algorithms/twist_reduction.h>
#include <phat/boundary_matrix.h>
#include <phat/compute_persistence_pairs.h>
#include <phat/persistence_pairs.h>

#include <algorithm>

#include "io/Progress.h"

namespace Homology {
namespace {

// PHAT's default column, the bit tree, negates the most negative 64-bit integer when the
// highest bit of a block is set (undefined behaviour, caught by the sanitizer build); the full
// pivot column is as fast here and free of it.
using BoundaryMatrix = phat::boundary_matrix<phat::full_pivot_column>;

// Column of the first simplex of each dimension: the columns run through the dimensions in
// increasing order, so every facet comes before the simplices it bounds.
std::vector<phat::index> FirstColumns(const ListedComplex& complex) {
  std::vector<phat::index> first(complex.dimensions.size() + 1, 0);
  for (std::size_t d = 0; d < complex.dimensions.size(); ++d) {
    first[d + 1] = first[d] + static_cast<phat::index>(complex.dimensions[d].count());
  }
  return first;
}

// Each listed d-simplex has all its faces listed, at least 2^(d+1) - 1 lines, so every
// dimension fits PHAT's small dimension type.
BoundaryMatrix BuildBoundaryMatrix(const ListedComplex& complex,
                                   const std::vector<phat::index>& firstColumns) {
  Progress::Stage stage("boundary matrix", static_cast<std::uint64_t>(firstColumns.back()));
  BoundaryMatrix matrix;
  matrix.set_num_cols(firstColumns.back());
  phat::column boundary;
  for (int d = 0; d <= complex.topDimension(); ++d) {
    for (std::size_t position = 0; position < complex.dimensions[d].count(); ++position) {
      phat::index column = firstColumns[d] + static_cast<phat::index>(position);
      Progress::Reached(static_cast<std::uint64_t>(column));
      boundary.clear();
      if (d > 0) {
        ComplexFileReader::ForEachFacet(complex, d, position, [&](std::size_t facet) {
          boundary.push_back(firstColumns[d - 1] + static_cast<phat::index>(facet));
        });
        std::sort(boundary.begin(), boundary.end());
      }
      matrix.set_dim(column, static_cast<phat::dimension>(d));
      matrix.set_col(column, boundary);
    }
  }
  return matrix;
}

}  // namespace

// A reduced column pairs the class born at its lowest one with the class that dies at it;
// the Betti number of a dimension counts its simplices that take part in no pair.
std::vector<std::int64_t> BettiNumbers(const ListedComplex& complex) {
  std::vector<phat::index> firstColumns = FirstColumns(complex);
  BoundaryMatrix matrix = BuildBoundaryMatrix(complex, firstColumns);
  phat::persistence_pairs pairs;
  {
    Progress::Stage stage("reduction");
    phat::compute_persistence_pairs<phat::twist_reduction>(pairs, matrix);
  }
  std::vector<std::int64_t> betti;
  for (const SimplexTable& table : complex.dimensions) {
    betti.push_back(static_cast<std::int64_t>(table.count()));
  }
  for (phat::index i = 0; i < pairs.get_num_pairs(); ++i) {
    std::pair<phat::index, phat::index> pair = pairs.get_pair(i);
    --betti[matrix.get_dim(pair.first)];
    --betti[matrix.get_dim(pair.second)];
  }
  return betti;
}

std::int64_t EulerCharacteristic(const ListedComplex& complex) {
  std::int64_t euler = 0;
  for (int d = 0; d <= complex.topDimension(); ++d) {
    std::int64_t count = static_cast<std::int64_t>(complex.dimensions[d].count());
    euler += d % 2 == 0 ? count : -count;
  }
  return euler;
}

std::string BettiReport(const ListedComplex& complex) {
  std::string report;
  std::vector<std::int64_t> betti = BettiNumbers(complex);
  for (std::size_t d = 0; d < betti.size(); ++d) {
    report += "betti[" + std::to_string(d) + "] = " + std::to_string(betti[d]) + "\n";
  }
  report += "euler = " + std::to_string(EulerCharacteristic(complex)) + "\n";
  return report;
}

}  // namespace Homology
