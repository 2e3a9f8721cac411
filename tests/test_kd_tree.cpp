// The tree's layout (the order of the positions, the nodes and their boxes) on every thread
// count: the search network's vertex order follows it, so a layout of its own would change
// output bytes. The fingerprints are those of the build on one thread by plain recursion,
// each selection a sequential quickselect, which the parallel build must reproduce.
#include <gtest/gtest.h>
#include <omp.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "points/KdTree.h"
#include "points/PointCloud.h"

namespace {

struct PointSet {
  const char* name;
  int dimension;
  int count;
  int steps;       // coordinates are multiples of 1 / steps in [0, 1)
  int coincident;  // copies of the first point appended
  std::uint64_t fingerprint;
};

// Made from integers alone, so the same on every platform.
PointCloud Points(const PointSet& set) {
  PointCloud points(static_cast<PointDimension>(set.dimension));
  std::uint64_t state = 20261225;
  std::vector<float> point(set.dimension);
  for (int i = 0; i < set.count; ++i) {
    for (float& c : point) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      c = static_cast<float>((state >> 33) % static_cast<std::uint64_t>(set.steps)) /
          static_cast<float>(set.steps);
    }
    points.Append(point.data());
  }
  const std::vector<float> first(points.Point(0), points.Point(0) + set.dimension);
  for (int i = 0; i < set.coincident; ++i) points.Append(first.data());
  return points;
}

// FNV-1a over the positions' points, the nodes and the boxes' bits.
std::uint64_t Fingerprint(const KdTree& tree) {
  std::uint64_t hash = 14695981039346656037ull;
  const auto mix = [&](std::uint32_t value) {
    for (int b = 0; b < 4; ++b) hash = (hash ^ ((value >> (8 * b)) & 0xff)) * 1099511628211ull;
  };
  for (int index : tree.pointIndex) mix(static_cast<std::uint32_t>(index));
  for (const KdTree::Node& n : tree.nodes) {
    for (int v : {n.begin, n.end, n.low, n.high}) mix(static_cast<std::uint32_t>(v));
  }
  for (const std::vector<float>* box : {&tree.boxLow, &tree.boxHigh}) {
    for (float f : *box) {
      std::uint32_t bits;
      std::memcpy(&bits, &f, sizeof bits);
      mix(bits);
    }
  }
  return hash;
}

// Large enough for the top selections to be shared by the team: equal keys
// everywhere (512 distinct points), distinct keys, a block of coincident points (cells of
// no width, leaves of thousands of points) and eight dimensions.
const PointSet kPointSets[] = {
    {"ties", 3, 300000, 8, 0, 0x37e3165ab3c877f7ull},
    {"distinct", 2, 200000, 1 << 24, 0, 0x20760fcff8d025aaull},
    {"coincident", 3, 100000, 1 << 20, 120000, 0xb782f95340beb9d3ull},
    {"eight dimensions", 8, 70000, 64, 0, 0xac0892624f5c1589ull},
};

}  // namespace

TEST(KdTreeLayout, IsTheSequentialBuildsOnEveryThreadCount) {
  const int threads = omp_get_max_threads();
  for (const PointSet& set : kPointSets) {
    const PointCloud points = Points(set);
    for (int count : {1, 4, 8, 15}) {
      omp_set_num_threads(count);
      EXPECT_EQ(Fingerprint(KdTree(points)), set.fingerprint)
          << set.name << " on " << count << " threads";
    }
  }
  omp_set_num_threads(threads);
}
