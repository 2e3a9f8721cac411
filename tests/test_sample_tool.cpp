#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "points/PointCloud.h"

namespace {

namespace fs = std::filesystem;

// The tool is built next to the main program.
fs::path ToolPath() {
  fs::path binary(CORVANE_BINARY);
  return binary.parent_path() / ("corvane-sample" + binary.extension().string());
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct ToolRun {
  int status;
  std::string errors;
};

// Each test works in a directory of its own, so tests of parallel runs do not share files.
class SampleTool : public testing::Test {
 protected:
  void SetUp() override {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    scratch_ = fs::path(testing::TempDir()) /
               ("corvane-sample-" + std::to_string(ProcessId()) + "-" + test->name());
    fs::create_directories(scratch_);
  }
  void TearDown() override { fs::remove_all(scratch_); }

  fs::path Scratch(const std::string& name) const { return scratch_ / name; }

  ToolRun RunTool(const std::string& arguments) const {
    fs::path errors = Scratch("stderr.txt");
    std::string command = "\"" + ToolPath().string() + "\" " + arguments + " > \"" +
                          Scratch("stdout.txt").string() + "\" 2> \"" + errors.string() + "\"";
#ifdef _WIN32
    // cmd.exe drops the first and the last quote of the line: give it a pair to drop.
    int status = std::system(("\"" + command + "\"").c_str());
#else
    int raw = std::system(command.c_str());
    int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    return {status, ReadText(errors)};
  }

 private:
  static long ProcessId() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<long>(getpid());
#endif
  }

  fs::path scratch_;
};

struct UniformCase {
  const char* shape;
  const char* arguments;
  std::function<double(const float*)> offSurface;
  std::function<bool(const float*)> inRegion;
  double regionShare;  // the region's share of the surface area
};

// Files of one seed must be identical on every run and platform, lie on the surface, and
// spread by area: a tube angle drawn without the area weight puts half the torus points
// on the outer half instead of 1/2 + r / (pi R).
TEST_F(SampleTool, UniformShapesAreReproducibleAndSpreadByArea) {
  const double R = 2, r = 0.8, pi = 3.141592653589793;
  const std::vector<UniformCase> cases{
      {"torus-uniform", "--R 2 --r 0.8 --count 10000 --seed 1",
       [&](const float* p) { return std::fabs(std::hypot(std::hypot(p[0], p[1]) - R, p[2]) - r); },
       [&](const float* p) { return std::hypot(p[0], p[1]) > R; }, 0.5 + r / (pi * R)},
      // Archimedes: equal heights, equal areas.
      {"sphere-uniform", "--r 1 --count 10000 --seed 7",
       [](const float* p) { return std::fabs(std::hypot(p[0], p[1], p[2]) - 1); },
       [](const float* p) { return p[2] > 0.5; }, 0.25},
  };
  ASSERT_TRUE(fs::exists(ToolPath())) << "build the corvane-sample target first";
  for (const UniformCase& c : cases) {
    SCOPED_TRACE(c.shape);
    fs::path first = Scratch(std::string(c.shape) + "_1.txt");
    fs::path second = Scratch(std::string(c.shape) + "_2.txt");
    std::string command = std::string(c.shape) + " " + c.arguments + " -O ";
    ASSERT_EQ(RunTool(command + "\"" + first.string() + "\"").status, 0);
    ASSERT_EQ(RunTool(command + "\"" + second.string() + "\"").status, 0);
    EXPECT_EQ(ReadText(first), ReadText(second));

    PointCloud set;
    set.ReadPointsFromFile(first.string().c_str());
    ASSERT_EQ(set.Dimension(), 3u);
    ASSERT_EQ(set.Size(), 10000u);
    int inRegion = 0;
    for (PointCount i = 0; i < set.Size(); ++i) {
      const float* p = set.Point(i);
      EXPECT_LT(c.offSurface(p), 1e-4);
      inRegion += c.inRegion(p);
    }
    EXPECT_NEAR(inRegion / 10000.0, c.regionShare, 0.02);
  }
  // The generator's output is fixed by its seed alone: the first point never changes.
  std::istringstream torus(ReadText(Scratch("torus-uniform_1.txt")));
  std::string dimensionLine, firstPoint;
  std::getline(torus, dimensionLine);
  std::getline(torus, firstPoint);
  EXPECT_EQ(firstPoint, "1.69163 2.23123 0.00057491 ");
}

TEST_F(SampleTool, ExitStatusTellsRejectedCommandLinesFromFailures) {
  struct Case {
    std::string arguments;  // OUT stands for a scratch output file
    int status;
    const char* error;  // expected part of standard error
  };
  const Case cases[] = {
      {"-h", 0, ""},
      {"torus -h", 0, ""},
      {"", 2, "ERROR: no shape given"},
      {"cube --n 3 -O OUT", 2, "ERROR: unknown shape 'cube'"},
      {"torus --R 2 --r 0.8 --n 10x -O OUT", 2, "ERROR: the argument ('10x') for option '--n'"},
      {"torus --R 2 --r 0.8 --n 0 -O OUT", 2, "option '--n' is invalid"},
      {"torus --R 2 --r 0.8 --n 2.5 -O OUT", 2, "option '--n' is invalid"},
      {"torus --R 2 --r nan --n 4 -O OUT", 2, "option '--r' is invalid"},
      {"torus --R 2 --r 3 --n 4 -O OUT", 2, "ERROR: the tube radius --r must be smaller"},
      {"torus --R 2 --r 0.8 --n 4", 2, "ERROR: the option '-O' is required"},
      {"torus --R 2 --r 0.8 --n 4 -O OUT stray", 2, "ERROR: "},
      {"torus --R 2 --r 0.8 --levels 4 -O OUT", 2, "ERROR: "},
      {"sphere --levels -1 --r 1 -O OUT", 2, "option '--levels' is invalid"},
      {"sphere --levels 20 --r 1 -O OUT", 2, "ERROR: these options ask for more than"},
      {"ellipsoid --a 1 --b 0 --c 1 --m 2 --n 2 -O OUT", 2, "option '--b' is invalid"},
      {"sphere-uniform --r 1 --count 5 --seed 4294967296 -O OUT", 2, "option '--seed'"},
      {"torus --R 3e38 --r 2e38 --n 4 -O OUT", 2, "ERROR: these options give coordinates beyond"},
      {"sphere --levels 1 --r 1 -O /nonexistent-dir/x.txt", 1, ""},
  };
  ASSERT_TRUE(fs::exists(ToolPath())) << "build the corvane-sample target first";
  fs::path output = Scratch("sample_tool_refused.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    fs::remove(output);
    std::string arguments = c.arguments;
    std::size_t slot = arguments.find("OUT");
    if (slot != std::string::npos) arguments.replace(slot, 3, "\"" + output.string() + "\"");
    ToolRun run = RunTool(arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
    EXPECT_FALSE(fs::exists(output)) << "a refused command line wrote its file";
  }
}

}  // namespace
