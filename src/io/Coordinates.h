#ifndef CORVANE_COORDINATES_H
#define CORVANE_COORDINATES_H

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "io/TextIO.h"

namespace TextIO {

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
    const float other = std::nextafter(cast, value > static_cast<Real>(cast)
                                                 ? std::numeric_limits<float>::infinity()
                                                 : -std::numeric_limits<float>::infinity());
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
