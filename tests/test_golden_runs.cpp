// Complete runs with independently computed expected outputs: standard output, the
// statistics file and the complex file must match byte for byte, on every thread count.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>

#include "ProcessRunner.h"

namespace fs = std::filesystem;
using testing_support::ProcessResult;
using testing_support::ReadFileText;
using testing_support::RunProcess;
using testing_support::ScratchDir;

struct GoldenCase {
  std::string name;
  std::vector<std::string> args;
};

// A line of cases.txt is a case name followed by its arguments, split at whitespace, so an
// argument cannot contain a space. Blank lines are skipped because no name can be read from them.
static std::vector<GoldenCase> LoadCases() {
  std::vector<GoldenCase> cases;
  std::ifstream list(fs::path(CORVANE_GOLDEN_DIR) / "cases.txt");
  std::string line;
  while (std::getline(list, line)) {
    std::istringstream words(line);
    GoldenCase c;
    if (!(words >> c.name)) continue;
    for (std::string arg; words >> arg;) c.args.push_back(arg);
    cases.push_back(c);
  }
  return cases;
}

// GoogleTest finds this overload by argument lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const GoldenCase& c, std::ostream* os) {
  *os << c.name;
}

// One thread, a few, a count that divides no work evenly, and more than a small machine has.
const int kThreadCounts[] = {1, 2, 3, 8};

class GoldenRun : public ::testing::TestWithParam<std::tuple<GoldenCase, int>> {};

TEST_P(GoldenRun, MatchesExpectedOutputs) {
  const GoldenCase& c = std::get<0>(GetParam());
  // The program runs inside a scratch directory of its own, so relative paths in the arguments
  // reach the copied inputs and the new out directory, and the golden files stay untouched.
  ScratchDir dir;
  fs::copy(fs::path(CORVANE_GOLDEN_DIR) / "inputs", dir.path() / "inputs",
           fs::copy_options::recursive);
  fs::create_directory(dir.path() / "out");
  ProcessResult run = RunProcess(CORVANE_BINARY, c.args, dir.path(),
                                 {{"OMP_NUM_THREADS", std::to_string(std::get<1>(GetParam()))}});
  fs::path expected = fs::path(CORVANE_GOLDEN_DIR) / "expected" / c.name;

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, ReadFileText(expected / "stdout.txt"));
  EXPECT_EQ(ReadFileText(dir.path() / "out" / (c.name + "_stat.txt")),
            ReadFileText(expected / "stat.txt"));
  fs::path complex = dir.path() / "out" / (c.name + "_complex.txt");
  // The presence of an expected complex.txt decides the check: without one, the run must not write
  // a complex file at all.
  if (fs::exists(expected / "complex.txt")) {
    EXPECT_EQ(ReadFileText(complex), ReadFileText(expected / "complex.txt"));
  } else {
    EXPECT_FALSE(fs::exists(complex));
  }
}

// Every case is paired with every thread count. The name becomes part of the test name, for
// example name_threads8, so it must be unique and use letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, GoldenRun,
                         ::testing::Combine(::testing::ValuesIn(LoadCases()),
                                            ::testing::ValuesIn(kThreadCounts)),
                         [](const ::testing::TestParamInfo<GoldenRun::ParamType>& info) {
                           return std::get<0>(info.param).name + "_threads" +
                                  std::to_string(std::get<1>(info.param));
                         });
