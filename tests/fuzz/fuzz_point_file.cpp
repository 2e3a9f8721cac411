// The point-file reader on arbitrary file contents.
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
                                    fuzz::CheckPointSet(set);
                                    return Describe(set);
                                  });
  return 0;
}
