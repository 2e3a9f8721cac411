// Input and output names in the forms a Windows user types them (drive letters, backslashes,
// spaces), and console bytes that do not depend on the platform's line ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ProcessRunner.h"

namespace fs = std::filesystem;
using testing_support::ProcessResult;
using testing_support::ReadFileText;
using testing_support::RunProcess;
using testing_support::ScratchDir;
using testing_support::WriteFileText;

// Gives each test its own scratch folder with a small input, and puts a space in both folder names
// so that a name cut at a space would not be found. Tests start the program through Run and read
// its files back through Output, which looks only in "out put", so the prefix given to Run must
// point there.
class PathForms : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir.path() / "in put");
    fs::create_directory(dir.path() / "out put");
    // The first two points lie 0.5 apart, within the epsilon of 1 that Run passes; the third is
    // more than 3 away from both.
    WriteFileText(dir.path() / "in put" / "points.txt", "2\n0 0\n0.5 0\n3 3\n");
  }
  ProcessResult Run(const std::string& input, const std::string& prefix) {
    return RunProcess(CORVANE_BINARY,
                      {"--type", "0", "-I", input, "-O", prefix, "--epsilon", "1", "--delta",
                       "0.25", "--dim", "2"},
                      dir.path());
  }
  std::string Output(const std::string& name) const {
    return ReadFileText(dir.path() / "out put" / name);
  }
  ScratchDir dir;
};

TEST_F(PathForms, EveryFormOfANameReadsAndWritesTheSameFiles) {
  ProcessResult reference = Run("in put/points.txt", "out put/reference");
  ASSERT_EQ(reference.status, 0) << reference.out << reference.err;
  EXPECT_EQ(reference.out.find('\r'), std::string::npos);
  const std::string complex = Output("reference_complex.txt");
  const std::string statistics = Output("reference_stat.txt");
  // Two empty texts would compare equal, so the comparisons below prove something only if the
  // reference has content.
  ASSERT_FALSE(complex.empty());

  struct Form {
    std::string folder;  // "in put" and "out put" are inside it
    std::string separator;
    std::string name;
  };
  // The scratch folder is absolute: on Windows it starts with a drive letter.
  const std::string absolute = dir.path().string();
  std::vector<Form> forms{
      {absolute, std::string(1, fs::path::preferred_separator), "native"},
      {dir.path().generic_string(), "/", "generic"},
  };
#ifdef _WIN32
  // A backslash separates folders only on Windows; elsewhere it is an ordinary character of a file
  // name.
  forms.push_back({".", "\\", "backslash"});
  forms.push_back({absolute, "/", "mixed"});
#endif
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    const std::string in = form.folder + form.separator + "in put" + form.separator;
    const std::string out = form.folder + form.separator + "out put" + form.separator;
    // Each form writes under its own name, so files left by an earlier form cannot stand in for
    // missing ones.
    ProcessResult run = Run(in + "points.txt", out + form.name);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // Searching backwards from position 0 tests the start alone: the output must open with the
    // name exactly as it was passed.
    EXPECT_EQ(run.out.rfind("Reading < " + in + "points.txt > \n", 0), 0u) << run.out;
    EXPECT_EQ(Output(form.name + "_complex.txt"), complex);
    EXPECT_EQ(Output(form.name + "_stat.txt"), statistics);

    ProcessResult missing = Run(in + "missing.txt", out + form.name);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out,
              "Reading < " + in + "missing.txt > \nCan NOT open file " + in + "missing.txt\n");
  }
}

TEST_F(PathForms, RefusedCommandLinesEndTheirMessageWithALineFeedOnly) {
  ProcessResult run = RunProcess(CORVANE_BINARY, {"--type", "0"}, dir.path());
  EXPECT_EQ(run.status, 2);
  // The whole text is compared, so a carriage return before the line feed fails the test.
  EXPECT_EQ(run.err, "ERROR: the option '-I' is required but missing\n");
}
