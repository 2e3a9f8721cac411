#ifndef CORVANE_COORDINATES_H
#define CORVANE_COORDINATES_H

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "io/TextIO.h"

namespace TextIO {

// The float next to the finite `x`, upwards or downwards: std::nextafter towards an
// infinity, without the library call.
inline float NextFloat(float x, bool upwards) {
  if (x == 0.0f) {
    const float least = std::numeric_limits<float>::denorm_min();
    return upwards ? least : -least;
  }
  std::uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  bits = (x > 0.0f) == upwards ? bits + 1 : bits - 1;
  std::memcpy(&x, &bits, sizeof bits);
  return x;
}

// The float the text readers make of the shortest decimal text of `value` (the text that reads
// back as `value` in its own precision). A plain cast rounds once to float, which differs from
// reading that text only when the value lies exactly halfway between two floats, or beyond the
// largest float by less than half a step, which the reader still reads as the largest; only
// then is the text written and read. NaN, infinities and values the reader refuses as beyond
// float range give NaN or infinities, which the callers refuse.
template <typename Real>
float ToCoordinate(Real value) {
  const float cast = static_cast<float>(value);
  if (std::isnan(value)) return cast;
  if (std::isinf(cast)) {
    if (std::isinf(value)) return cast;
  } else if (static_cast<Real>(cast) == value) {
    return cast;
  } else {
    const float other = NextFloat(cast, value > static_cast<Real>(cast));
    if (value != (static_cast<Real>(cast) + static_cast<Real>(other)) / 2) return cast;
  }
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, value);
  float read = cast;
  if (!Scanner(std::string_view(text, static_cast<std::size_t>(written.ptr - text)))
           .ReadFloat(read)) {
    return cast;
  }
  return read;
}

}  // namespace TextIO

#endif
