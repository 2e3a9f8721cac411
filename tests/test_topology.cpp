// Betti numbers read without parameters, on shapes of known topology.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ProcessRunner.h"
#include "memory/MemoryBudget.h"
#include "points/Samplers.h"
#include "topology/Topology.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
const ParameterNames kNames{"epsilon", "delta", "dim"};

double Uniform(std::mt19937& generator) {
  return generator() / 4294967296.0;
}

void Add(PointCloud& set, std::initializer_list<double> coordinates) {
  std::vector<float> values;
  for (double value : coordinates) values.push_back(static_cast<float>(value));
  set.Append(values.data());
}

PointCloud Torus(int count) {
  PointCloud set;
  SampleTorusUniform(set, 2, 1, count, 3);
  return set;
}

PointCloud Sphere(int count) {
  PointCloud set;
  SampleSphereUniform(set, 1, count, 4);
  return set;
}

// Two unit circles 3 apart in the plane.
PointCloud TwoCircles(int count) {
  PointCloud set(2);
  std::mt19937 generator(5);
  for (int i = 0; i < count; ++i) {
    const double angle = 2 * kPi * Uniform(generator);
    Add(set, {std::cos(angle) + (i % 2) * 3, std::sin(angle)});
  }
  return set;
}

// The torus with every coordinate moved by up to 0.05 of its tube radius.
PointCloud NoisyTorus(int count) {
  PointCloud set = Torus(count);
  std::mt19937 generator(6);
  for (PointCount i = 0; i < set.Size(); ++i) {
    for (int j = 0; j < 3; ++j)
      set.MutablePoint(i)[j] += static_cast<float>(0.1 * (Uniform(generator) - 0.5));
  }
  return set;
}

// The unit sphere, seven times as dense at its north pole as at its south pole.
PointCloud UnevenSphere(int count) {
  PointCloud set(3);
  std::mt19937 generator(7);
  while (static_cast<int>(set.Size()) < count) {
    const double z = 2 * Uniform(generator) - 1;
    const double angle = 2 * kPi * Uniform(generator);
    if (Uniform(generator) * 8 > 1 + 3.5 * (z + 1)) continue;
    const double ring = std::sqrt(1 - z * z);
    Add(set, {ring * std::cos(angle), ring * std::sin(angle), z});
  }
  return set;
}

struct ShapeCase {
  const char* name;
  PointCloud (*make)(int);
  int count;
  std::vector<std::int64_t> betti;
};

TEST(Topology, ReadsTheBettiNumbersOfShapesWithoutParameters) {
  const ShapeCase cases[] = {
      {"torus", Torus, 8000, {1, 2, 1}},
      {"sphere", Sphere, 4000, {1, 0, 1}},
      {"two circles", TwoCircles, 2000, {2, 2, 0}},
      {"noisy torus", NoisyTorus, 8000, {1, 2, 1}},
      {"uneven sphere", UnevenSphere, 10000, {1, 0, 1}},
  };
  for (const ShapeCase& shape : cases) {
    const topology::TopologyResult result =
        topology::ReadTopology(shape.make(shape.count), topology::Choice(), kNames);
    std::vector<std::int64_t> betti;
    for (const topology::DimensionReading& dimension : result.reading.dimensions) {
      betti.push_back(dimension.betti);
      EXPECT_FALSE(dimension.doubtful) << shape.name << "\n" << EvidenceText(result.reading);
    }
    EXPECT_EQ(betti, shape.betti) << shape.name << "\n" << EvidenceText(result.reading);
    // The complex handed back is the first run's, and at the reach it has the same numbers.
    std::vector<std::int64_t> ofRun = result.run->BettiNumbers();
    ofRun.resize(betti.size());
    EXPECT_EQ(ofRun, betti) << shape.name;
  }
}

// A torus of 1500 points leaves a few landmarks at the scale that holds enough neighbours: a
// wrong answer there must not look certain.
TEST(Topology, AnUndersampledShapeIsDoubtful) {
  const topology::TopologyResult result =
      topology::ReadTopology(Torus(1500), topology::Choice(), kNames);
  for (const topology::DimensionReading& dimension : result.reading.dimensions) {
    EXPECT_TRUE(dimension.doubtful) << EvidenceText(result.reading);
  }
}

// A given scale is the one used: a torus read at a third of its tube radius with a delta
// below its tube's width holds its classes.
TEST(Topology, GivenParametersAreKept) {
  topology::Choice choice;
  choice.epsilon = 0.3f;
  choice.delta = 0.9f;
  choice.maxDim = 1;
  const topology::TopologyResult result = topology::ReadTopology(Torus(8000), choice, kNames);
  EXPECT_EQ(result.reading.epsilon, 0.3f);
  // A surface: the reach holds half as many neighbours again, sqrt(1.5) epsilon.
  EXPECT_EQ(result.reading.reach, static_cast<float>(0.3f * std::sqrt(1.5)));
  EXPECT_EQ(result.reading.deltas.front(), 0.9f);
  EXPECT_EQ(result.reading.dim, 2);
  ASSERT_EQ(result.reading.dimensions.size(), 2u);
  EXPECT_EQ(result.reading.dimensions[1].betti, 2);
  EXPECT_EQ(result.parameters.delta.Value(), 0.9f);
}

// Runs whose complex the budget refuses: delta is widened and epsilon lowered in turn, the
// evidence says so and every number is doubtful; given values are kept, and their refusal
// ends the call. The refusals come from the run's stage watch, as the budget's would at the
// complex stage, so the test does not depend on what the process holds.
TEST(Topology, RunsRefusedMemoryAreReadWithWiderCellsThenAtASmallerScale) {
  const PointCloud torus = Torus(8000);
  struct Case {
    int refusals;
    bool lowered;
  };
  for (const Case& refused : {Case{1, false}, Case{2, true}, Case{3, true}}) {
    int left = refused.refusals;
    const RunWatch refuseComplexes = [&left](const char* stage) {
      if (stage != nullptr && std::string(stage) == "complex" && left > 0) {
        --left;
        throw memory::ShortOfMemory("Out of memory");
      }
    };
    const topology::TopologyResult result =
        topology::ReadTopology(torus, topology::Choice(), kNames, refuseComplexes);
    const topology::Reading& reading = result.reading;
    const std::string evidence = EvidenceText(reading);
    EXPECT_EQ(left, 0);
    EXPECT_GT(reading.deltas.front(), reading.firstDelta) << evidence;
    EXPECT_LE(reading.deltas.front(), reading.suggestion.deltaHigh);
    EXPECT_EQ(reading.epsilon < reading.firstEpsilon, refused.lowered) << evidence;
    EXPECT_GT(reading.epsilon, reading.firstEpsilon / 2);
    EXPECT_EQ(reading.firstEpsilon, static_cast<float>(reading.suggestion.epsilon));
    EXPECT_EQ(result.parameters.delta.Value(), reading.deltas.front());
    EXPECT_NE(evidence.find("delta widened from "), std::string::npos) << evidence;
    EXPECT_EQ(evidence.find("epsilon lowered from ") != std::string::npos, refused.lowered)
        << evidence;
    // Away from the scales the density asks for, no answer is certain.
    for (const topology::DimensionReading& dimension : reading.dimensions) {
      EXPECT_TRUE(dimension.doubtful) << evidence;
    }
    topology::Choice given;
    given.epsilon = reading.firstEpsilon;
    given.delta = reading.firstDelta;
    left = 1;
    EXPECT_THROW(topology::ReadTopology(torus, given, kNames, refuseComplexes),
                 memory::ShortOfMemory);
  }
}

// The command prints the Betti lines first, the same bytes on every thread count; -O writes
// the first run's files with its persistence file.
TEST(Topology, ToolPrintsTheBettiLinesThenTheEvidence) {
  testing_support::ScratchDir dir;
  std::string text = "3\n";
  const PointCloud sphere = Sphere(5000);
  for (PointCount i = 0; i < sphere.Size(); ++i) {
    for (int j = 0; j < 3; ++j) text += std::to_string(sphere.Point(i)[j]) + " ";
    text += "\n";
  }
  testing_support::WriteFileText(dir.path() / "sphere.txt", text);
  const std::string tool = testing_support::SiblingTool("corvane-topology");
  std::string first;
  for (const char* threads : {"1", "3"}) {
    const testing_support::ProcessResult run = testing_support::RunProcess(
        tool, {"-I", "sphere.txt", "-O", "out"}, dir.path(), {{"OMP_NUM_THREADS", threads}});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    if (first.empty()) first = run.out;
    EXPECT_EQ(run.out, first) << threads << " threads";
  }
  EXPECT_EQ(first.rfind("betti[0] = 1\nbetti[1] = 0\nbetti[2] = 1\nparameters: --epsilon ", 0), 0u)
      << first;
  for (const char* file : {"out_stat.txt", "out_complex.txt", "out_persistence.txt"}) {
    EXPECT_TRUE(std::filesystem::exists(dir.path() / file)) << file;
  }
  EXPECT_EQ(testing_support::RunProcess(tool, {"-I"}, dir.path()).status, 2);
  EXPECT_EQ(testing_support::RunProcess(tool, {"-I", "x", "--epsilon", "y"}, dir.path()).status, 2);
  EXPECT_EQ(testing_support::RunProcess(tool, {"-I", "x", "--epsilon", "-1"}, dir.path()).status,
            2);
}

}  // namespace
