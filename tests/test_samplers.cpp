/*
 * Checks the shape samplers by filling point clouds and comparing sizes, coordinates and corner
 * boxes with values worked out by hand or from geometry. A table of cases runs through one loop
 * with shared checking helpers, while further tests reuse one cloud across samplers, compare a
 * subdivided sphere with a separately built set of vertices, and expect bad ellipsoid axes to be
 * refused. Where the coordinates are random, the last test checks the surface and the grid cell
 * each point must fall in instead of fixed values.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DeathMatchers.h"
#include "points/PointCloud.h"
#include "points/Samplers.h"

namespace {

using Coordinates = std::vector<float>;
using Point3 = std::array<double, 3>;

// An absolute bound per coordinate. Neighbouring floats between 2 and 4 are about 2.4e-7 apart, so
// this leaves room for some forty rounding steps at the largest coordinates used here.
constexpr float kTolerance = 1e-5f;
constexpr double kTwoPi = 6.283185307179586;
const float kHalfRoot2 = std::sqrt(2.0f) / 2;

void ExpectNear(const PointCloud& set, std::size_t index, const Coordinates& expected,
                float tolerance) {
  // A fatal assertion leaves only this helper, so the caller carries on with its next point. It
  // must come before the loop, which indexes both sides by the expected length.
  ASSERT_EQ(set.Dimension(), expected.size());
  for (std::size_t j = 0; j < expected.size(); ++j) {
    EXPECT_NEAR(set.Point(index)[j], expected[j], tolerance) << "coordinate " << j;
  }
}

void ExpectCubeCorners(const PointCloud& set, float half) {
  // Both corner vectors need one entry per dimension before the loop may index them. A cloud that
  // kept the corners of an earlier shape with another dimension stops here.
  ASSERT_EQ(set.maxCorner.size(), set.Dimension());
  ASSERT_EQ(set.minCorner.size(), set.Dimension());
  for (std::size_t j = 0; j < set.maxCorner.size(); ++j) {
    EXPECT_EQ(set.maxCorner[j], half);
    EXPECT_EQ(set.minCorner[j], -half);
  }
}

struct SamplerCase {
  const char* name;
  std::function<void(PointCloud&)> sample;
  unsigned int dimension;
  unsigned int count;
  // Only the listed points are compared, so an empty list leaves the case to its dimension, count
  // and corners.
  std::vector<std::pair<int, Coordinates>> points;  // index and expected coordinates
  std::optional<float> cornerHalf;                  // none where the corners are left alone
  // Zero where the coordinates are computed in double precision and rounded once to a float.
  float tolerance = kTolerance;
};

TEST(Samplers, ShapesHaveTheirCountsPointsAndCorners) {
  const float h = kHalfRoot2;
  // The counts follow from the parameters. The torus has n * n points and the circle product m *
  // n. The cross line has its origin plus four points per step: spacing 0.25 gives steps at 1,
  // 0.75, 0.5 and 0.25, so 1 + 4 * 4 = 17. The ellipsoid has (m + 1) * (n + 1), so 2 and 4 give
  // 15.
  const std::vector<SamplerCase> cases{
      {"torus 2 1 4",
       [](PointCloud& s) { SampleTorus(s, 2, 1, 4); },
       3,
       16,
       {{0, {3, 0, 0}}, {1, {2, 0, 1}}, {2, {1, 0, 0}}, {3, {2, 0, -1}}, {4, {0, 3, 0}}},
       3.0f},
      {"crossline 0.25 1",
       [](PointCloud& s) { SampleCrossLine(s, 0.25, 1); },
       2,
       17,
       {{0, {0, 0}},
        {1, {-1, 0}},
        {2, {1, 0}},
        {3, {0, -1}},
        {4, {0, 1}},
        {5, {-0.75f, 0}},
        {16, {0, 0.25f}}},
       1.0f},
      {"crossline 0.3 1, innermost at 0.4",
       [](PointCloud& s) { SampleCrossLine(s, 0.3, 1); },
       2,
       13,
       {{9, {-0.4f, 0}}, {10, {0.4f, 0}}, {11, {0, -0.4f}}, {12, {0, 0.4f}}},
       1.0f,
       0.0f},
      {"crossline shorter than its spacing",
       [](PointCloud& s) { SampleCrossLine(s, 1, 0.5); },
       2,
       1,
       {{0, {0, 0}}},
       0.5f},
      {"crossline with spacing 0",
       [](PointCloud& s) { SampleCrossLine(s, 0, 1); },
       2,
       1,
       {{0, {0, 0}}},
       1.0f},
      {"crossline with negative spacing",
       [](PointCloud& s) { SampleCrossLine(s, -0.25, 1); },
       2,
       1,
       {{0, {0, 0}}},
       1.0f},
      {"octahedron",
       [](PointCloud& s) { SubdivideSphere(s, 0, 2); },
       3,
       6,
       {{0, {2, 0, 0}},
        {1, {0, -2, 0}},
        {2, {-2, 0, 0}},
        {3, {0, 2, 0}},
        {4, {0, 0, 2}},
        {5, {0, 0, -2}}},
       2.0f},
      {"sphere level 1: midpoints in the order they are made",
       [](PointCloud& s) { SubdivideSphere(s, 1, 1); },
       3,
       18,
       {{6, {h, -h, 0}}, {7, {h, 0, h}}, {8, {0, -h, h}}, {9, {-h, -h, 0}}, {10, {-h, 0, h}}},
       1.0f},
      // Face 0 of level 1 is the middle triangle with its edges last made first: (8, 6), (7, 8),
      // (6, 7).
      {"sphere level 2: the middle triangle's edges split first",
       [](PointCloud& s) { SubdivideSphere(s, 2, 1); },
       3,
       66,
       {{18, {0.408248f, -0.816497f, 0.408248f}}, {19, {0.408248f, -0.408248f, 0.816497f}}},
       1.0f},
      {"circle x circle 4 4 1",
       [](PointCloud& s) { SampleCircleProductCircle(s, 4, 4, 1); },
       4,
       16,
       {{0, {1, 0, 1, 0}}, {1, {1, 0, 0, 1}}, {4, {0, 1, 1, 0}}, {15, {0, -1, 0, -1}}},
       std::nullopt},
      {"ellipsoid with no steps: the south pole",
       [](PointCloud& s) { SampleEllipticalSphere(s, 1, 2, 3, 0, 0); },
       3,
       1,
       {{0, {0, 0, -3}}},
       3.0f},
      // The longitude runs on from row to row: row 1 starts at 3/2 pi, not at -pi.
      {"ellipsoid rows continue the longitude",
       [](PointCloud& s) { SampleEllipticalSphere(s, 1, 2, 3, 2, 4); },
       3,
       15,
       {{5, {0, -2, 0}}, {6, {1, 0, 0}}, {14, {0, 0, 3}}},
       3.0f},
      {"ellipsoid corners from the first semi-axis",
       [](PointCloud& s) { SampleEllipticalSphere(s, 4, 2, 3, 1, 1); },
       3,
       4,
       {},
       4.0f},
      {"ellipsoid corners from the second semi-axis",
       [](PointCloud& s) { SampleEllipticalSphere(s, 1, 4, 3, 1, 1); },
       3,
       4,
       {},
       4.0f},
      {"torus with no steps", [](PointCloud& s) { SampleTorus(s, 2, 1, 0); }, 3, 0, {}, 3.0f},
  };
  for (const SamplerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh cloud per case, because a sampler may leave corners untouched and those of the
    // previous shape would then be checked.
    PointCloud set;
    c.sample(set);
    EXPECT_EQ(set.Dimension(), c.dimension);
    EXPECT_EQ(set.Size(), c.count);
    for (const auto& [index, expected] : c.points) {
      SCOPED_TRACE("point " + std::to_string(index));
      // Guards the read of the point below; a failure here ends the whole test, including the
      // cases still to come.
      ASSERT_LT(static_cast<std::size_t>(index), set.Size());
      ExpectNear(set, static_cast<std::size_t>(index), expected, c.tolerance);
    }
    if (c.cornerHalf) ExpectCubeCorners(set, *c.cornerHalf);
  }
}

// One cloud goes through three samplers in a row, so the order of the calls matters: the middle
// one sets no corners, and the last must replace those still left from the first.
TEST(Samplers, SamplerReplacesEarlierPointsAndKeepsCornersItDoesNotSet) {
  PointCloud set;
  SampleTorus(set, 2, 1, 4);
  SampleCircleProductCircle(set, 2, 3, 1);
  EXPECT_EQ(set.Dimension(), 4u);
  EXPECT_EQ(set.Size(), 6u);
  // The circle product leaves the torus corners as they were.
  EXPECT_EQ(set.maxCorner.size(), 3u);
  EXPECT_EQ(set.maxCorner[0], 3.0f);

  // Two steps, at 1 and 0.5, on four arms plus the origin give 9 points, and the corners shrink
  // from three entries to two.
  SampleCrossLine(set, 0.5, 1);
  EXPECT_EQ(set.Dimension(), 2u);
  EXPECT_EQ(set.Size(), 9u);
  ExpectCubeCorners(set, 1.0f);
}

using Triangle = std::array<Point3, 3>;

// Reads three floats, so the point must have at least three dimensions. Widening to double is
// exact, which lets two converted points be compared with == later on.
Point3 AsPoint3(const float* v) {
  return {v[0], v[1], v[2]};
}

double Distance(const Point3& p, const Point3& q) {
  return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

// Divides by the midpoint's distance from the origin, so p and q must not be opposite points. For
// (1, 0, 0) and (0, -1, 0) with r = 1 the midpoint (0.5, -0.5, 0) has length 0.7071 and becomes
// (0.7071, -0.7071, 0).
Point3 PushedOutMidpoint(const Point3& p, const Point3& q, double r) {
  Point3 m{(p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2};
  double length = Distance(m, {0, 0, 0});
  return {m[0] / length * r, m[1] / length * r, m[2] / length * r};
}

// The vertices of the octahedron with every face split `levels` times into four, one
// triangle at a time: the same shape as the edge-table subdivision, built without tables.
std::vector<Point3> ReferenceSphere(int levels, double r) {
  const Point3 v[6] = {{r, 0, 0}, {0, -r, 0}, {-r, 0, 0}, {0, r, 0}, {0, 0, r}, {0, 0, -r}};
  std::vector<Triangle> triangles{{v[0], v[1], v[4]}, {v[1], v[2], v[4]}, {v[2], v[3], v[4]},
                                  {v[3], v[0], v[4]}, {v[0], v[1], v[5]}, {v[1], v[2], v[5]},
                                  {v[2], v[3], v[5]}, {v[3], v[0], v[5]}};
  for (int level = 0; level < levels; ++level) {
    std::vector<Triangle> finer;
    for (const Triangle& t : triangles) {
      Point3 ab = PushedOutMidpoint(t[0], t[1], r), bc = PushedOutMidpoint(t[1], t[2], r),
             ca = PushedOutMidpoint(t[2], t[0], r);
      // Three corner children keep the old vertices and the fourth joins the midpoints, so no
      // vertex is lost from one level to the next.
      finer.insert(finer.end(), {{t[0], ab, ca}, {ab, t[1], bc}, {ca, bc, t[2]}, {ab, bc, ca}});
    }
    triangles.swap(finer);
  }
  // Vertices are repeated once per triangle that uses them: three levels give 8 * 64 = 512
  // triangles and 1536 entries. The list serves for looking up a position, not for counting or
  // order.
  std::vector<Point3> vertices;
  for (const Triangle& t : triangles) vertices.insert(vertices.end(), t.begin(), t.end());
  return vertices;
}

// A wrong shared vertex or child edge makes a wrong face whose fault only shows one level
// further down, so three levels are compared with the triangle-by-triangle construction.
TEST(Samplers, SubdividedSphereHasTheVerticesOfTheSplitOctahedron) {
  const double r = 2.5;
  PointCloud set, coarser;
  SubdivideSphere(set, 3, r);
  SubdivideSphere(coarser, 2, r);
  // Each level adds one point per edge: 6 + 12 = 18, then + 48 = 66, then + 192 = 258.
  ASSERT_EQ(set.Size(), 258u);
  std::vector<Point3> reference = ReferenceSphere(3, r);
  for (std::size_t i = 0; i < set.Size(); ++i) {
    SCOPED_TRACE("point " + std::to_string(i));
    Point3 point = AsPoint3(set.Point(i));
    EXPECT_NEAR(Distance(point, {0, 0, 0}), r, 1e-5);
    bool found = false;
    for (const Point3& q : reference) found = found || Distance(point, q) < 1e-5;
    EXPECT_TRUE(found) << "not a vertex of the split octahedron";
    // Points this far apart cannot match the same reference vertex within 1e-5. Together with the
    // count of 258, this means that every vertex is covered, not just that each point is a valid
    // one.
    for (std::size_t j = 0; j < i; ++j) {
      EXPECT_GT(Distance(point, AsPoint3(set.Point(j))), 1e-3) << "same as point " << j;
    }
    // Each level keeps the points of the one before it, in their order.
    if (i < coarser.Size()) {
      // Compared exactly, since points carried over from a coarser level must not be recomputed or
      // moved.
      EXPECT_EQ(point, AsPoint3(coarser.Point(i)));
    }
  }
}

TEST(Samplers, RefusesNonPositiveEllipsoidAxis) {
  // Puts the bad value on each axis in turn; the negative one must be refused with the same
  // message as zero.
  const float axes[][3] = {{1, 0, 1}, {0, 2, 3}, {1, 2, -3}};
  for (const auto& axis : axes) {
    PointCloud set;
    EXPECT_RUN_FAILS(SampleEllipticalSphere(set, axis[0], axis[1], axis[2], 2, 2),
                     "Elliptical axis ZERO");
  }
}

// Each point is one random offset within its grid cell of the circle angle, and lies on
// the product of the circle and the sphere of radius R.
TEST(Samplers, CircleProductSphereLiesOnCircleTimesSphere) {
  // Three different counts, so that mixing them up would show in the cell index computed below.
  const int a = 3, b = 4, c = 5;
  const float R = 2;
  PointCloud set;
  SampleCircleProductSphere(set, a, b, c, R);
  EXPECT_EQ(set.Dimension(), 5u);
  EXPECT_EQ(set.Size(), static_cast<unsigned>(a * b * c));
  EXPECT_TRUE(set.maxCorner.empty());
  const double cell = kTwoPi / a;
  for (std::size_t p = 0; p < set.Size(); ++p) {
    const float* x = set.Point(p);
    EXPECT_NEAR(std::hypot(x[0], x[1]), R, 1e-5);
    EXPECT_NEAR(std::sqrt(double(x[2]) * x[2] + double(x[3]) * x[3] + double(x[4]) * x[4]), R,
                1e-5);
    double angle = std::atan2(x[1], x[0]);
    // atan2 gives angles from -pi to pi, while the cells count from 0 up to a full turn.
    if (angle < 0) angle += kTwoPi;
    // The circle index varies slowest, with b * c = 20 points in each cell. Point 45 gives i = 2,
    // so its angle must lie between 4.189 and 6.283.
    int i = static_cast<int>(p) / (b * c);
    EXPECT_GE(angle, i * cell - 1e-4) << "point " << p;
    EXPECT_LE(angle, (i + 1) * cell + 1e-4) << "point " << p;
  }
}

}  // namespace
