// Parameters read from the data, on shapes whose neighbour counts are known in closed form.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <random>
#include <string>

#include "DeathMatchers.h"
#include "ProcessRunner.h"
#include "points/Samplers.h"
#include "suggest/Suggestion.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

PointCloud UniformCircle(int count) {
  PointCloud set(2);
  std::mt19937 generator(3);
  for (int i = 0; i < count; ++i) {
    const double angle = 2 * kPi * (generator() / 4294967296.0);
    const float coordinates[] = {static_cast<float>(std::cos(angle)),
                                 static_cast<float>(std::sin(angle))};
    set.Append(coordinates);
  }
  return set;
}

PointCloud UniformCube(int count) {
  PointCloud set(3);
  std::mt19937 generator(4);
  for (int i = 0; i < count; ++i) {
    float coordinates[3];
    for (float& value : coordinates) value = static_cast<float>(generator() / 4294967296.0);
    set.Append(coordinates);
  }
  return set;
}

PointCloud UnitSphere(int count) {
  PointCloud set;
  SampleSphereUniform(set, 1.0, count, 5);
  return set;
}

struct ShapeCase {
  const char* name;
  PointCloud (*make)(int);
  int count;
  double dimension;
  // The expected neighbours of a point within chord `radius`, when known in closed form.
  double (*expected)(int count, double radius);
};

// On the unit circle the points within chord r lie on an arc of 4 asin(r / 2); on the unit
// sphere in a cap of area pi r^2, whatever the radius of the sphere is.
double CircleCount(int count, double r) {
  return (count - 1) * 4 * std::asin(r / 2) / (2 * kPi);
}
double SphereCount(int count, double r) {
  return (count - 1) * r * r / 4;
}

}  // namespace

// The intrinsic dimension is right, the mean counts follow the closed forms within a few per
// cent at every scale of the table, and epsilon gives the target to all but the sparsest 5 %.
TEST(Suggest, ShapesOfKnownCountsAndDimensions) {
  const ShapeCase cases[] = {
      {"circle", UniformCircle, 20000, 1, CircleCount},
      {"sphere", UnitSphere, 30000, 2, SphereCount},
      {"cube", UniformCube, 30000, 3, nullptr},
  };
  for (const ShapeCase& c : cases) {
    const PointCloud points = c.make(c.count);
    const suggest::Suggestion s = suggest::Suggest(points, 1500, 7);
    EXPECT_NEAR(s.intrinsicDimension, c.dimension, 0.25) << c.name;
    EXPECT_EQ(s.roundedDimension, static_cast<int>(c.dimension)) << c.name;
    EXPECT_EQ(s.dim, static_cast<int>(c.dimension) + 1) << c.name;
    EXPECT_EQ(s.targetNeighbours, c.dimension <= 2 ? 60 : 160) << c.name;
    EXPECT_GE(s.lowQuantileAtEpsilon, s.targetNeighbours) << c.name;
    EXPECT_DOUBLE_EQ(s.delta, 3 * s.epsilon) << c.name;
    EXPECT_FALSE(s.uneven) << c.name;
    ASSERT_EQ(s.scales.size(), 13u) << c.name;
    if (c.expected == nullptr) continue;
    for (const suggest::ScaleRow& row : s.scales) {
      const double expected = c.expected(c.count, row.radius);
      if (expected < 10) continue;  // too few to compare within a few per cent
      EXPECT_NEAR(row.mean, expected, 0.05 * expected) << c.name << " at radius " << row.radius;
    }
  }
}

// Half of a square's points packed into one tenth of it: the sparse part sets epsilon, and
// the table says the density is uneven.
TEST(Suggest, UnevenDensityIsReported) {
  PointCloud set(2);
  std::mt19937 generator(9);
  for (int i = 0; i < 20000; ++i) {
    const float scale = i % 2 == 0 ? 1.0f : 0.1f;
    const float coordinates[] = {scale * static_cast<float>(generator() / 4294967296.0),
                                 static_cast<float>(generator() / 4294967296.0)};
    set.Append(coordinates);
  }
  const suggest::Suggestion s = suggest::Suggest(set, 1000, 1);
  EXPECT_TRUE(s.uneven);
  EXPECT_NE(suggest::FormatTable(s).find("uneven density"), std::string::npos);
  EXPECT_GE(s.lowQuantileAtEpsilon, 60);
}

TEST(Suggest, TooFewPointsAreRefused) {
  EXPECT_RUN_FAILS(suggest::Suggest(UniformCircle(29), 100, 1),
                   "^Too few points to suggest parameters: 29, at least 30 are needed\n");
}

// The tool prints the same bytes on every thread count, in both forms; a bad command line
// ends with status 2, an unreadable file with 1.
TEST(Suggest, ToolPrintsTheSameOnEveryThreadCount) {
  testing_support::ScratchDir dir;
  PointCloud sphere = UnitSphere(5000);
  std::string text = "3\n";
  for (PointCount i = 0; i < sphere.Size(); ++i) {
    for (int j = 0; j < 3; ++j) text += std::to_string(sphere.Point(i)[j]) + " ";
    text += "\n";
  }
  testing_support::WriteFileText(dir.path() / "sphere.txt", text);
  const std::string tool = testing_support::SiblingTool("corvane-suggest");
  for (const bool json : {false, true}) {
    std::vector<std::string> args = {"-I", "sphere.txt", "--sample", "300"};
    if (json) args.push_back("--json");
    std::string first;
    for (const char* threads : {"1", "4"}) {
      const testing_support::ProcessResult run =
          testing_support::RunProcess(tool, args, dir.path(), {{"OMP_NUM_THREADS", threads}});
      ASSERT_EQ(run.status, 0) << run.out << run.err;
      if (first.empty()) first = run.out;
      EXPECT_EQ(run.out, first) << threads << " threads";
    }
    EXPECT_NE(first.find(json ? "{\"points\": 5000, \"ambient_dimension\": 3, \"sampled\": 300"
                              : "5000 points in R^3, 300 sampled\n"),
              std::string::npos)
        << first;
    EXPECT_NE(first.find(json ? "\"dim\": 3" : "--dim 3\n"), std::string::npos) << first;
    EXPECT_NE(first.find(json ? ", \"estimate\": {\"peak_bytes\": " : "peak memory about "),
              std::string::npos)
        << first;
  }
  EXPECT_EQ(testing_support::RunProcess(tool, {"-I"}, dir.path()).status, 2);
  EXPECT_EQ(testing_support::RunProcess(tool, {"-I", "x", "--sample", "0"}, dir.path()).status, 2);
  const testing_support::ProcessResult missing =
      testing_support::RunProcess(tool, {"-I", "missing.txt"}, dir.path());
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("Can NOT open file missing.txt"), std::string::npos) << missing.out;
}
