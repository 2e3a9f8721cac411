// corvane on a dense sample of a known shape, then corvane-betti on the complex it wrote:
// the Betti numbers below the top dimension must be the shape's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ProcessRunner.h"

using testing_support::ProcessResult;
using testing_support::RunProcess;
using testing_support::ScratchDir;
using testing_support::SiblingTool;
using testing_support::WriteFileText;

namespace {

constexpr int kSampleSize = 10000;
constexpr double kPi = 3.14159265358979323846;

struct Point {
  double x, y, z;
};

// A uniform double in (0, 1) from one draw; the library's distributions differ between
// standard libraries, the generator does not.
double Uniform(std::mt19937& generator) {
  return (static_cast<double>(generator()) + 0.5) / 4294967296.0;
}

// Uniform by area on the torus: the angle around the tube is kept with probability
// proportional to the length of its circle around the axis.
std::vector<Point> SampleTorus(double R, double r, std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<Point> points;
  while (points.size() < kSampleSize) {
    double around = 2 * kPi * Uniform(generator);
    double tube = 2 * kPi * Uniform(generator);
    if (Uniform(generator) * (R + r) > R + r * std::cos(tube)) continue;
    double radius = R + r * std::cos(tube);
    points.push_back({radius * std::cos(around), radius * std::sin(around), r * std::sin(tube)});
  }
  return points;
}

// Uniform on the unit sphere: a point uniform in the ball, pushed out to the surface.
std::vector<Point> SampleSphere(std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<Point> points;
  while (points.size() < kSampleSize) {
    Point p{2 * Uniform(generator) - 1, 2 * Uniform(generator) - 1, 2 * Uniform(generator) - 1};
    double length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    if (length > 1 || length < 1e-3) continue;
    points.push_back({p.x / length, p.y / length, p.z / length});
  }
  return points;
}

std::string PointFileText(const std::vector<Point>& points) {
  std::string text = "3\n";
  char line[96];
  for (const Point& p : points) {
    std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n", p.x, p.y, p.z);
    text += line;
  }
  return text;
}

struct Recovery {
  const char* shape;
  std::vector<Point> points;
  std::string epsilon;
  std::string delta;
  std::string betti;  // dimensions 0 to 2; the top dimension, 3, is not meaningful
};

std::vector<Recovery> Recoveries() {
  return {
      {"torus", SampleTorus(2.0, 0.8, 11), "0.45", "0.6",
       "betti[0] = 1\nbetti[1] = 2\nbetti[2] = 1\n"},
      {"sphere", SampleSphere(12), "0.21", "0.35", "betti[0] = 1\nbetti[1] = 0\nbetti[2] = 1\n"},
  };
}

// The report without the top dimension's line and the Euler characteristic.
std::string BelowTopDimension(const std::string& report) {
  std::size_t top = report.find("betti[3]");
  return top == std::string::npos ? report : report.substr(0, top);
}

}  // namespace

TEST(TopologyEndToEnd, CorvaneRecoversTheHomologyOfASampledShape) {
  for (const Recovery& recovery : Recoveries()) {
    ScratchDir dir;
    WriteFileText(dir.path() / "points.txt", PointFileText(recovery.points));
    for (const char* graphDistance : {"0", "1"}) {
      std::string run = std::string(recovery.shape) + " with -g " + graphDistance;
      ProcessResult corvane =
          RunProcess(CORVANE_BINARY,
                     {"--type", "0", "-I", "points.txt", "-O", "run", "-g", graphDistance,
                      "--epsilon", recovery.epsilon, "--delta", recovery.delta, "--dim", "3"},
                     dir.path());
      ASSERT_EQ(corvane.status, 0) << run << "\n" << corvane.out << corvane.err;
      ProcessResult betti =
          RunProcess(SiblingTool("corvane-betti"), {"run_complex.txt"}, dir.path());
      ASSERT_EQ(betti.status, 0) << run << "\n" << betti.out;
      EXPECT_NE(betti.out.find("betti[3] = "), std::string::npos) << run << "\n" << betti.out;
      EXPECT_EQ(BelowTopDimension(betti.out), recovery.betti) << run << "\n" << betti.out;
    }
  }
}
