// The run layer: one check of a run's values for every front end, scales that carry their
// single-precision square, and a result whose files are the same however they are written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "ProcessRunner.h"
#include "io/Failure.h"
#include "run/PointCloudRun.h"
#include "run/Run.h"

using testing_support::ReadFileText;
using testing_support::ScratchDir;

namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
const ParameterNames kNames{"eps", "del", "dim"};

// The message Checked refuses with, or nothing when it accepts.
std::optional<std::string> Refusal(float epsilon, float delta, int dim) {
  try {
    RunParameters::Checked(epsilon, delta, dim, false, kNames);
    return std::nullopt;
  } catch (const RunError& e) {
    EXPECT_EQ(e.status(), kStatusCommandLine);
    return std::string(e.what());
  }
}

// Every scale rule before any square rule, epsilon before delta, dim last: the command line's
// order, which every front end now follows.
TEST(RunParameters, RefuseTheFirstBadValueInOneOrder) {
  const std::string sign = " must be a finite number of at least 0";
  const std::string square = " must be at most 1.8e19, so that its square is a finite float";
  struct Case {
    float epsilon, delta;
    int dim;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 0, std::nullopt},
      {1.8e19f, 1.8e19f, 100, std::nullopt},
      {-0.1f, 1, 1, "eps" + sign},
      {kNan, 1, 1, "eps" + sign},
      {1, kInf, 1, "del" + sign},
      {1, -0.0f, 1, std::nullopt},
      {2e19f, -1, 1, "del" + sign},
      {2e19f, 2e19f, 1, "eps" + square},
      {1, 2e19f, -1, "del" + square},
      {1, 1, 101, "dim must be an integer from 0 to 100"},
      {1, 1, -1, "dim must be an integer from 0 to 100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.epsilon << " " << c.delta << " " << c.dim);
    EXPECT_EQ(Refusal(c.epsilon, c.delta, c.dim), c.refusal);
  }
}

// A pair at distance 0.1f is within epsilon 0.1f only when the comparison is with the square
// taken in single precision, as every road takes it.
TEST(Scale, CarriesTheSinglePrecisionSquare) {
  const Scale scale(0.1f);
  const float square = 0.1f * 0.1f;
  EXPECT_EQ(scale.Value(), 0.1f);
  EXPECT_EQ(scale.Square(), static_cast<double>(square));
  EXPECT_NE(scale.Square(), static_cast<double>(0.1f) * static_cast<double>(0.1f));
  PointCloud points(1);
  for (float x : {0.0f, 0.1f}) points.Append(&x);
  GlibcRandom random;
  const RunResult run =
      RunPointCloud(points, RunParameters::Checked(0.1f, 0.0f, 1, false, kNames), random);
  EXPECT_EQ(run.Complex().simplexCount, (std::vector<int>{2, 1}));
}

// 60 points on the unit circle.
PointCloud Circle() {
  PointCloud points(2);
  for (int k = 0; k < 60; ++k) {
    const float p[] = {static_cast<float>(std::cos(k * 0.10471975511965977)),
                       static_cast<float>(std::sin(k * 0.10471975511965977))};
    points.Append(p);
  }
  return points;
}

// The command line's announced files and the module's quiet ones are one pair of bytes, the
// texts the result gives; its Betti numbers are the circle's.
TEST(RunResult, WritesItsTextsAnnouncedOrQuietly) {
  ScratchDir folder;
  GlibcRandom random;
  const RunResult run =
      RunPointCloud(Circle(), RunParameters::Checked(0.3f, 0.5f, 2, false, kNames), random);
  const std::string quiet = (folder.path() / "quiet").string();
  const std::string announced = (folder.path() / "announced").string();
  run.Write(quiet);
  RunOutputs outputs(announced);
  outputs.OpenBeforeTheWork();
  testing::internal::CaptureStdout();
  run.WriteAnnounced(outputs);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ReadFileText(quiet + "_stat.txt"), run.StatisticsText());
  EXPECT_EQ(ReadFileText(quiet + "_complex.txt"), run.ComplexText());
  EXPECT_EQ(ReadFileText(announced + "_stat.txt"), run.StatisticsText());
  EXPECT_EQ(ReadFileText(announced + "_complex.txt"), run.ComplexText());
  EXPECT_THAT(console, testing::HasSubstr("Writing statistics < " + announced + "_stat.txt >"));
  EXPECT_EQ(run.BettiNumbers(), (std::vector<std::int64_t>{1, 1}));
}

// Every road tells its stages as they begin, then their end: an interpreter checks for Ctrl-C
// there, and the pipeline benchmark times them.
TEST(RunWatch, EveryRoadTellsItsStagesInOrder) {
  using Stages = std::vector<std::string>;
  const Stages euclidean{"kd_tree", "subsampling", "coloured_graph", "complex", "end"};
  const Stages graphDistance{"kd_tree", "network", "subsampling", "colouring", "complex", "end"};
  for (bool useGraphDistance : {false, true}) {
    const RunParameters parameters =
        RunParameters::Checked(0.3f, 0.5f, 2, useGraphDistance, kNames);
    const Stages expected = useGraphDistance ? graphDistance : euclidean;
    Stages byDraws, byPriority;
    const auto into = [](Stages& told) {
      return [&told](const char* next) { told.push_back(next == nullptr ? "end" : next); };
    };
    GlibcRandom random;
    RunPointCloud(Circle(), parameters, random, into(byDraws));
    RunPointCloudByPriority(Circle(), parameters, 3, into(byPriority));
    EXPECT_EQ(byDraws, expected) << "graph distance " << useGraphDistance;
    EXPECT_EQ(byPriority, expected) << "graph distance " << useGraphDistance;
  }
  SimpleGraph graph;
  graph.InitNodes(2);
  std::deque<WeightedEdge> edges{WeightedEdge{0, 1, 1.0f}};
  graph.BuildEdges(edges);
  Stages told;
  GlibcRandom random;
  RunWeightedGraph(
      std::move(graph), [](const std::vector<VertexIndex>&) { return LandmarkPositions(); },
      RunParameters::Checked(0, 0.5f, 1, true, kNames), random,
      [&told](const char* next) { told.push_back(next == nullptr ? "end" : next); });
  EXPECT_EQ(told, (Stages{"network", "subsampling", "colouring", "complex", "end"}));
}

// A ring with noise, 3-D: big enough that the deltas below give different landmarks, colours
// and complexes of several dimensions.
PointCloud NoisyRing() {
  std::mt19937 draws(11);
  std::uniform_real_distribution<float> noise(-0.15f, 0.15f);
  PointCloud points(3);
  for (int k = 0; k < 200; ++k) {
    const double angle = k * 0.031415926535897934;
    const float p[] = {static_cast<float>(std::cos(angle)) + noise(draws),
                       static_cast<float>(std::sin(angle)) + noise(draws), noise(draws)};
    points.Append(p);
  }
  return points;
}

// One held search serves a run per delta, each of them the single road's run to the byte:
// files, landmarks and colours, births too; a repeated delta gives its run again, delta 0
// makes every point a landmark. On both distances and both orders, from a draws state that
// is not the initial one.
TEST(PointCloudRun, EveryDeltaGivesTheSingleRoadsRun) {
  const PointCloud points = NoisyRing();
  const float epsilon = 0.3f;
  const float deltas[] = {0.4f, 0.15f, 0.4f, 0.0f, 0.7f};
  for (bool useGraphDistance : {false, true}) {
    const PointCloudRun held(points, Scale(epsilon), useGraphDistance);
    for (bool byPriority : {false, true}) {
      for (bool recordBirths : {false, true}) {
        SCOPED_TRACE(testing::Message() << "graph distance " << useGraphDistance << ", priority "
                                        << byPriority << ", births " << recordBirths);
        for (float delta : deltas) {
          RunParameters parameters =
              RunParameters::Checked(epsilon, delta, 3, useGraphDistance, kNames);
          parameters.recordBirths = recordBirths;
          GlibcRandom forSingle(9), forHeld(9);
          const RunResult single = byPriority ? RunPointCloudByPriority(points, parameters, 17)
                                              : RunPointCloud(points, parameters, forSingle);
          const RunResult reused =
              byPriority ? held.ByPriority(parameters, 17) : held.ByDraws(parameters, forHeld);
          EXPECT_EQ(reused.ComplexText(), single.ComplexText()) << "delta " << delta;
          EXPECT_EQ(reused.StatisticsText(), single.StatisticsText()) << "delta " << delta;
          EXPECT_EQ(reused.Landmarks(), single.Landmarks()) << "delta " << delta;
          EXPECT_EQ(reused.Colours(), single.Colours()) << "delta " << delta;
          ASSERT_EQ(reused.HasBirths(), recordBirths);
          if (recordBirths) {
            EXPECT_EQ(reused.PersistenceText(), single.PersistenceText());
          }
        }
      }
    }
  }
}

// The search structures' stages come once, at construction; each run tells the single road's
// stages after them, and a run at another epsilon or distance is refused.
TEST(PointCloudRun, TellsItsStagesOnceAndRefusesAnotherSearch) {
  using Stages = std::vector<std::string>;
  const auto into = [](Stages& told) {
    return [&told](const char* next) { told.push_back(next == nullptr ? "end" : next); };
  };
  for (bool useGraphDistance : {false, true}) {
    SCOPED_TRACE(testing::Message() << "graph distance " << useGraphDistance);
    Stages built, run;
    const PointCloud circle = Circle();
    const PointCloudRun held(circle, Scale(0.3f), useGraphDistance, into(built));
    GlibcRandom random;
    held.ByDraws(RunParameters::Checked(0.3f, 0.5f, 2, useGraphDistance, kNames), random,
                 into(run));
    EXPECT_EQ(built, useGraphDistance ? (Stages{"kd_tree", "network"})
                                      : (Stages{"kd_tree", "neighbour_rows"}));
    EXPECT_EQ(run, useGraphDistance ? (Stages{"subsampling", "colouring", "complex", "end"})
                                    : (Stages{"subsampling", "coloured_graph", "complex", "end"}));
    EXPECT_THROW(
        held.ByDraws(RunParameters::Checked(0.31f, 0.5f, 2, useGraphDistance, kNames), random),
        std::invalid_argument);
    EXPECT_THROW(
        held.ByPriority(RunParameters::Checked(0.3f, 0.5f, 2, !useGraphDistance, kNames), 0),
        std::invalid_argument);
  }
}

// Output folder refused before the work: the console line the write would print, and nothing
// left behind.
TEST(RunOutputs, AFolderThatCannotTakeTheFilesEndsTheRunAtOnce) {
  ScratchDir folder;
  const std::string prefix = (folder.path() / "missing" / "run").string();
  RunOutputs outputs(prefix);
  testing::internal::CaptureStdout();
  try {
    outputs.OpenBeforeTheWork();
    ADD_FAILURE() << "opened";
  } catch (const RunError& e) {
    EXPECT_EQ(std::string(e.what()), "Can NOT open file " + prefix + "_stat.txt");
    EXPECT_EQ(e.status(), kStatusFailure);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Writing statistics < " + prefix + "_stat.txt >\n");
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
