// Output files in the situations a plain write handles: kept permissions, read-only files,
// folders that take no new file, links, the longest names, a page written over its own input,
// names outside any code page; and runs stopped by a signal or racing another run on the same
// names. Every case runs the built binaries.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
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

// The dimension, then three points whose distances are 1, 1 and about 1.414. All are below the
// epsilon of 2 in TriangleRun, so the three edges and the triangle are present.
const std::string kTriangle = "2\n0 0\n1 0\n0 1\n";
// Three vertices, three edges and one triangle: 3 + 3 + 1 = 7.
const std::string kTriangleStatistics = "DIM 0 : 3\nDIM 1 : 3\nDIM 2 : 1\nTotal size : 7\n";
// After the first line, a line holds a number of vertices and then their indices: "2 1 0 " is the
// edge between 1 and 0. The trailing spaces and the blank line at the end count, as the files are
// compared byte for byte.
const std::string kTriangleComplex = "2 3\n1 0 \n0 0 \n0 1 \n2 1 0 \n2 2 1 \n2 2 0 \n3 2 1 0 \n\n";

// Names are relative to the folder the tool runs in, so the tool prints them as given here and the
// expected text needs no scratch path.
std::vector<std::string> TriangleRun(const std::string& input, const std::string& prefix) {
  return {"--type", "0", "-I", input, "--epsilon", "2", "--delta", "0", "--dim", "2", "-O", prefix};
}

// What the run of kTriangle prints, reading `input` and writing `prefix`.
std::string TriangleConsole(const std::string& input, const std::string& prefix) {
  // V[3] is the number of points in kTriangle, so this text fits no input of another size.
  return "Reading < " + input + " > \n---- Done ---- V[3]\n\n\nConstruct Corvane \n\n" +
         "Writing statistics < " + prefix + "_stat.txt >\n---- Done ----\n\n" + "Writing < " +
         prefix + "_complex.txt >\n---- Done ---- \n\n";
}

// A folder's file names (UTF-8) and their bytes; a folder or a link is listed as such.
std::map<std::string, std::string> ListFolder(const fs::path& folder) {
  // The map sorts by name, so listings compare equal whatever order the directory iterator gives.
  std::map<std::string, std::string> listing;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().u8string();
    // Tested first because is_directory and is_regular_file follow links: a link to a file would
    // otherwise be listed with the file's content, and a change from link to plain file would go
    // unnoticed.
    if (entry.is_symlink()) {
      listing[name] = "<link to " + fs::read_symlink(entry.path()).u8string() + ">";
    } else if (entry.is_directory()) {
      listing[name] = "<folder>";
    } else if (entry.is_regular_file()) {
      listing[name] = ReadFileText(entry.path());
    } else {
      // Pipes end up here and are not opened, since reading one that has no writer would block the
      // test.
      listing[name] = "<other>";
    }
  }
  return listing;
}

bool RunsAsRoot() {
#ifdef _WIN32
  return false;
#else
  // The effective user is the one whose rights decide file access.
  return geteuid() == 0;
#endif
}

// One row of the table: prepare fills an empty folder, the tool runs in it, and check looks at
// what is left.
struct OutputCase {
  const char* what;
  std::function<void(const fs::path&)> prepare;
  // "corvane" stands for the main binary, other names for tools that SiblingTool finds.
  const char* tool;
  std::vector<std::string> args;
  // Run as an ordinary user (root writes whatever the permissions say).
  bool ordinaryUser;
  // With status 2 the tool also prints its usage, and Printed then keeps just the first line of
  // standard error.
  int status;
  std::string printed;  // standard output and error, whole
  std::function<void(const fs::path&)> check;
};

// Runs `c.tool`, as the user nobody when the case needs an ordinary user and this is root.
ProcessResult RunCase(const OutputCase& c, const fs::path& dir) {
  std::string tool = std::string(c.tool) == "corvane" ? CORVANE_BINARY : SiblingTool(c.tool);
  // An ordinary user already meets the permission checks, so the switch of user is needed for root
  // alone.
  if (!c.ordinaryUser || !RunsAsRoot()) return RunProcess(tool, c.args, dir);
  // The supplementary groups are dropped too, since one of root's groups could still grant access.
  // The tool follows the options, and its own arguments come after it.
  std::vector<std::string> args{"--reuid=65534", "--regid=65534", "--clear-groups", tool};
  args.insert(args.end(), c.args.begin(), c.args.end());
  return RunProcess("/usr/bin/setpriv", args, dir);
}

void SetPermissions(const fs::path& path, fs::perms perms) {
  // Replace sets exactly these permissions, so the result does not depend on the umask in force
  // when the file was created.
  fs::permissions(path, perms, fs::perm_options::replace);
}

// The outputs of an earlier run of prefix "run".
void WritePrevious(const fs::path& dir) {
  // The texts differ from anything a run writes, so a check can tell a kept file from a replaced
  // one.
  WriteFileText(dir / "run_stat.txt", "previous statistics\n");
  WriteFileText(dir / "run_complex.txt", "previous complex\n");
}

void ExpectTriangleOutputs(const fs::path& dir, const std::string& prefix) {
  // The prefix is UTF-8, and u8path turns it into the platform's own file name encoding.
  EXPECT_EQ(ReadFileText(dir / fs::u8path(prefix + "_stat.txt")), kTriangleStatistics);
  EXPECT_EQ(ReadFileText(dir / fs::u8path(prefix + "_complex.txt")), kTriangleComplex);
}

std::string Repeated(char c, std::size_t count) {
  return std::string(count, c);
}

#ifndef _WIN32
// 400 points on the unit circle: enough for corvane-topology to read a shape.
std::string CirclePoints() {
  // 400 is well above the 30 points corvane-topology asks for. std::to_string keeps six decimals,
  // so the points lie on the circle to about that precision.
  std::string text = "2\n";
  for (int k = 0; k < 400; ++k) {
    const double angle = 2 * 3.141592653589793 * k / 400;
    text += std::to_string(std::cos(angle)) + " " + std::to_string(std::sin(angle)) + "\n";
  }
  return text;
}
#endif

// The functions in the table run after this one has returned, so those that need its local values
// capture them by copy.
std::vector<OutputCase> OutputCases() {
  using P = fs::perms;
  const P all = P::owner_all | P::group_all | P::others_all;
  const P readWriteAll = P::owner_read | P::owner_write | P::group_read | P::group_write |
                         P::others_read | P::others_write;
  const P readOnlyAll = P::owner_read | P::group_read | P::others_read;
  // The longest names: 255 bytes for the complex file, 243 + 9 for the statistics.
  const std::string longPrefix = Repeated('n', 255 - std::string("_complex.txt").size());
  const std::string unicode = u8"\u0141\u00f3d\u017a\u4e2d";  // Łódź中
  std::vector<OutputCase> cases = {
      {"names of up to 255 bytes",
       [](const fs::path& dir) { WriteFileText(dir / "p.txt", kTriangle); }, "corvane",
       TriangleRun("p.txt", longPrefix), false, 0, TriangleConsole("p.txt", longPrefix),
       [=](const fs::path& dir) {
         ExpectTriangleOutputs(dir, longPrefix);
         // The input and the two outputs, so no temporary is left behind.
         EXPECT_EQ(ListFolder(dir).size(), 3u);
       }},
      {"names outside every code page, printed in UTF-8",
       [=](const fs::path& dir) { WriteFileText(dir / fs::u8path(unicode + ".txt"), kTriangle); },
       "corvane", TriangleRun(unicode + ".txt", unicode), false, 0,
       TriangleConsole(unicode + ".txt", unicode),
       [=](const fs::path& dir) { ExpectTriangleOutputs(dir, unicode); }},
      {"a missing input outside every code page is named in UTF-8", [](const fs::path&) {},
       "corvane", TriangleRun(unicode + ".txt", "run"), false, 1,
       "Reading < " + unicode + ".txt > \nCan NOT open file " + unicode + ".txt\n",
       [](const fs::path& dir) { EXPECT_TRUE(fs::is_empty(dir)); }},
      {"a read-only output is refused before the work",
       [=](const fs::path& dir) {
         WriteFileText(dir / "p.txt", kTriangle);
         WritePrevious(dir);
         // The folder takes new files from everyone, so the refusal can come just from the
         // permissions of the complex file.
         SetPermissions(dir, all);
         // The statistics file stays writable: the run must check both outputs before it touches
         // either, or this one would already be replaced.
         SetPermissions(dir / "run_stat.txt", readWriteAll);
         SetPermissions(dir / "run_complex.txt", readOnlyAll);
       },
       "corvane", TriangleRun("p.txt", "run"), true, 1,
       "Writing < run_complex.txt >\nCan NOT open file run_complex.txt\n",
       [=](const fs::path& dir) {
         EXPECT_EQ(ReadFileText(dir / "run_stat.txt"), "previous statistics\n");
         EXPECT_EQ(ReadFileText(dir / "run_complex.txt"), "previous complex\n");
         EXPECT_EQ(ListFolder(dir).size(), 3u);
         // Gives the write permission back before the scratch folder is removed, as some platforms
         // do not delete a read-only file.
         SetPermissions(dir / "run_complex.txt", readWriteAll);
       }},
      {"the page is the complex file under another spelling",
       [](const fs::path& dir) { WriteFileText(dir / "x_complex.txt", kTriangleComplex); },
       "corvane-view",
       {"x_complex.txt", "-O", "./x_complex.txt"},
       false,
       2,
       "ERROR: the page to write, ./x_complex.txt, is the input file x_complex.txt\n",
       [](const fs::path& dir) {
         // Compared inside EXPECT_TRUE so that a failure prints the short message instead of both
         // contents.
         EXPECT_TRUE(ReadFileText(dir / "x_complex.txt") == kTriangleComplex) << "input replaced";
       }},
      {"the page is the point file",
       [](const fs::path& dir) {
         WriteFileText(dir / "x_complex.txt", kTriangleComplex);
         WriteFileText(dir / "p.txt", kTriangle);
       },
       "corvane-view",
       {"x_complex.txt", "-I", "p.txt", "-O", "p.txt"},
       false,
       2,
       "ERROR: the page to write, p.txt, is the input file p.txt\n",
       [](const fs::path& dir) {
         EXPECT_TRUE(ReadFileText(dir / "p.txt") == kTriangle) << "input replaced";
       }},
      {"corvane-topology's page is its point file under another spelling",
       [](const fs::path& dir) { WriteFileText(dir / "p.txt", kTriangle); },
       "corvane-topology",
       {"-I", "p.txt", "--view", "./p.txt"},
       false,
       2,
       "ERROR: the page to write, ./p.txt, is the input file p.txt\n",
       [](const fs::path& dir) {
         EXPECT_TRUE(ReadFileText(dir / "p.txt") == kTriangle) << "input replaced";
       }},
      {"corvane-topology's page in a folder that is not there fails before the points are read",
       [](const fs::path& dir) { WriteFileText(dir / "p.txt", kTriangle); },
       "corvane-topology",
       {"-I", "p.txt", "--view", "missing/page.html"},
       false,
       1,
       "Can NOT open file missing/page.html\n",
       [](const fs::path& dir) {
         // Comparing the whole listing also catches a stray temporary or a folder created on the
         // way.
         EXPECT_EQ(ListFolder(dir), (std::map<std::string, std::string>{{"p.txt", kTriangle}}));
       }},
      {"corvane-topology's page is one of the run's files",
       [](const fs::path& dir) { WriteFileText(dir / "p.txt", kTriangle); },
       "corvane-topology",
       {"-I", "p.txt", "-O", "run", "--view", "./run_complex.txt"},
       false,
       2,
       "ERROR: the page to write, ./run_complex.txt, is the output file run_complex.txt\n",
       [](const fs::path& dir) {
         // None of the run's own files may appear either: the clash is found before anything is
         // written.
         EXPECT_EQ(ListFolder(dir), (std::map<std::string, std::string>{{"p.txt", kTriangle}}));
       }},
      {"a failed reading leaves no page and no temporary",
       [](const fs::path& dir) { WriteFileText(dir / "p.txt", kTriangle); },
       "corvane-topology",
       {"-I", "p.txt", "--view", "page.html"},
       false,
       1,
       "Too few points to suggest parameters: 3, at least 30 are needed\n",
       [](const fs::path& dir) {
         // Three points are below the minimum of 30, so the run fails after reading its input and
         // must leave the page's name unused.
         EXPECT_EQ(ListFolder(dir), (std::map<std::string, std::string>{{"p.txt", kTriangle}}));
       }},
  };
#ifndef _WIN32
  // These cases need symbolic links, separate permissions for owner, group and others, or
  // /dev/full, which opens normally and fails on writing with no space left.
  std::vector<OutputCase> posixCases = {
      {"a replaced file keeps its permissions",
       [](const fs::path& dir) {
         WriteFileText(dir / "p.txt", kTriangle);
         WritePrevious(dir);
         // The two files get different permissions, 0600 and 0740, so one default for new files
         // could not satisfy both checks.
         SetPermissions(dir / "run_stat.txt", P::owner_read | P::owner_write);
         SetPermissions(dir / "run_complex.txt", P::owner_all | P::group_read);
       },
       "corvane", TriangleRun("p.txt", "run"), false, 0, TriangleConsole("p.txt", "run"),
       [](const fs::path& dir) {
         ExpectTriangleOutputs(dir, "run");
         EXPECT_EQ(fs::status(dir / "run_stat.txt").permissions(), P::owner_read | P::owner_write);
         EXPECT_EQ(fs::status(dir / "run_complex.txt").permissions(), P::owner_all | P::group_read);
       }},
      {"writable files in a folder that takes no new file are written in place",
       [=](const fs::path& dir) {
         WriteFileText(dir / "p.txt", kTriangle);
         WritePrevious(dir);
         // The folder is 0755: a user who does not own it can enter and list it but create nothing
         // there, so a temporary to rename is impossible. When the test runs as root, RunCase runs
         // the tool as such a user.
         SetPermissions(
             dir, P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec);
         SetPermissions(dir / "run_stat.txt", readWriteAll);
         SetPermissions(dir / "run_complex.txt", readWriteAll);
       },
       "corvane", TriangleRun("p.txt", "run"), true, 0, TriangleConsole("p.txt", "run"),
       [](const fs::path& dir) {
         ExpectTriangleOutputs(dir, "run");
         EXPECT_EQ(ListFolder(dir).size(), 3u);
       }},
      {"a link to a file not yet there creates the file",
       [](const fs::path& dir) {
         WriteFileText(dir / "p.txt", kTriangle);
         fs::create_directory(dir / "sub");
         // One link is relative and the other absolute. A relative target counts from the folder
         // that holds the link.
         fs::create_symlink("sub/stat", dir / "run_stat.txt");
         fs::create_symlink(dir / "sub" / "complex", dir / "run_complex.txt");
       },
       "corvane", TriangleRun("p.txt", "run"), false, 0, TriangleConsole("p.txt", "run"),
       [](const fs::path& dir) {
         // The outputs must appear at the targets of the links, under the names the links give.
         EXPECT_EQ(ListFolder(dir / "sub"),
                   (std::map<std::string, std::string>{{"stat", kTriangleStatistics},
                                                       {"complex", kTriangleComplex}}));
         // The input, the folder and the two links.
         EXPECT_EQ(ListFolder(dir).size(), 4u);
       }},
      {"a loop of links fails as a plain write would, before the work",
       [](const fs::path& dir) {
         WriteFileText(dir / "p.txt", kTriangle);
         // run_stat.txt leads to loop and loop back to run_stat.txt, so opening either fails. The
         // expected text has no "Reading" line, which shows that the outputs are tried before the
         // input is read.
         fs::create_symlink("loop", dir / "run_stat.txt");
         fs::create_symlink("run_stat.txt", dir / "loop");
       },
       "corvane", TriangleRun("p.txt", "run"), false, 1,
       "Writing statistics < run_stat.txt >\nCan NOT open file run_stat.txt\n",
       [](const fs::path& dir) {
         EXPECT_EQ(ListFolder(dir),
                   (std::map<std::string, std::string>{{"p.txt", kTriangle},
                                                       {"loop", "<link to run_stat.txt>"},
                                                       {"run_stat.txt", "<link to loop>"}}));
       }},
      {"the page is the complex file through a link",
       [](const fs::path& dir) {
         WriteFileText(dir / "x_complex.txt", kTriangleComplex);
         // The two names have nothing in common, so comparing paths as text would not reveal that
         // they are one file.
         fs::create_symlink("x_complex.txt", dir / "page.html");
       },
       "corvane-view",
       {"x_complex.txt", "-O", "page.html"},
       false,
       2,
       "ERROR: the page to write, page.html, is the input file x_complex.txt\n",
       [](const fs::path& dir) {
         EXPECT_TRUE(ReadFileText(dir / "x_complex.txt") == kTriangleComplex) << "input replaced";
       }},
      {"corvane-topology's page that cannot be written leaves none of the -O files",
       [](const fs::path& dir) { WriteFileText(dir / "c.txt", CirclePoints()); },
       "corvane-topology",
       {"-I", "c.txt", "-O", "run", "--view", "/dev/full"},
       false,
       1,
       "Can NOT write file /dev/full\n",
       [](const fs::path& dir) { EXPECT_EQ(ListFolder(dir).size(), 1u); }},
      {"corvane-topology's page is its point file through a link",
       [](const fs::path& dir) {
         WriteFileText(dir / "p.txt", kTriangle);
         fs::create_symlink("p.txt", dir / "page.html");
       },
       "corvane-topology",
       {"-I", "p.txt", "--view", "page.html"},
       false,
       2,
       "ERROR: the page to write, page.html, is the input file p.txt\n",
       [](const fs::path& dir) {
         EXPECT_TRUE(ReadFileText(dir / "p.txt") == kTriangle) << "input replaced";
       }},
  };
  cases.insert(cases.end(), posixCases.begin(), posixCases.end());
#endif
  return cases;
}

// The first line of corvane-view's and corvane-topology's refusals is the problem; the usage
// follows.
std::string Printed(const OutputCase& c, const ProcessResult& r) {
  if (c.status != 2) return r.out + r.err;
  // Without a newline, find gives npos and npos + 1 wraps to 0. The result is then empty and the
  // comparison fails.
  return r.out + r.err.substr(0, r.err.find('\n') + 1);
}

}  // namespace

TEST(OutputFiles, EveryOutputSituationIsHandledAsAPlainWriteWould) {
  for (const OutputCase& c : OutputCases()) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so leftovers of one cannot affect the listing of the next.
    ScratchDir dir;
    c.prepare(dir.path());
    ProcessResult r = RunCase(c, dir.path());
    // Opens the folder to its owner again before check lists it and the scratch folder is removed.
    SetPermissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(Printed(c, r), c.printed);
    c.check(dir.path());
  }
}

#ifndef _WIN32
namespace {

// Starts `program` in `dir` with standard output on `out`; its process id.
pid_t StartChild(const std::vector<std::string>& command, const fs::path& dir, int out) {
  // The code below runs in both processes: fork returns 0 in the child, which goes on to execv,
  // and the child's id in the parent.
  pid_t child = fork();
  if (child == 0) {
    // As from a terminal: the test's runner may have left some of them ignored or blocked.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(signal, SIG_DFL);
    // A blocked signal stays blocked across execv, so the mask is emptied here. Otherwise the
    // signal a test sends might never arrive.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // _exit leaves without the exit handlers and without flushing the output buffers the child
    // copied from the test. 127 is the status shells use for a command that cannot be run.
    if (chdir(dir.c_str()) != 0) _exit(127);
    dup2(out, STDOUT_FILENO);
    std::vector<char*> argv;
    // The pointers refer to the strings in command, which outlive the call. execv needs the null
    // pointer added after them to find the end.
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached just when execv fails, since on success it does not return.
    _exit(127);
  }
  return child;
}

// How the child ended: its exit status, or 128 + the signal that ended it.
int Ending(int raw) {
  // A run ended by SIGTERM, signal 15, gives 143, as a shell would report it.
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

std::size_t Temporaries(const fs::path& dir) {
  std::size_t count = 0;
  // The comparison yields 0 or 1, so the sum counts the names that contain ".tmp-".
  for (const auto& [name, content] : ListFolder(dir)) count += name.find(".tmp-") != name.npos;
  return count;
}

// Waits until `condition` holds or the child has ended; false when it ended first.
bool WaitWhileRunning(pid_t child, int& raw, const std::function<bool()>& condition) {
  while (!condition()) {
    // When this returns false the child has been reaped and raw holds its status, so the caller
    // must not wait for it again.
    if (waitpid(child, &raw, WNOHANG) == child) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace

// A run stopped by a signal removes its temporaries, leaves the previous outputs, and ends as
// the signal ends a process. The input is a pipe nobody writes, so the run waits for it with
// both temporaries created.
TEST(OutputFiles, SignalsRemoveTheTemporariesAndEndTheRunAsTheyWould) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    SCOPED_TRACE(strsignal(signal));
    ScratchDir dir;
    WritePrevious(dir.path());
    // Opening a pipe for reading blocks until some process opens it for writing, which holds the
    // run at a known point.
    ASSERT_EQ(mkfifo((dir.path() / "pipe.txt").c_str(), 0600), 0);
    // Taken before out.txt is created, so that file has to be removed again before the listings
    // are compared.
    const auto before = ListFolder(dir.path());
    int out = open((dir.path() / "out.txt").c_str(), O_WRONLY | O_CREAT, 0600);
    pid_t child = StartChild({CORVANE_BINARY, "--type", "0", "-I", "pipe.txt", "--delta", "1",
                              "--dim", "1", "-O", "run"},
                             dir.path(), out);
    close(out);
    int raw = 0;
    // One temporary for the statistics and one for the complex. Sending the signal sooner could
    // hit the run before it has anything to remove.
    ASSERT_TRUE(WaitWhileRunning(child, raw, [&] { return Temporaries(dir.path()) == 2; }));
    kill(child, signal);
    // Waits for the end of the run, so the folder is listed after the cleanup and the process is
    // reaped.
    waitpid(child, &raw, 0);
    EXPECT_EQ(Ending(raw), 128 + signal);
    fs::remove(dir.path() / "out.txt");
    EXPECT_EQ(ListFolder(dir.path()), before);
  }
}

// `corvane ... | head -1`: standard output is a pipe whose reader has gone.
TEST(OutputFiles, ClosedStandardOutputRemovesTheTemporaries) {
  ScratchDir dir;
  WritePrevious(dir.path());
  WriteFileText(dir.path() / "p.txt", kTriangle);
  const auto before = ListFolder(dir.path());
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // Closed before the child starts, so no process holds the reading end and the run's first write
  // to standard output raises SIGPIPE.
  close(ends[0]);
  std::vector<std::string> command{CORVANE_BINARY};
  for (const std::string& word : TriangleRun("p.txt", "run")) command.push_back(word);
  pid_t child = StartChild(command, dir.path(), ends[1]);
  close(ends[1]);
  int raw = 0;
  waitpid(child, &raw, 0);
  // StartChild has restored the default action of SIGPIPE, so the run is expected to end by it:
  // 128 + 13 = 141 on Linux.
  EXPECT_EQ(Ending(raw), 128 + SIGPIPE);
  EXPECT_EQ(ListFolder(dir.path()), before);
}

// A run that would rename its files while another run renames the same names waits for it:
// the test holds the folder's commit lock, sees the run wait on it with both files written,
// and only then lets it go.
TEST(OutputFiles, RunsRenameIntoOneFolderOneAfterTheOther) {
#ifndef __linux__
  GTEST_SKIP() << "reads the lock waiters from /proc/locks";
#else
  ScratchDir dir;
  WritePrevious(dir.path());
  WriteFileText(dir.path() / "p.txt", kTriangle);
  // O_CLOEXEC matters: a flock lock belongs to the open file, which a forked child shares. If the
  // descriptor survived execv, the lock would outlast close(folder) below and the run would wait
  // for itself.
  int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(flock(folder, LOCK_EX), 0);
  int out = open("/dev/null", O_WRONLY);
  std::vector<std::string> command{CORVANE_BINARY};
  for (const std::string& word : TriangleRun("p.txt", "run")) command.push_back(word);
  pid_t child = StartChild(command, dir.path(), out);
  close(out);
  // The form in which /proc/locks lists a process waiting for an exclusive flock. The space after
  // the id keeps 123 from matching 1234.
  const std::string waiter = "-> FLOCK  ADVISORY  WRITE " + std::to_string(child) + " ";
  int raw = 0;
  bool waited = WaitWhileRunning(
      child, raw, [&] { return ReadFileText("/proc/locks").find(waiter) != std::string::npos; });
  EXPECT_TRUE(waited) << "the run renamed its files without the lock";
  // If the run ended without waiting, it has already renamed its files and these checks would just
  // repeat that failure.
  if (waited) {
    // While the run waits, the names still hold the earlier contents and the new ones exist as the
    // two temporaries.
    EXPECT_EQ(ReadFileText(dir.path() / "run_stat.txt"), "previous statistics\n");
    EXPECT_EQ(ReadFileText(dir.path() / "run_complex.txt"), "previous complex\n");
    EXPECT_EQ(Temporaries(dir.path()), 2u);
  }
  // Closing the last descriptor of the folder's open file releases the lock and lets the run go
  // on.
  close(folder);
  // WaitWhileRunning has already reaped the child when it returned false, and raw then holds its
  // status.
  if (waited) waitpid(child, &raw, 0);
  EXPECT_EQ(Ending(raw), 0);
  ExpectTriangleOutputs(dir.path(), "run");
  EXPECT_EQ(Temporaries(dir.path()), 0u);
#endif
}
#endif
