// The single-machine priority order on points given as raw float32 rows: prints the time and
// the peak memory, and writes the landmarks (int64 by ordinal) and colours (int64 per point)
// for bench/dask_priority.py to compare with the cluster's; the draw order's sampling of the
// same points is timed beside it.
// Usage: bench_priority POINTS.f32 DIMENSION DELTA SEED OUT_PREFIX
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <vector>

#include "BenchSupport.h"
#include "sampling/PriorityOrder.h"

namespace {

PointCloud ReadRawPoints(const char* path, int dimension) {
  std::ifstream in(path, std::ios::binary);
  std::vector<float> row(static_cast<std::size_t>(dimension));
  PointCloud points(static_cast<unsigned>(dimension));
  while (in.read(reinterpret_cast<char*>(row.data()), sizeof(float) * row.size())) {
    points.Append(row.data());
  }
  return points;
}

template <typename T>
void WriteInt64(const std::string& path, const std::vector<T>& values) {
  std::vector<std::int64_t> wide(values.begin(), values.end());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(wide.data()), sizeof(std::int64_t) * wide.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: bench_priority POINTS.f32 DIMENSION DELTA SEED OUT_PREFIX\n";
    return 2;
  }
  const PointCloud points = ReadRawPoints(argv[1], std::atoi(argv[2]));
  const float delta = std::strtof(argv[3], nullptr);
  bench_support::Stopwatch watch;
  const Subsample s = PrioritySamplingByEuclideanDistance(
      points, static_cast<double>(delta * delta), std::strtoull(argv[4], nullptr, 10));
  const double seconds = watch.Seconds();
  WriteInt64(std::string(argv[5]) + "_landmarks.i64", s.landmarks);
  WriteInt64(std::string(argv[5]) + "_colours.i64", s.colours);
  bench_support::Stopwatch drawWatch;
  GlibcRandom random;
  const std::size_t drawn =
      DeltaSparseSamplingByEuclideanDistance(points, static_cast<double>(delta * delta), random)
          .landmarks.size();
  std::cout << "draw_order_landmarks " << drawn << " draw_order_seconds " << drawWatch.Seconds()
            << " ";
  std::cout << "points " << points.Size() << " landmarks " << s.landmarks.size() << " seconds "
            << seconds << " peak_bytes " << bench_support::PeakResidentBytes() << std::endl;
  return 0;
}
