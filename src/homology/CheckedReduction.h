#ifndef CORVANE_CHECKED_REDUCTION_H
#define CORVANE_CHECKED_REDUCTION_H

#include <phat/boundary_matrix.h>
#include <phat/compute_persistence_pairs.h>
#include <phat/persistence_pairs.h>

#include <cstdint>
#include <vector>

#include "io/Progress.h"

namespace Homology {

// PHAT's twist reduction, step for step, with a progress checkpoint every kCheckEvery steps
// (a column visited or a column added), so a watched run stops promptly even in a reduction
// of many seconds. The columns are visited and added in PHAT's order, so the reduced matrix,
// and the pairs read off it, are PHAT's. Cost: one counter per step beyond PHAT's work.
class CheckedTwistReduction {
 public:
  template <typename Representation>
  void operator()(phat::boundary_matrix<Representation>& matrix) {
    const phat::index columns = matrix.get_num_cols();
    std::vector<phat::index> lowestOneLookup(static_cast<std::size_t>(columns), -1);
    for (phat::index dim = matrix.get_max_dim(); dim >= 1; --dim) {
      for (phat::index column = 0; column < columns; ++column) {
        Step();
        if (matrix.get_dim(column) != dim) continue;
        phat::index lowestOne = matrix.get_max_index(column);
        while (lowestOne != -1 && lowestOneLookup[lowestOne] != -1) {
          Step();
          matrix.add_to(lowestOneLookup[lowestOne], column);
          lowestOne = matrix.get_max_index(column);
        }
        if (lowestOne != -1) {
          lowestOneLookup[lowestOne] = column;
          matrix.clear(lowestOne);
        }
        matrix.finalize(column);
      }
    }
  }

 private:
  static constexpr std::uint64_t kCheckEvery = 1024;

  void Step() {
    if (++steps_ % kCheckEvery == 0) Progress::Checkpoint();
  }

  std::uint64_t steps_ = 0;
};

// The persistence pairs of `matrix`, reduced in place, with checkpoints.
template <typename Representation>
phat::persistence_pairs CheckedPersistencePairs(phat::boundary_matrix<Representation>& matrix) {
  phat::persistence_pairs pairs;
  phat::compute_persistence_pairs<CheckedTwistReduction>(pairs, matrix);
  return pairs;
}

}  // namespace Homology

#endif
