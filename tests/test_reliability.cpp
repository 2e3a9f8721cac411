// Hostile inputs, limits and failures through the built binaries: an input that cannot be
// read exactly is refused naming its file and line, a command line that cannot be used is
// refused with status 2, and a failed run leaves the files of the previous run as they were,
// with no temporary file beside them. The cases that need Linux facilities (ulimit, /dev/full,
// /dev/zero) are in the ReliabilityOnLinux suite.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ProcessRunner.h"

namespace fs = std::filesystem;
using testing_support::ProcessResult;
using testing_support::ReadFileText;
using testing_support::RunProcess;
using testing_support::ScratchDir;
using testing_support::SiblingTool;
using testing_support::WriteFileText;

namespace {

// What a folder holds: each file's bytes, or kFolder for a folder.
using Listing = std::map<std::string, std::string>;
const std::string kFolder = "<folder>";

// The outputs of an earlier run, which every failed run must leave as they are.
const Listing kPrevious = {{"run_stat.txt", "previous statistics\n"},
                           {"run_complex.txt", "previous complex\n"}};

Listing ListFolder(const fs::path& folder) {
  Listing listing;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    listing[name] = entry.is_directory() ? kFolder : ReadFileText(entry.path());
  }
  return listing;
}

void Fill(const fs::path& folder, const Listing& listing) {
  for (const auto& [name, content] : listing) {
    if (content == kFolder) {
      fs::create_directory(folder / name);
    } else {
      WriteFileText(folder / name, content);
    }
  }
}

Listing Joined(Listing first, const Listing& second) {
  for (const auto& [name, content] : second) first[name] = content;
  return first;
}

std::string Tool(const std::string& name) {
  return name == "corvane" ? std::string(CORVANE_BINARY) : SiblingTool(name);
}

struct Case {
  const char* what;
  Listing before;  // the folder before the run: inputs and earlier outputs
  const char* tool;
  std::vector<std::string> args;
  int status;
  std::string printed;  // expected within standard output or standard error
  Listing after;        // the whole folder after the run
  const char* notPrinted = nullptr;
};

std::vector<std::string> PointRun(const std::string& input, std::vector<std::string> settings) {
  std::vector<std::string> args{"--type", "0", "-I", input, "-O", "run"};
  args.insert(args.end(), settings.begin(), settings.end());
  return args;
}

std::vector<std::string> GraphRun(const std::string& input) {
  return {"--type", "1", "-I", input, "-O", "run", "--delta", "0.25", "--dim", "1"};
}

// A graph file whose only problem is `edgeLine`, and the refusal it must give.
Case BadEdge(const char* what, const std::string& edgeLine, const std::string& problem) {
  Listing before = Joined(kPrevious, {{"g.txt", "0 3\n0 1 0.5\n" + edgeLine + "\n"}});
  return {what,      before,
          "corvane", GraphRun("g.txt"),
          1,         "Invalid edge at line 3 of g.txt: " + problem + "\n",
          before,    "Construct Corvane"};
}

// The same input read from a file with other line ends or a byte order mark must give the
// files of the plain file.
Case SameAsPlain(const char* what, const std::string& text, std::vector<std::string> args,
                 const Listing& outputs) {
  Listing before = Joined(kPrevious, {{"in.txt", text}});
  return {what, before, "corvane", args, 0, "---- Done ---- \n\n", Joined(before, outputs)};
}

const std::string kBigSimplexFile = [] {
  const int labels = 20000;
  std::string text = "0 " + std::to_string(labels) + "\n";
  for (int k = 0; k < labels; ++k) text += std::to_string(k) + "\n";
  text += std::to_string(labels);
  for (int k = labels - 1; k >= 0; --k) text += " " + std::to_string(k);
  return text + "\n\n";
}();

std::vector<Case> Cases() {
  const Listing twoPoints = {{"run_stat.txt", "DIM 0 : 2\nDIM 1 : 0\nTotal size : 2\n"},
                             {"run_complex.txt", "3 2\n4 5 6 \n1 2 3 \n\n"}};
  const Listing pathGraph = {{"run_stat.txt", "DIM 0 : 3\nDIM 1 : 2\nTotal size : 5\n"},
                             {"run_complex.txt", "0 3\n1\n0\n2\n2 1 0 \n2 2 0 \n\n"}};
  const std::vector<std::string> twoPointSettings{"--epsilon", "1", "--delta", "0.5", "--dim", "1"};
  const Listing triangle = {
      {"t.txt", "2 3\n0 0 \n1 0 \n0 1 \n2 1 0 \n2 2 0 \n2 2 1 \n3 2 1 0 \n\n"}};
  return {
      // Weighted-graph numbers that used to become other numbers.
      BadEdge("index beyond int", "2 4294967297 0.5",
              "vertex 4294967297 out of range for 3 vertices"),
      BadEdge("weight overflow", "0 2 1e39", "weight 1e39 is not a finite number of at least 0"),
      BadEdge("weight nan", "0 2 nan", "weight nan is not a finite number of at least 0"),
      BadEdge("weight inf", "0 2 inf", "weight inf is not a finite number of at least 0"),
      BadEdge("weight word", "0 2 abc", "weight abc is not a finite number of at least 0"),
      BadEdge("negative weight", "0 2 -1", "weight -1 is not a finite number of at least 0"),
      BadEdge("index with a fraction", "0 1.7 2", "vertex index 1.7 is not a whole number"),
      {"vertex count beyond int", Joined(kPrevious, {{"g.txt", "0 99999999999999999999\n"}}),
       "corvane", GraphRun("g.txt"), 1,
       "Invalid header at line 1 of g.txt: vertex count 99999999999999999999 is not a whole "
       "number from 0 to 2147483647\n",
       Joined(kPrevious, {{"g.txt", "0 99999999999999999999\n"}})},
      {"coordinate row overflow", Joined(kPrevious, {{"g.txt", "2 1\n1 1e39\n"}}), "corvane",
       GraphRun("g.txt"), 1,
       "Invalid coordinate row at line 2 of g.txt: 1e39 is beyond the range of a float\n",
       Joined(kPrevious, {{"g.txt", "2 1\n1 1e39\n"}})},
      // Point files.
      {"point overflow", Joined(kPrevious, {{"p.txt", "2\n0 0\n1 1e39\n"}}), "corvane",
       PointRun("p.txt", twoPointSettings), 1,
       "Invalid point at line 3 of p.txt: 1e39 is beyond the range of a float\n",
       Joined(kPrevious, {{"p.txt", "2\n0 0\n1 1e39\n"}})},
      SameAsPlain("byte order mark",
                  "\xEF\xBB\xBF"
                  "3\n1 2 3\n4 5 6\n",
                  PointRun("in.txt", twoPointSettings), twoPoints),
      SameAsPlain("old Mac point file", "3\r1 2 3\r# c\r4 5 6\r",
                  PointRun("in.txt", twoPointSettings), twoPoints),
      SameAsPlain("old Mac graph file", "0 3\r0 1 0.5\r1 2 0.5\r", GraphRun("in.txt"), pathGraph),
      SameAsPlain("byte order mark on a graph",
                  "\xEF\xBB\xBF"
                  "0 3\r\n0 1 0.5\r\n1 2 0.5\r\n",
                  GraphRun("in.txt"), pathGraph),
      // Scales whose single-precision square overflows, and the largest that does not.
      {"epsilon too large", Joined(kPrevious, {{"p.txt", "3\n1 2 3\n"}}), "corvane",
       PointRun("p.txt", {"--epsilon", "1e20", "--delta", "1", "--dim", "1"}), 2,
       "ERROR: the argument for option '--epsilon' must be at most 1.8e19, so that its square "
       "is a finite float\n",
       Joined(kPrevious, {{"p.txt", "3\n1 2 3\n"}})},
      {"delta too large", Joined(kPrevious, {{"p.txt", "3\n1 2 3\n"}}), "corvane",
       PointRun("p.txt", {"--delta", "1e20", "--dim", "1"}), 2,
       "ERROR: the argument for option '--delta' must be at most 1.8e19",
       Joined(kPrevious, {{"p.txt", "3\n1 2 3\n"}})},
      SameAsPlain("delta of 1.8e19", "2\n0 0\n0.5 0\n3 3\n",
                  PointRun("in.txt", {"--epsilon", "1", "--delta", "1.8e19", "--dim", "1"}),
                  {{"run_stat.txt", "DIM 0 : 1\nDIM 1 : 0\nTotal size : 1\n"},
                   {"run_complex.txt", "2 1\n0.5 0 \n\n"}}),
      // The command line.
      {"stray word", Joined(kPrevious, {{"p.txt", "3\n1 2 3\n"}}), "corvane",
       PointRun("p.txt", {"--delta", "1", "--dim", "1", "extra"}), 2,
       "ERROR: too many positional options", Joined(kPrevious, {{"p.txt", "3\n1 2 3\n"}})},
      {"bad -g value", Joined(kPrevious, {{"p.txt", "3\n1 2 3\n"}}), "corvane",
       PointRun("p.txt", {"--delta", "1", "--dim", "1", "-g", "maybe"}), 2,
       "ERROR: the argument ('maybe') for option '-g' is invalid",
       Joined(kPrevious, {{"p.txt", "3\n1 2 3\n"}})},
      // Outputs that cannot be written are found before the input is read.
      {"missing output folder",
       {{"p.txt", "3\n1 2 3\n"}},
       "corvane",
       {"--type", "0", "-I", "p.txt", "-O", "nowhere/run", "--delta", "1", "--dim", "1"},
       1,
       "Writing statistics < nowhere/run_stat.txt >\nCan NOT open file nowhere/run_stat.txt\n",
       {{"p.txt", "3\n1 2 3\n"}},
       "Reading <"},
      {"folder in the way",
       Joined(kPrevious, {{"p.txt", "3\n1 2 3\n"}, {"run_complex.txt", kFolder}}), "corvane",
       PointRun("p.txt", {"--delta", "1", "--dim", "1"}), 1,
       "Writing < run_complex.txt >\nCan NOT open file run_complex.txt\n",
       Joined(kPrevious, {{"p.txt", "3\n1 2 3\n"}, {"run_complex.txt", kFolder}}), "Reading <"},
      // corvane-betti.
      {"truncated complex file",
       {{"t.txt", "2 3\n0 0 \n1 0 \n0 1 \n2 1 0 \n"}},
       "corvane-betti",
       {"t.txt"},
       1,
       "Invalid complex file t.txt, line 6: the file ends without its closing empty line "
       "(truncated)\n",
       {{"t.txt", "2 3\n0 0 \n1 0 \n0 1 \n2 1 0 \n"}}},
      {"complete complex file",
       triangle,
       "corvane-betti",
       {"t.txt"},
       0,
       "betti[0] = 1\nbetti[1] = 0\nbetti[2] = 0\neuler = 1\n",
       triangle},
      {"simplex beyond the file's bound",
       {{"s.txt", kBigSimplexFile}},
       "corvane-betti",
       {"s.txt"},
       1,
       "Invalid complex file s.txt, line 20002: a simplex of 20000 labels is larger than a file "
       "of " +
           std::to_string(kBigSimplexFile.size()) + " bytes can hold with all its faces listed\n",
       {{"s.txt", kBigSimplexFile}}},
      // corvane-sample.
      {"sample beyond float",
       {},
       "corvane-sample",
       {"torus", "--R", "3e38", "--r", "2e38", "--n", "4", "-O", "s.txt"},
       2,
       "ERROR: these options give coordinates beyond the range of a float\n",
       {}},
  };
}

}  // namespace

TEST(Reliability, EveryCaseEndsWithItsStatusMessageAndFiles) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    Fill(dir.path(), c.before);
    ProcessResult r = RunProcess(Tool(c.tool), c.args, dir.path());
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.printed), std::string::npos) << r.out << r.err;
    if (c.notPrinted != nullptr) {
      EXPECT_EQ(r.out.find(c.notPrinted), std::string::npos) << r.out;
    }
    EXPECT_EQ(ListFolder(dir.path()), c.after);
  }
}

#ifndef _WIN32
namespace {

// Runs `command` with sh in `dir`: the Linux facilities (ulimit, redirections) are the shell's.
ProcessResult RunShell(const std::string& command, const ScratchDir& dir) {
  return RunProcess("/bin/sh", {"-c", command}, dir.path());
}

std::string Quoted(const std::string& path) {
  return "'" + path + "'";
}

// A 20 x 20 grid: every point a landmark, so the complex file is several kilobytes while the
// statistics of --dim 2 take a few dozen bytes.
std::string GridFile() {
  std::string text = "2\n";
  for (int i = 0; i < 20; ++i) {
    for (int j = 0; j < 20; ++j) text += std::to_string(i) + " " + std::to_string(j) + "\n";
  }
  return text;
}

}  // namespace
#endif

// A write that fails midway (here the file size limit, with its signal ignored so the write
// returns an error) leaves both previous outputs byte for byte and no temporary file.
TEST(ReliabilityOnLinux, WriteFailureLeavesThePreviousOutputs) {
#ifdef _WIN32
  GTEST_SKIP() << "needs ulimit";
#else
  struct Case {
    const char* what;
    const char* settings;
    std::string printed;
  };
  const Case cases[] = {
      {"complex file beyond the limit", "--epsilon 1.5 --delta 0.5 --dim 2",
       "Writing statistics < run_stat.txt >\n---- Done ----\n\nWriting < run_complex.txt >\n"
       "Can NOT write file run_complex.txt\n"},
      // A line per dimension: the statistics of --dim 100 pass the limit too.
      {"statistics file beyond the limit", "--epsilon 0.5 --delta 0.5 --dim 100",
       "Writing statistics < run_stat.txt >\nCan NOT write file run_stat.txt\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const Listing before = Joined(kPrevious, {{"grid.txt", GridFile()}});
    Fill(dir.path(), before);
    ProcessResult r = RunShell("trap '' XFSZ; ulimit -f 1; exec " + Quoted(CORVANE_BINARY) +
                                   " --type 0 -I grid.txt -O run " + c.settings,
                               dir);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(c.printed), std::string::npos) << r.out;
    EXPECT_EQ(ListFolder(dir.path()), before);
  }
  // The same run without the limit replaces both files.
  ScratchDir dir;
  Fill(dir.path(), Joined(kPrevious, {{"grid.txt", GridFile()}}));
  ProcessResult r = RunShell(
      Quoted(CORVANE_BINARY) + " --type 0 -I grid.txt -O run --epsilon 1.5 --delta 0.5 --dim 2",
      dir);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(ReadFileText(dir.path() / "run_stat.txt"),
            "DIM 0 : 400\nDIM 1 : 1482\nDIM 2 : 1444\nTotal size : 3326\n");
  EXPECT_EQ(ListFolder(dir.path()).size(), 3u);
#endif
}

TEST(ReliabilityOnLinux, ReadOnlyOutputFolderIsFoundBeforeTheWork) {
#ifdef _WIN32
  GTEST_SKIP() << "needs POSIX permissions";
#else
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  ScratchDir dir;
  Fill(dir.path(), {{"p.txt", "3\n1 2 3\n"}, {"out", kFolder}});
  fs::permissions(dir.path() / "out", fs::perms::owner_read | fs::perms::owner_exec);
  ProcessResult r = RunProcess(
      CORVANE_BINARY, {"--type", "0", "-I", "p.txt", "-O", "out/run", "--delta", "1", "--dim", "1"},
      dir.path());
  fs::permissions(dir.path() / "out", fs::perms::owner_all);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Writing statistics < out/run_stat.txt >\nCan NOT open file out/run_stat.txt\n");
  EXPECT_TRUE(fs::is_empty(dir.path() / "out"));
#endif
}

// The report is corvane-betti's only product: losing it is a failure.
TEST(ReliabilityOnLinux, FullStandardOutputIsAFailure) {
#ifdef _WIN32
  GTEST_SKIP() << "needs /dev/full";
#else
  ScratchDir dir;
  WriteFileText(dir.path() / "t.txt", "0 2\n5\n6\n2 1 0 \n\n");
  for (const char* arguments : {" t.txt", " -h"}) {
    ProcessResult r =
        RunShell(Quoted(SiblingTool("corvane-betti")) + arguments + " >/dev/full", dir);
    EXPECT_EQ(r.status, 1) << arguments;
    EXPECT_EQ(r.err, "Can NOT write standard output\n") << arguments;
  }
#endif
}

// An endless input exhausts any memory limit; the failure is reported, not an abort.
TEST(ReliabilityOnLinux, EndlessComplexFileIsOutOfMemory) {
#if defined(_WIN32)
  GTEST_SKIP() << "needs /dev/zero and ulimit";
#elif defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#else
  ScratchDir dir;
  ProcessResult r = RunShell(
      "ulimit -v 1000000; exec " + Quoted(SiblingTool("corvane-betti")) + " /dev/zero", dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Out of memory: the complex needs more memory than is available\n");
#endif
}

// A dimension line alone may announce any dimension: memory follows the points, not it.
TEST(ReliabilityOnLinux, HugeDimensionWithoutPointsNeedsNoMemory) {
#if defined(_WIN32)
  GTEST_SKIP() << "needs ulimit";
#elif defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#else
  ScratchDir dir;
  WriteFileText(dir.path() / "p.txt", "1694087369\n");
  for (const char* g : {"0", "1"}) {
    ProcessResult r = RunShell("ulimit -v 1000000; exec " + Quoted(CORVANE_BINARY) +
                                   " --type 0 -I p.txt -O run --delta 1 --dim 1 -g " + g,
                               dir);
    EXPECT_EQ(r.status, 0) << g << r.out;
    EXPECT_EQ(ReadFileText(dir.path() / "run_complex.txt"), "1694087369 0\n\n") << g;
  }
#endif
}

// A thread team the machine cannot start (more threads than cores, or stacks beyond the
// address-space limit) is made smaller before the first parallel region: the run completes
// with the bytes of a one-thread run where the runtime would have ended the process.
TEST(ReliabilityOnLinux, ThreadsThatCannotStartGiveASmallerTeam) {
#if defined(_WIN32)
  GTEST_SKIP() << "needs ulimit";
#elif defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#else
  ScratchDir dir;
  WriteFileText(dir.path() / "grid.txt", GridFile());
  const std::string run =
      Quoted(CORVANE_BINARY) + " --type 0 -I grid.txt --epsilon 1.5 --delta 0.5 --dim 2 -O run";
  const ProcessResult alone = RunShell("OMP_NUM_THREADS=1 " + run, dir);
  ASSERT_EQ(alone.status, 0);
  const std::string expected = ReadFileText(dir.path() / "run_complex.txt");
  const char* settings[] = {
      "ulimit -v 2000000; OMP_NUM_THREADS=2000",
      "ulimit -v 3000000; OMP_NUM_THREADS=16 OMP_STACKSIZE=1G",
      "ulimit -v 3000000; OMP_NUM_THREADS=16 GOMP_STACKSIZE=1048576",
  };
  for (const char* setting : settings) {
    std::filesystem::remove(dir.path() / "run_complex.txt");
    ProcessResult r = RunShell(std::string(setting) + " exec " + run, dir);
    EXPECT_EQ(r.status, 0) << setting << r.out << r.err;
    // Only the warnings on the data that a one-thread run prints too.
    EXPECT_EQ(r.err, alone.err) << setting;
    EXPECT_EQ(ReadFileText(dir.path() / "run_complex.txt"), expected) << setting;
  }
  // The tools size their teams too: the sample's writer runs on every core.
  const std::string sample = Quoted(SiblingTool("corvane-sample")) +
                             " torus-uniform --R 2 --r 0.8 --count 100000 -O points.txt";
  ASSERT_EQ(RunShell("OMP_NUM_THREADS=1 " + sample, dir).status, 0);
  const std::string points = ReadFileText(dir.path() / "points.txt");
  ProcessResult r = RunShell(std::string(settings[1]) + " exec " + sample, dir);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(ReadFileText(dir.path() / "points.txt"), points);
#endif
}
