/*
 * Checks a run's epsilon, delta and dim and builds RunParameters from them; the first value to
 * break a rule ends the run through Refuse, so no Scale is made from a refused float.
 */
#include "run/RunParameters.h"

#include <cmath>
#include <string>

#include "io/Failure.h"

namespace {

[[noreturn]] void Refuse(const char* name, const char* rule) {
  Fail(std::string(name) + " must be " + rule, kStatusCommandLine);
}

void CheckSign(float value, const char* name) {
  // NaN < 0 is false, so only isfinite catches a NaN.
  if (!std::isfinite(value) || value < 0) Refuse(name, "a finite number of at least 0");
}

// Above about 1.8e19 the square is infinite and every two points would count as close.
void CheckSquare(float value, const char* name) {
  // The square is taken in float: 1e19 gives 1e38 and passes, 2e19 would give 4e38, above the
  // largest float, and is refused.
  const float square = value * value;
  if (!std::isfinite(square)) {
    Refuse(name, "at most 1.8e19, so that its square is a finite float");
  }
}

void CheckDimension(int dim, const char* name) {
  static const std::string rule = "an integer from 0 to " + std::to_string(kMaximumDimension);
  if (dim < 0 || dim > kMaximumDimension) Refuse(name, rule.c_str());
}

}  // namespace

RunParameters RunParameters::Checked(float epsilon, float delta, int dim, bool useGraphDistance,
                                     const ParameterNames& names) {
  CheckSign(epsilon, names.epsilon);
  CheckSign(delta, names.delta);
  CheckSquare(epsilon, names.epsilon);
  CheckSquare(delta, names.delta);
  CheckDimension(dim, names.dim);
  return RunParameters{Scale(epsilon), Scale(delta), dim, useGraphDistance};
}
