// Progress on a terminal: with standard error on a pseudo-terminal the tools show their
// stages there while standard output keeps its bytes; redirected, standard error stays empty.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "ProcessRunner.h"

namespace fs = std::filesystem;
using testing_support::ProcessResult;
using testing_support::ReadFileText;
using testing_support::RunProcess;
using testing_support::ScratchDir;
using testing_support::SiblingTool;

namespace {

// Runs `program` in `cwd` with standard error on a new pseudo-terminal of `columns` columns
// (0: of no known size) and standard output in a file; `err` is what the terminal received.
ProcessResult RunWithTerminalStderr(const std::string& program,
                                    const std::vector<std::string>& args, const fs::path& cwd,
                                    unsigned short columns = 0) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {};
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  if (ioctl(master, TIOCSWINSZ, &size) != 0) return {};
  std::string slaveName = ptsname(master);
  fs::path outPath = cwd / ".stdout.capture";
  pid_t child = fork();
  if (child == 0) {
    setsid();
    int slave = open(slaveName.c_str(), O_RDWR);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (slave < 0 || out < 0 || chdir(cwd.c_str()) != 0) _exit(127);
    dup2(out, STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  ProcessResult result;
  char buffer[4096];
  // Reading ends with an error once the child's last hold on the terminal is closed.
  for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;)
    result.err.append(buffer, got);
  close(master);
  int raw = 0;
  waitpid(child, &raw, 0);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  result.out = ReadFileText(outPath);
  fs::remove(outPath);
  return result;
}

struct ToolRun {
  const char* what;
  std::string program;
  std::vector<std::string> args;
  std::vector<std::string> stages;  // in the order they must appear on the terminal
};

std::vector<ToolRun> Runs() {
  const std::string golden = CORVANE_GOLDEN_DIR;
  // The Euclidean road subsamples first and then finds only the edges between colours.
  const std::vector<std::string> corvaneStages = {"reading",   "subsampling", "neighbour search",
                                                  "complexes", "writing",     "total"};
  return {
      {"point cloud",
       CORVANE_BINARY,
       {"-I", "inputs/torus3d.txt", "--type", "0", "--epsilon", "0.45", "--delta", "0.45", "--dim",
        "3", "-O", "out/torus3d"},
       corvaneStages},
      {"weighted graph",
       CORVANE_BINARY,
       {"-I", "inputs/graph_nocoords.txt", "--type", "1", "--delta", "0.12", "--dim", "3", "-O",
        "out/graph_nocoords"},
       {"reading", "subsampling", "colouring", "complexes", "writing", "total"}},
      {"betti",
       SiblingTool("corvane-betti"),
       {golden + "/expected/torus3d/complex.txt"},
       {"reading", "boundary matrix", "reduction", "total"}},
      {"sample",
       SiblingTool("corvane-sample"),
       {"torus-uniform", "--R", "2", "--r", "0.8", "--count", "600000", "-O", "out/points.txt"},
       {"sampling", "writing", "total"}},
  };
}

// Standard error without the warnings on the data, which come whether or not it is a terminal.
std::string WithoutWarnings(const std::string& err) {
  std::string kept;
  for (std::size_t at = 0; at < err.size();) {
    const std::size_t end = std::min(err.find('\n', at), err.size() - 1) + 1;
    if (err.compare(at, 9, "WARNING: ") != 0) kept += err.substr(at, end - at);
    at = end;
  }
  return kept;
}

class Progress : public ::testing::Test {
 protected:
  Progress() {
    fs::create_directory_symlink(fs::path(CORVANE_GOLDEN_DIR) / "inputs", dir.path() / "inputs");
    fs::create_directory(dir.path() / "out");
  }
  ScratchDir dir;
};

}  // namespace

TEST_F(Progress, ShowsOnATerminalWithoutChangingStandardOutput) {
  for (const ToolRun& run : Runs()) {
    ProcessResult redirected = RunProcess(run.program, run.args, dir.path());
    ProcessResult onTerminal = RunWithTerminalStderr(run.program, run.args, dir.path());
    ASSERT_EQ(redirected.status, 0) << run.what << "\n" << redirected.out;
    EXPECT_EQ(WithoutWarnings(redirected.err), "") << run.what;
    EXPECT_EQ(onTerminal.status, 0) << run.what;
    EXPECT_EQ(onTerminal.out, redirected.out) << run.what;
    std::size_t at = 0;
    for (const std::string& stage : run.stages) {
      std::smatch line;
      std::regex done("(^|\n|\r\x1b\\[K)" + stage + " +[0-9]+\\.[0-9]{2} s\r?\n");
      std::string rest = onTerminal.err.substr(at);
      ASSERT_TRUE(std::regex_search(rest, line, done))
          << run.what << ": no line for stage " << stage << " in\n"
          << onTerminal.err;
      at += line.position(0) + line.length(0);
    }
  }
}

TEST_F(Progress, CorvaneStandardOutputOnATerminalIsTheGoldenOne) {
  ProcessResult r = RunWithTerminalStderr(CORVANE_BINARY, Runs()[0].args, dir.path());
  EXPECT_EQ(r.out, ReadFileText(fs::path(CORVANE_GOLDEN_DIR) / "expected/torus3d/stdout.txt"));
  EXPECT_EQ(ReadFileText(dir.path() / "out/torus3d_complex.txt"),
            ReadFileText(fs::path(CORVANE_GOLDEN_DIR) / "expected/torus3d/complex.txt"));
}

// Every stage draws its line as it starts, so the bar of writing 600,000 points shows however
// fast the machine; it is redrawn in place, at most ten times a second.
TEST_F(Progress, RedrawsABarInPlaceAtMostTenTimesASecond) {
  const ToolRun sample = Runs()[3];
  ProcessResult r = RunWithTerminalStderr(sample.program, sample.args, dir.path());
  ASSERT_EQ(r.status, 0);
  std::regex bar("\r\x1b\\[Kwriting +\\[#*-*\\] [0-9]+% [0-9]+\\.[0-9]{2} s");
  auto redraws =
      std::distance(std::sregex_iterator(r.err.begin(), r.err.end(), bar), std::sregex_iterator());
  std::smatch total;
  ASSERT_TRUE(std::regex_search(r.err, total, std::regex("total +([0-9]+\\.[0-9]{2}) s")));
  double seconds = std::strtod(total[1].str().c_str(), nullptr);
  EXPECT_GE(redraws, 1) << r.err;
  EXPECT_LE(redraws, static_cast<long>(seconds * 10) + 1) << r.err;
}

// Every line that is redrawn in place (the text after each "clear the line" up to the next
// one or the end of its row) fits within the terminal's width less one column, where it
// cannot wrap; a wide terminal shows the whole bar, a narrow one at least the percentage.
TEST_F(Progress, RedrawnLinesFitTheTerminalWidth) {
  struct Case {
    unsigned short columns;
    const char* writingLine;
  };
  const Case cases[] = {
      {80, "writing {12}\\[[#-]{24}\\] [0-9]+% [0-9]+\\.[0-9]{2} s"},
      {20, "writing [0-9]+% [0-9]+\\.[0-9]{2} s"},
  };
  const ToolRun sample = Runs()[3];
  for (const Case& c : cases) {
    ProcessResult r = RunWithTerminalStderr(sample.program, sample.args, dir.path(), c.columns);
    ASSERT_EQ(r.status, 0) << c.columns;
    const std::string clear = "\r\x1b[K";
    bool writingShown = false;
    for (std::size_t at = r.err.find(clear); at != std::string::npos;) {
      const std::size_t start = at + clear.size();
      at = r.err.find(clear, start);
      std::string line =
          r.err.substr(start, std::min(at, r.err.find_first_of("\r\n", start)) - start);
      EXPECT_LT(line.size(), c.columns) << c.columns << " columns: " << line;
      writingShown = writingShown || std::regex_match(line, std::regex(c.writingLine));
    }
    EXPECT_TRUE(writingShown) << c.columns << " columns:\n" << r.err;
  }
}
