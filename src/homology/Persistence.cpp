/*
 * Turns a filtered simplicial complex into birth and death intervals per dimension, and into Betti
 * numbers at a chosen scale. FiltrationOf flattens the simplex tree into per-dimension tables of
 * births and facet positions. PersistencePairs sorts those simplices into one sequence, builds and
 * reduces the boundary matrix whose columns follow it, and translates column pairs back into birth
 * values; BettiNumbersAt then needs just the resulting diagram. A simplex therefore has two names,
 * (dimension, position) in the tables and a column number in the matrix, and `order` leads from
 * the second to the first.
 */
#include "homology/Persistence.h"

#include <phat/boundary_matrix.h>
#include <phat/persistence_pairs.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <tuple>

#include "homology/CheckedReduction.h"
#include "io/Progress.h"

namespace Homology {
namespace {

// As in BettiNumbers.cpp: the full pivot column is free of the bit tree's undefined shift.
using BoundaryMatrix = phat::boundary_matrix<phat::full_pivot_column>;

// A simplex by its dimension and position in the filtration's tables.
struct Entry {
  int dimension;
  std::size_t position;
};

// The labels of `simplex`, ascending.
std::vector<int> AscendingLabels(const InducedComplex& complex, NodeHandle simplex) {
  std::vector<int> labels;
  complex.ForEachLabel(simplex, [&](int label) { labels.push_back(label); });
  // No sort is needed as long as ForEachLabel hands the labels over in descending order.
  std::reverse(labels.begin(), labels.end());
  return labels;
}

// The node of the simplex of these ascending labels; every face of a simplex is in the tree.
NodeHandle NodeOf(const InducedComplex& complex, const std::vector<int>& labels) {
  // The walk goes down one tree level per label, so `labels` must be ascending and hold at least
  // one entry.
  NodeHandle node = complex.vertexNodes[labels[0]];
  for (std::size_t k = 1; k < labels.size(); ++k) node = complex.FindChild(node, labels[k]);
  return node;
}

// Sorts `items` by `less`, a strict total order, so the result is std::sort's, with a progress
// checkpoint between sorted blocks and between merges: a sort of many millions of items takes
// seconds. Cost: one buffer as large as `items`.
template <typename Item, typename Less>
void SortWithCheckpoints(std::vector<Item>& items, Less less) {
  constexpr std::size_t kBlock = std::size_t{1} << 16;
  const std::size_t size = items.size();
  for (std::size_t first = 0; first < size; first += kBlock) {
    Progress::Checkpoint();
    std::sort(items.begin() + first, items.begin() + std::min(size, first + kBlock), less);
  }
  std::vector<Item> merged(size);
  // With 150000 items the sorted blocks hold 65536, 65536 and 18928; widths 65536 and 131072 give
  // two merge passes.
  for (std::size_t width = kBlock; width < size; width *= 2) {
    for (std::size_t first = 0; first < size; first += 2 * width) {
      Progress::Checkpoint();
      const auto begin = items.begin() + first;
      const auto middle = items.begin() + std::min(size, first + width);
      const auto end = items.begin() + std::min(size, first + 2 * width);
      // A run without a partner has middle == end and is simply copied, so `merged` is complete
      // before the swap.
      std::merge(begin, middle, middle, end, merged.begin() + first, less);
    }
    items.swap(merged);
  }
}

// Equal births are ordered by dimension: a triangle born together with its longest edge, both at
// 0.7, comes after that edge. As long as no face is born later than its simplex, every facet thus
// gets a smaller column than what it bounds, which the reduction relies on.
std::vector<Entry> FiltrationOrder(const Filtration& filtration) {
  std::vector<Entry> order;
  for (int d = 0; d <= filtration.topDimension(); ++d) {
    for (std::size_t k = 0; k < filtration.births[d].size(); ++k) order.push_back({d, k});
  }
  const auto birthOf = [&](const Entry& e) { return filtration.births[e.dimension][e.position]; };
  SortWithCheckpoints(order, [&](const Entry& a, const Entry& b) {
    return std::make_tuple(birthOf(a), a.dimension, a.position) <
           std::make_tuple(birthOf(b), b.dimension, b.position);
  });
  return order;
}

BoundaryMatrix FilteredBoundaryMatrix(const Filtration& filtration,
                                      const std::vector<Entry>& order) {
  // The inverse of `order`: column[d][position] is the matrix column of that simplex.
  std::vector<std::vector<phat::index>> column(filtration.births.size());
  for (std::size_t d = 0; d < filtration.births.size(); ++d) {
    column[d].resize(filtration.births[d].size());
  }
  for (std::size_t k = 0; k < order.size(); ++k) {
    column[order[k].dimension][order[k].position] = static_cast<phat::index>(k);
  }
  BoundaryMatrix matrix;
  matrix.set_num_cols(static_cast<phat::index>(order.size()));
  phat::column boundary;
  for (std::size_t k = 0; k < order.size(); ++k) {
    Progress::CheckpointEvery(k);
    const int d = order[k].dimension;
    boundary.clear();
    // Each d-simplex owns d + 1 consecutive slots, so the triangle at position 4 reads slots 12 to
    // 14. A vertex keeps an empty boundary; without the d > 0 test it would index dimension -1.
    for (int f = 0; d > 0 && f <= d; ++f) {
      const std::size_t facet = filtration.facets[d][order[k].position * (d + 1) + f];
      boundary.push_back(column[d - 1][facet]);
    }
    // Facets are listed by dropped label, not by column, and PHAT expects a column's entries
    // ascending.
    std::sort(boundary.begin(), boundary.end());
    matrix.set_dim(static_cast<phat::index>(k), static_cast<phat::dimension>(d));
    matrix.set_col(static_cast<phat::index>(k), boundary);
  }
  return matrix;
}

}  // namespace

Filtration FiltrationOf(const InducedComplex& complex) {
  Filtration filtration;
  filtration.births.resize(static_cast<std::size_t>(complex.maxDim) + 1);
  filtration.facets.resize(filtration.births.size());
  // Each simplex's position in its dimension, by simplex index.
  std::vector<std::size_t> positionOf(static_cast<std::size_t>(complex.ComplexSize()));
  for (int v = 0; v < complex.simplexCount[0]; ++v) {
    positionOf[complex.nodes[complex.vertexNodes[v]].index] = static_cast<std::size_t>(v);
    filtration.births[0].push_back(complex.Birth(complex.vertexNodes[v]));
  }
  // Dimensions must ascend, since the facets of a d-simplex are looked up through positions
  // recorded in the pass for d - 1.
  for (int d = 1; d <= complex.maxDim; ++d) {
    std::vector<std::size_t>& facets = filtration.facets[d];
    complex.ForEachSimplex(d, [&](NodeHandle simplex) {
      Progress::CheckpointEvery(filtration.births[d].size(), 1024);
      positionOf[complex.nodes[simplex].index] = filtration.births[d].size();
      filtration.births[d].push_back(complex.Birth(simplex));
      const std::vector<int> labels = AscendingLabels(complex, simplex);
      // Facet number f lacks the f-th smallest label: the edge {2, 5} records {5}, then {2}.
      // FilteredBoundaryMatrix depends on exactly d + 1 entries per simplex, in the order of
      // `births`.
      for (std::size_t dropped = 0; dropped < labels.size(); ++dropped) {
        std::vector<int> facet = labels;
        facet.erase(facet.begin() + static_cast<std::ptrdiff_t>(dropped));
        facets.push_back(positionOf[complex.nodes[NodeOf(complex, facet)].index]);
      }
    });
  }
  return filtration;
}

PersistenceDiagram PersistencePairs(const Filtration& filtration) {
  const std::vector<Entry> order = FiltrationOrder(filtration);
  BoundaryMatrix matrix = FilteredBoundaryMatrix(filtration, order);
  phat::persistence_pairs pairs;
  {
    Progress::Stage stage("reduction");
    pairs = CheckedPersistencePairs(matrix);
  }
  // A class dies when the simplex that fills it is born, so both ends of an interval are births.
  // For two vertices born at 0 and their edge at 0.7, columns 1 and 2 pair up as (0, 0.7), and
  // column 0 stays unpaired.
  const auto birthAt = [&](phat::index column) {
    return filtration.births[order[column].dimension][order[column].position];
  };
  PersistenceDiagram diagram(filtration.births.size());
  std::vector<bool> paired(order.size(), false);
  for (phat::index i = 0; i < pairs.get_num_pairs(); ++i) {
    const std::pair<phat::index, phat::index> pair = pairs.get_pair(i);
    // Marked even when the interval is empty and dropped below; otherwise both simplices would be
    // reported as classes that never die.
    paired[pair.first] = paired[pair.second] = true;
    const float birth = birthAt(pair.first), death = birthAt(pair.second);
    if (birth < death) diagram[order[pair.first].dimension].push_back({birth, death});
  }
  for (std::size_t column = 0; column < order.size(); ++column) {
    if (paired[column]) continue;
    diagram[order[column].dimension].push_back(
        {birthAt(static_cast<phat::index>(column)), std::numeric_limits<float>::infinity()});
  }
  for (std::vector<PersistencePair>& dimension : diagram) {
    // Makes the diagram independent of the sequence in which the pairs were read.
    std::sort(dimension.begin(), dimension.end(), [](const auto& a, const auto& b) {
      return std::tie(a.birth, a.death) < std::tie(b.birth, b.death);
    });
  }
  return diagram;
}

// Intervals are half-open: (0.2, 0.5) counts at 0.2 but no longer at 0.5. An infinite death counts
// at every finite scale from its birth on.
std::vector<std::int64_t> BettiNumbersAt(const PersistenceDiagram& diagram, float scale) {
  std::vector<std::int64_t> betti;
  for (const std::vector<PersistencePair>& dimension : diagram) {
    betti.push_back(std::count_if(dimension.begin(), dimension.end(), [&](const auto& pair) {
      return pair.birth <= scale && scale < pair.death;
    }));
  }
  return betti;
}

}  // namespace Homology
