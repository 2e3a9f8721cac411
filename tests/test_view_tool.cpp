// corvane-view through the built binary: a page only for a valid complex file, with the same
// refusals as corvane-betti, and the command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ProcessRunner.h"

using testing_support::ProcessResult;
using testing_support::ReadFileText;
using testing_support::RunProcess;
using testing_support::ScratchDir;
using testing_support::SiblingTool;
using testing_support::WriteFileText;

namespace {

// Runs the built corvane-view on small files in a scratch directory and checks its exit status,
// its output and whether page.html appeared. Googletest builds a fresh fixture for each test, so
// files and pages do not carry over from one test to the next, though they stay between runs
// within a test. Refusals of a file or its points are expected on standard output with status 1,
// command line errors on standard error with status 2. For malformed complexes the expected text
// is not written out but taken from corvane-betti, run on the same file.
class ViewTool : public ::testing::Test {
 protected:
  // The tool is given the scratch directory to run in, so tests pass bare file names and look for
  // results under dir.path().
  ProcessResult Run(const std::vector<std::string>& args) {
    return RunProcess(SiblingTool("corvane-view"), args, dir.path());
  }
  // Looks only for page.html, so a test that relies on it has to pass that name to -O.
  bool PageExists() const { return std::filesystem::exists(dir.path() / "page.html"); }
  ScratchDir dir;
};

}  // namespace

TEST_F(ViewTool, RefusesWhatCorvaneBettiRefusesAndWritesNoPage) {
  // In order: an empty file, a header without its count, a missing landmark, a landmark one
  // coordinate short, a triangle without two of its edges, a repeated vertex, an ordinal past the
  // last landmark, an edge listed twice, a vertex count that does not match its line, and a
  // missing blank line at the end.
  const std::vector<std::string> badFiles = {
      "",
      "3\n",
      "2 2\n0 0 \n",
      "2 2\n0 0 \n1 \n\n",
      "0 3\n5\n6\n7\n2 1 0 \n3 2 1 0 \n\n",
      "0 2\n0\n1\n2 1 1 \n\n",
      "0 2\n0\n1\n2 2 0 \n\n",
      "0 2\n0\n1\n2 1 0 \n2 0 1 \n\n",
      "0 2\n0\n1\n3 1 0 \n\n",
      "0 2\n0\n1\n2 1 0 \n",
  };
  // These points are well formed, so nothing in them can account for a refusal.
  WriteFileText(dir.path() / "points.txt", "2\n0 0\n1 1\n");
  for (const std::string& text : badFiles) {
    WriteFileText(dir.path() / "complex.txt", text);
    ProcessResult betti = RunProcess(SiblingTool("corvane-betti"), {"complex.txt"}, dir.path());
    ProcessResult view = Run({"complex.txt", "-O", "page.html"});
    // The points are read only for an accepted complex: the refusal is all that is printed.
    ProcessResult withPoints = Run({"complex.txt", "-I", "points.txt", "-O", "page.html"});
    EXPECT_EQ(betti.status, 1) << text;
    EXPECT_EQ(view.status, 1) << text;
    EXPECT_EQ(view.out, betti.out) << text;
    EXPECT_EQ(withPoints.status, 1) << text;
    // For the complexes with dimension 0, points read or compared too early could add a message of
    // their own; equal output shows that the complex is judged first.
    EXPECT_EQ(withPoints.out, betti.out) << text;
    // Pages are not removed between rounds, so one written for an earlier bad file would still
    // show up here.
    EXPECT_FALSE(PageExists()) << text;
  }
  ProcessResult unreadable = Run({"absent.txt", "-O", "page.html"});
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_EQ(unreadable.out, "Can NOT open file absent.txt\n");
  EXPECT_FALSE(PageExists());
}

// The reader counts a landmark line's words; the picture needs them to be numbers.
TEST_F(ViewTool, RefusesALandmarkCoordinateThatIsNotANumber) {
  WriteFileText(dir.path() / "complex.txt", "2 2\n0 0 \n1 x \n2 1 0 \n\n");
  ProcessResult r = Run({"complex.txt", "-O", "page.html"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "Invalid complex file complex.txt, line 3: landmark coordinate 2 is not a number\n");
  EXPECT_FALSE(PageExists());
}

TEST_F(ViewTool, RefusesInputPointsThatDoNotFitTheLandmarks) {
  WriteFileText(dir.path() / "points.txt", "2\n0 0\n1 1\n");
  WriteFileText(dir.path() / "graph.txt", "0 2\n4\n7\n2 1 0 \n\n");
  WriteFileText(dir.path() / "space.txt", "3 2\n0 0 0 \n1 1 1 \n2 1 0 \n\n");
  struct Case {
    const char* complex;
    const char* message;
  };
  // Both complexes are well formed and fail only against the two-dimensional points: one has no
  // coordinates, the other has three.
  const Case cases[] = {
      {"graph.txt",
       "Cannot draw the points of points.txt: the landmarks of graph.txt have no "
       "coordinates\n"},
      {"space.txt",
       "Cannot draw the points of points.txt: they have 2 coordinates, the "
       "landmarks of space.txt have 3\n"},
  };
  for (const Case& c : cases) {
    ProcessResult r = Run({c.complex, "-I", "points.txt", "-O", "page.html"});
    EXPECT_EQ(r.status, 1) << c.complex;
    // A search rather than an equality, since the output may hold other lines besides the message.
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_FALSE(PageExists()) << c.complex;
  }
}

TEST_F(ViewTool, WritesOneSelfContainedPage) {
  // Three edges without their triangle make a hollow loop: one component and one cycle, hence the
  // betti of [1,1] expected in the page.
  WriteFileText(dir.path() / "complex.txt", "2 3\n0 0 \n1 0 \n0 1 \n2 1 0 \n2 2 0 \n2 2 1 \n\n");
  ProcessResult r = Run({"complex.txt", "-O", "page.html"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "Page written to page.html\n");
  std::string page = ReadFileText(dir.path() / "page.html");
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(page.find("\"betti\":[1,1]"), std::string::npos);
  // The browser tests watch for requests; here, no element that would load anything and no
  // marker left unfilled.
  for (const char* external : {"<script src", "<link", "<img", "<iframe", "@import", "@CORVANE_"}) {
    EXPECT_EQ(page.find(external), std::string::npos) << external;
  }
}

TEST_F(ViewTool, CommandLine) {
  ProcessResult help = Run({"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: corvane-view COMPLEX_FILE"), std::string::npos);

  // In order: no arguments, no -O, two complex files, -O without a value, an unknown option, a
  // limit of zero and a limit with a trailing letter. None of the named files exists, so status 2
  // instead of 1 shows that the command line is judged before a file is opened.
  const std::vector<std::vector<std::string>> rejected = {
      {},
      {"complex.txt"},
      {"a.txt", "b.txt", "-O", "page.html"},
      {"complex.txt", "-O"},
      {"complex.txt", "-x", "-O", "page.html"},
      {"complex.txt", "--max-points", "0", "-O", "page.html"},
      {"complex.txt", "--max-points", "12k", "-O", "page.html"},
  };
  for (const std::vector<std::string>& args : rejected) {
    ProcessResult r = Run(args);
    EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
    EXPECT_NE(r.err.find("Usage: corvane-view COMPLEX_FILE"), std::string::npos);
    // Usage after an error goes to standard error alone, whereas the -h above prints it on
    // standard output.
    EXPECT_EQ(r.out, "");
  }
}
