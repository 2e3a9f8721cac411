// The point-file reader on arbitrary file contents.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "points/PointCloud.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  return 0;
}

// Coordinates are written exactly, so a difference in the last bit between two spellings shows. A
// semicolon closes each point, which keeps the grouping visible.
static std::string Describe(const PointCloud& set) {
  std::string description = std::to_string(set.Dimension()) + ":";
  for (PointCount i = 0; i < set.Size(); ++i) {
    for (PointDimension j = 0; j < set.Dimension(); ++j) {
      description += " " + fuzz::Exactly(set.Point(i)[j]);
    }
    description += ";";
  }
  return description;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // A file that starts with the .npy magic string is an array, the npy_file target's input.
  if (text.substr(0, 6) == "\x93NUMPY") return -1;
  PointCloud set;
  fuzz::ReadsAlikeInEverySpelling(text, "points.txt", fuzz::kPointFileRefusals,
                                  [&](const std::string& path) {
                                    // The set outlives the lambda, which may run three times for
                                    // one input; resetting it keeps points and corners of an
                                    // earlier spelling out of this reading.
                                    set = PointCloud();
                                    set.ReadPointsFromFile(path.c_str());
                                    // Checked on every reading, before the description is built,
                                    // so a respelled file must meet the same conditions as the
                                    // plain one.
                                    fuzz::CheckPointCloud(set);
                                    return Describe(set);
                                  });
  return 0;
}
