// The point-file reader on arbitrary file contents.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "points/PointSet.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  return 0;
}

// Every point has the set's dimension, finite coordinates (a number beyond the range of a
// float is refused) and lies in the box of the two corners.
static void CheckPointSet(const PointSet& set) {
  for (const LongVector& point : set.points) {
    fuzz::Require(point.dimension == static_cast<int>(set.dimension), "dimension of a point");
    for (int j = 0; j < point.dimension; ++j) {
      fuzz::Require(std::isfinite(point[j]), "finite coordinate");
      fuzz::Require(set.minCorner[j] <= point[j] && point[j] <= set.maxCorner[j],
                    "point inside the corners");
    }
  }
}

static std::string Describe(const PointSet& set) {
  std::string description = std::to_string(set.dimension) + ":";
  for (const LongVector& point : set.points) {
    for (int j = 0; j < point.dimension; ++j) description += " " + fuzz::Exactly(point[j]);
    description += ";";
  }
  return description;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // A file that starts with the .npy magic string is an array, the npy_file target's input.
  if (text.substr(0, 6) == "\x93NUMPY") return -1;
  PointSet set;
  fuzz::ReadsAlikeInEverySpelling(text, "points.txt", fuzz::kPointFileRefusals,
                                  [&](const std::string& path) {
                                    set = PointSet();
                                    set.ReadPointsFromFile(path.c_str());
                                    CheckPointSet(set);
                                    return Describe(set);
                                  });
  return 0;
}
