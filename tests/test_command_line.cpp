// The command line and the exit statuses, through the built binary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "ProcessRunner.h"

using testing_support::ProcessResult;
using testing_support::RunProcess;
using testing_support::ScratchDir;
using testing_support::WriteFileText;

// Gives each test a scratch directory with a small point file and a small graph file, and runs the
// binary there, so inputs and output prefixes are bare names.
class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    // Points 0 and 1 are 0.5 apart, between the delta 0.25 and the epsilon 1 of PointRun; point 2
    // is more than 3 away from both.
    WriteFileText(dir.path() / "points.txt", "2\n0 0\n0.5 0\n3 3\n");
    // A path 0-1-2 with both weights above the delta 0.25 that the graph runs use, so its three
    // vertices stay separate landmarks.
    WriteFileText(dir.path() / "graph.txt", "0 3\n0 1 0.5\n1 2 0.5\n");
  }
  ProcessResult Run(const std::vector<std::string>& args) {
    return RunProcess(CORVANE_BINARY, args, dir.path());
  }
  // The extra arguments go at the end, so an option given again comes second, and the output
  // prefix stays at index 5, where the test of the unwritable prefix replaces it.
  static std::vector<std::string> PointRun(std::vector<std::string> extra) {
    std::vector<std::string> args{"--type",    "0", "-I",      "points.txt", "-O",    "run",
                                  "--epsilon", "1", "--delta", "0.25",       "--dim", "2"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  bool Wrote(const std::string& name) const { return std::filesystem::exists(dir.path() / name); }
  ScratchDir dir;
};

TEST_F(CommandLine, RejectedCommandLinesEndWithStatusTwoAndNoFiles) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  // Each `error` is a regular expression searched for in the error stream. Help or licence alone
  // is rejected too. For --dim the accepted range is 0 to 100, so 101 is the first value above it
  // and 2147483647 the largest 32-bit int.
  const Case cases[] = {
      {{}, "ERROR: the option .* is required but missing"},
      {{"-h"}, "ERROR: "},
      {{"-l"}, "ERROR: "},
      {PointRun({"--dim", "abc"}), "ERROR: .*dim"},
      {{"--type", "0", "-I", "points.txt", "-O", "run", "--delta", "0.5", "--dim", "abc"},
       "ERROR: .*dim"},
      {{"--type", "0", "-I", "points.txt", "-O", "run", "--delta", "0.5x", "--dim", "1"},
       "ERROR: .*delta"},
      {{"--type", "0", "-I", "points.txt", "-O", "run", "--delta", "-1", "--dim", "1"},
       "ERROR: .*'--delta'"},
      {{"--type", "0", "-I", "points.txt", "-O", "run", "--delta", "nan", "--dim", "1"},
       "ERROR: .*'--delta'"},
      {{"--type", "0", "-I", "points.txt", "-O", "run", "--delta", "inf", "--dim", "1"},
       "ERROR: .*'--delta'"},
      {{"--type", "0", "-I", "points.txt", "-O", "run", "--delta", "1", "--epsilon", "-0.5",
        "--dim", "1"},
       "ERROR: .*'--epsilon'"},
      {{"--type", "0", "-I", "points.txt", "-O", "run", "--delta", "1", "--epsilon", "inf", "--dim",
        "1"},
       "ERROR: .*'--epsilon'"},
      {{"--type", "0", "-I", "points.txt", "-O", "run", "--delta", "1", "--dim", "-1"},
       "ERROR: .*'--dim'"},
      {{"--type", "0", "-I", "points.txt", "-O", "run", "--delta", "1", "--dim", "101"},
       "ERROR: .*'--dim'"},
      {{"--type", "0", "-I", "points.txt", "-O", "run", "--delta", "1", "--dim", "2147483647"},
       "ERROR: .*'--dim' must be an integer from 0 to 100"},
      {{"--type", "0", "-I", "points.txt", "-O", "run", "--delta", "1", "--dim", "1", "--bogus"},
       "ERROR: "},
      {{"--type", "0", "-I", "points.txt", "-O", "run", "--delta", "1", "--dim", "1", "-g",
        "maybe"},
       "ERROR: "},
      {PointRun({"--memory-limit", "0"}), "ERROR: .*'--memory-limit' must be a size"},
      {PointRun({"--memory-limit", "-1G"}), "ERROR: .*'--memory-limit'"},
      {PointRun({"--memory-limit", "8X"}), "ERROR: .*'--memory-limit'"},
      {PointRun({"--memory-limit", "1.5"}), "ERROR: .*'--memory-limit'"},
      {PointRun({"--memory-limit", ""}), "ERROR: .*'--memory-limit'"},
      {PointRun({"--memory-limit", "16777216T"}), "ERROR: .*'--memory-limit'"},
  };
  for (const Case& c : cases) {
    ProcessResult r = Run(c.args);
    std::string shown = ::testing::PrintToString(c.args);
    EXPECT_EQ(r.status, 2) << shown;
    EXPECT_THAT(r.err, ::testing::ContainsRegex(c.error)) << shown;
    // All cases share one directory, so a file written by one of them would fail the later ones as
    // well.
    EXPECT_FALSE(Wrote("run_stat.txt")) << shown;
  }
}

TEST_F(CommandLine, HelpAloneShowsUsageThenTheError) {
  ProcessResult r = Run({"-h"});
  EXPECT_NE(r.out.find("Corvane Usage:"), std::string::npos);
  EXPECT_NE(r.out.find("--epsilon arg"), std::string::npos);
  // rfind from position 0 can match just at the start, so this is a prefix test.
  EXPECT_EQ(r.err.rfind("ERROR: ", 0), 0u);
}

TEST_F(CommandLine, HelpAndLicenceWithAFullCommandLineStillRun) {
  ProcessResult r = Run(PointRun({"-h", "-l"}));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  std::size_t usage = r.out.find("Corvane Usage:");
  std::size_t licence = r.out.find("Copyright (c) the Corvane authors");
  // The comparisons below also prove that the usage and the licence were found: npos is the
  // largest value, so a missing text could not be less than the next position. The last text has
  // no successor and needs its own check.
  std::size_t reading = r.out.find("Reading < points.txt > ");
  EXPECT_LT(usage, licence);
  EXPECT_LT(licence, reading);
  EXPECT_NE(reading, std::string::npos);
  EXPECT_TRUE(Wrote("run_stat.txt"));
  EXPECT_TRUE(Wrote("run_complex.txt"));
}

TEST_F(CommandLine, AnyNonZeroTypeTakesTheWeightedGraphRoad) {
  // The value "-1" must be read as the argument of --type, not as another option.
  for (const char* type : {"1", "2", "-1"}) {
    ProcessResult r =
        Run({"--type", type, "-I", "graph.txt", "-O", "g", "--delta", "0.25", "--dim", "1"});
    EXPECT_EQ(r.status, 0) << type << r.out << r.err;
    EXPECT_EQ(r.out.rfind("Reading < graph.txt > \n---- Done ----\n", 0), 0u) << r.out;
    // The three vertices and two edges of the path give 3 + 2 = 5.
    EXPECT_EQ(testing_support::ReadFileText(dir.path() / "g_stat.txt"),
              "DIM 0 : 3\nDIM 1 : 2\nTotal size : 5\n");
  }
}

TEST_F(CommandLine, UnreadableInputEndsWithStatusOne) {
  ProcessResult r =
      Run({"--type", "0", "-I", "missing.txt", "-O", "run", "--delta", "1", "--dim", "1"});
  EXPECT_EQ(r.status, 1);
  // The failure is reported on standard output right after the reading line, and the status is 1
  // rather than the 2 of a rejected command line.
  EXPECT_EQ(r.out, "Reading < missing.txt > \nCan NOT open file missing.txt\n");
  EXPECT_FALSE(Wrote("run_stat.txt"));
}

// Files derived by hand: glibc's first rand() values 1804289383, 846930886, 1681692777 draw
// point 1, then point 0, then point 2 as landmarks 0, 1, 2; only points 0 and 1 are within
// epsilon, and no two points are within delta.
TEST_F(CommandLine, HandDerivedRunsOfAllThreeRoads) {
  // Three landmarks and the one edge between points 0 and 1 make 4; point 2 is too far away for a
  // second edge or a triangle.
  const std::string pointStat = "DIM 0 : 3\nDIM 1 : 1\nDIM 2 : 0\nTotal size : 4\n";
  // Coordinates stand in landmark order, so point 1 comes first and point 0 second. The line "2 1
  // 0 " is a simplex of two labels, landmarks 1 and 0.
  const std::string pointComplex = "2 3\n0.5 0 \n0 0 \n3 3 \n2 1 0 \n\n";
  // With and without -g the same two files must come out; the second run writes over the names of
  // the first.
  for (const auto& extra : {std::vector<std::string>{}, std::vector<std::string>{"-g", "1"}}) {
    ProcessResult r = Run(PointRun(extra));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(testing_support::ReadFileText(dir.path() / "run_stat.txt"), pointStat);
    EXPECT_EQ(testing_support::ReadFileText(dir.path() / "run_complex.txt"), pointComplex);
  }
  ProcessResult r =
      Run({"--type", "1", "-I", "graph.txt", "-O", "g", "--delta", "0.25", "--dim", "1"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // Landmarks 0, 1, 2 are the vertices 1, 0, 2. The edge 0-1 therefore reads "2 1 0 " and the edge
  // 1-2 reads "2 2 0 "; vertices 0 and 2 are not joined, so no line pairs labels 2 and 1.
  EXPECT_EQ(testing_support::ReadFileText(dir.path() / "g_complex.txt"),
            "0 3\n1\n0\n2\n2 1 0 \n2 2 0 \n\n");
}

TEST_F(CommandLine, UnwritablePrefixEndsWithStatusOneAfterItsMessage) {
  std::vector<std::string> args = PointRun({});
  // Index 5 is the value after -O in PointRun; a change of the order there must be followed here.
  args[5] = "missing-dir/run";
  ProcessResult r = Run(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Writing statistics < missing-dir/run_stat.txt >\n"
                       "Can NOT open file missing-dir/run_stat.txt\n"),
            std::string::npos)
      << r.out;
  // The plain Done line can also follow the reading, so the check looks for the one with an empty
  // line after it.
  EXPECT_EQ(r.out.find("---- Done ----\n\n"), std::string::npos);
}
