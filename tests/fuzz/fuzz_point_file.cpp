// The point-file reader on arbitrary file contents.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "points/PointSet.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  return 0;
}

// Every point has the set's dimension and lies in the box of the two corners.
static void CheckPointSet(const PointSet& set) {
  for (const LongVector& point : set.points) {
    fuzz::Require(point.dimension == static_cast<int>(set.dimension), "dimension of a point");
    for (int j = 0; j < point.dimension; ++j) {
      fuzz::Require(set.minCorner[j] <= point[j] && point[j] <= set.maxCorner[j],
                    "point inside the corners");
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::WriteInput("points.txt", data, size);
  PointSet set;
  if (fuzz::CompletesOrRefuses(fuzz::kPointFileRefusals,
                               [&] { set.ReadPointsFromFile(path.c_str()); })) {
    CheckPointSet(set);
  }
  return 0;
}
