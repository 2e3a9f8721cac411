// The .npy reader on arbitrary bytes after the format's magic string: every input is read or
// refused by name, and what is read has the array's shape and finite coordinates in the box
// of the corners.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "points/PointCloud.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes = "\x93NUMPY" + std::string(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzz::WriteInput(
      "points.npy", reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  fuzz::CompletesOrRefuses(fuzz::kNpyFileRefusals, [&] {
    PointCloud set;
    set.ReadPointsQuietly(path.c_str());
    fuzz::CheckPointCloud(set);
  });
  return 0;
}
