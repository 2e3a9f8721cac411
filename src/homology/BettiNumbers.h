#ifndef CORVANE_BETTI_NUMBERS_H
#define CORVANE_BETTI_NUMBERS_H

#include <cstdint>
#include <string>
#include <vector>

#include "complex/SimplicialComplex.h"

namespace Homology {

// The Betti numbers over Z/2 of each dimension from 0 to the top dimension of the complex.
std::vector<std::int64_t> BettiNumbers(const SimplicialComplex& complex);

std::int64_t EulerCharacteristic(const SimplicialComplex& complex);

// What corvane-betti prints: a line "betti[d] = N" per dimension, then "euler = X".
std::string BettiReport(const SimplicialComplex& complex);

}  // namespace Homology

#endif
