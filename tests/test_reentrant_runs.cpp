// A run keeps no state between calls: two runs in one process, or two at once on two threads,
// write the same bytes as the command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ProcessRunner.h"
#include "cli/Driver.h"
#include "io/Failure.h"
#include "random/GlibcRandom.h"

namespace fs = std::filesystem;
using testing_support::ReadFileText;
using testing_support::ScratchDir;

namespace {

#ifdef __GLIBC__
TEST(GlibcRandom, EqualsTheCLibraryRandOverAMillionDraws) {
  // Seed 0 matters because glibc treats it as 1, and 4294967295 because it has every bit set and
  // reads as -1 when taken as a signed int.
  for (unsigned seed : {1u, 0u, 7u, 4294967295u}) {
    SCOPED_TRACE(seed);
    std::srand(seed);
    GlibcRandom random(seed);
    const int draws = seed == 1 ? 1000000 : 10000;
    // Both generators advance once per pass, so draw i is compared with draw i; the ASSERT ends
    // the test at the first mismatch.
    for (int i = 0; i < draws; ++i) ASSERT_EQ(random.Next(), std::rand()) << "draw " << i;
  }
}
#endif

// The expected values are literals, so this check also runs where the C library is not glibc.
TEST(GlibcRandom, StartsWhereTheUnseededCLibraryStarts) {
  GlibcRandom random;
  EXPECT_EQ(random.Next(), 1804289383);
  EXPECT_EQ(random.Next(), 846930886);
  EXPECT_EQ(random.Next(), 1681692777);
}

struct GoldenRun {
  const char* name;
  std::vector<std::string> options;
};

// One point-cloud case on each subsampling and a weighted-graph case.
const GoldenRun kRuns[] = {
    {"torus3d", {"--type", "0", "--epsilon", "0.45", "--delta", "0.45", "--dim", "3"}},
    {"torus3d_g",
     {"--type", "0", "-g", "true", "--epsilon", "0.45", "--delta", "0.5", "--dim", "3"}},
    {"graph_coords", {"--type", "1", "--delta", "0.1", "--dim", "3"}},
};

std::string InputOf(const GoldenRun& run) {
  // torus3d_g differs from torus3d only in its options, so both read torus3d.txt; its expected
  // files still have their own folder.
  const std::string file = std::string(run.name) == "torus3d_g" ? "torus3d" : run.name;
  return (fs::path(CORVANE_GOLDEN_DIR) / "inputs" / (file + ".txt")).string();
}

int RunInProcess(const GoldenRun& run, const std::string& prefix) {
  std::vector<std::string> words = {"corvane", "-I", InputOf(run), "-O", prefix};
  words.insert(words.end(), run.options.begin(), run.options.end());
  std::vector<char*> argv;
  // These pointers refer to the strings' own buffers, so words must be complete before this loop
  // and must outlive the call.
  for (std::string& word : words) argv.push_back(word.data());
  // The closing null is not counted in argc: torus3d has 5 + 8 = 13 words, so argc is 13 and
  // argv[13] is null.
  argv.push_back(nullptr);
  return RunCommand(static_cast<int>(words.size()), argv.data());
}

void ExpectGoldenFiles(const GoldenRun& run, const std::string& prefix) {
  const fs::path expected = fs::path(CORVANE_GOLDEN_DIR) / "expected" / run.name;
  EXPECT_EQ(ReadFileText(prefix + "_stat.txt"), ReadFileText(expected / "stat.txt")) << prefix;
  EXPECT_EQ(ReadFileText(prefix + "_complex.txt"), ReadFileText(expected / "complex.txt"))
      << prefix;
}

}  // namespace

TEST(ReentrantRuns, TwoRunsInOneProcessWriteTheGoldenBytes) {
  ScratchDir dir;
  testing::internal::CaptureStdout();
  for (const GoldenRun& run : kRuns) {
    // Each copy gets its own prefix, such as torus3dfirst and torus3dsecond, so the second
    // comparison cannot read the first run's files.
    for (const char* copy : {"first", "second"}) {
      const std::string prefix = (dir.path() / (std::string(run.name) + copy)).string();
      ASSERT_EQ(RunInProcess(run, prefix), kStatusCompleted);
      ExpectGoldenFiles(run, prefix);
    }
  }
  testing::internal::GetCapturedStdout();
}

TEST(ReentrantRuns, RunsOnTwoThreadsAtOnceWriteTheGoldenBytes) {
  ScratchDir dir;
  testing::internal::CaptureStdout();
  for (const GoldenRun& run : kRuns) {
    const std::string prefixes[] = {(dir.path() / (std::string(run.name) + "a")).string(),
                                    (dir.path() / (std::string(run.name) + "b")).string()};
    int statuses[2] = {-1, -1};
    // The lambda holds references to run, prefixes and statuses, which all outlive the join below.
    // Each thread writes a different element of statuses, so no lock is needed.
    std::thread other([&] { statuses[1] = RunInProcess(run, prefixes[1]); });
    statuses[0] = RunInProcess(run, prefixes[0]);
    // The join comes before statuses[1] and the second run's files are read.
    other.join();
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(statuses[k], kStatusCompleted);
      ExpectGoldenFiles(run, prefixes[k]);
    }
  }
  testing::internal::GetCapturedStdout();
}
