#ifndef CORVANE_PERSISTENCE_H
#define CORVANE_PERSISTENCE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "complex/InducedComplex.h"

namespace Homology {

// A filtered complex. births[d] holds the births of the d-simplices in the complex file's
// order; facets[d] (d >= 1) holds, d + 1 per simplex in the same order, the positions of its
// facets among the (d-1)-simplices. A face is never born after its simplices.
struct Filtration {
  std::vector<std::vector<float>> births;
  std::vector<std::vector<std::size_t>> facets;

  int topDimension() const { return static_cast<int>(births.size()) - 1; }
};

// A class born at `birth` that dies at `death`, +infinity for one that never dies in the
// filtration. Classes of the top dimension never die for want of higher simplices.
struct PersistencePair {
  float birth;
  float death;

  bool operator==(const PersistencePair& other) const {
    return birth == other.birth && death == other.death;
  }
};
using PersistenceDiagram = std::vector<std::vector<PersistencePair>>;

// The filtration of a complex that recorded its births.
Filtration FiltrationOf(const InducedComplex& complex);

// The persistence pairs over Z/2 of every dimension 0 .. top, those born and dead at once
// left out, each dimension's pairs by birth then death. The simplices enter in the order
// (birth, dimension, position), so the pairs are the same on any machine. Cost: one PHAT
// twist reduction of the boundary matrix.
PersistenceDiagram PersistencePairs(const Filtration& filtration);

// The Betti numbers of the sub-complex born by `scale` (a birth at most `scale`), per
// dimension of the diagram.
std::vector<std::int64_t> BettiNumbersAt(const PersistenceDiagram& diagram, float scale);

}  // namespace Homology

#endif
