// The tree's layout (the order of the positions, the nodes and their boxes) on every thread
// count: the search network's vertex order follows it, so a layout of its own would change
// output bytes. The fingerprints are those of the build on one thread by plain recursion,
// each selection a sequential quickselect, which the parallel build must reproduce.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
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
  for (const auto* box : {&tree.boxLow, &tree.boxHigh}) {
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

namespace {

// The squared distance from a point to a box, through the box's nearest point to it.
double SquaredDistanceToBox(const float* point, const float* low, const float* high,
                            int dimension) {
  double sum = 0.0;
  for (int k = 0; k < dimension; ++k) {
    const float nearest = std::min(std::max(point[k], low[k]), high[k]);
    const double t = static_cast<double>(point[k]) - static_cast<double>(nearest);
    sum += t * t;
  }
  return sum;
}

}  // namespace

// The box search visits each point near the box once, and only those: the boxes are the
// bounding boxes of a few points each, so the points within the radius of those are among
// the visited; the dyadic coordinates put many at exactly the radius.
TEST(KdTreeSearch, NearBoxVisitsThePointsNearTheBox) {
  struct Case {
    PointSet set;
    double sqRadius;
  };
  const Case cases[] = {
      {{"one dimension", 1, 3000, 64, 40, 0}, 0.0009765625},
      {{"three dimensions", 3, 4000, 16, 0, 0}, 0.015625},
      {{"five dimensions", 5, 3000, 8, 0, 0}, 0.09375},
      {{"radius 0", 3, 2000, 8, 0, 0}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set.name);
    const PointCloud points = Points(c.set);
    const KdTree tree(points);
    const int d = c.set.dimension;
    for (int first = 0; first + 3 <= c.set.count; first += c.set.count / 25) {
      std::vector<float> low(points.Point(first), points.Point(first) + d), high = low;
      for (int i = first + 1; i < first + 3; ++i) {
        for (int k = 0; k < d; ++k) {
          low[k] = std::min(low[k], points.Point(i)[k]);
          high[k] = std::max(high[k], points.Point(i)[k]);
        }
      }
      std::vector<int> visits(tree.Size(), 0);
      tree.ForEachPositionNearBox(low.data(), high.data(), c.sqRadius,
                                  [&](int position) { ++visits[position]; });
      for (int position = 0; position < tree.Size(); ++position) {
        const float* p = tree.At(position);
        const bool near = SquaredDistanceToBox(p, low.data(), high.data(), d) <= c.sqRadius;
        ASSERT_EQ(visits[position], near ? 1 : 0) << "box from point " << first;
        for (int i = first; i < first + 3; ++i) {
          if (KdTree::SquaredDistance(points.Point(i), p, d, c.sqRadius) <= c.sqRadius) {
            ASSERT_EQ(visits[position], 1) << "near point " << i;
          }
        }
      }
    }
  }
}
