#ifndef CORVANE_TESTS_PROCESS_RUNNER_H
#define CORVANE_TESTS_PROCESS_RUNNER_H

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// Runs built executables in a scratch directory and captures what they print.
namespace testing_support {

struct ProcessResult {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string ReadFileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFileText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A fresh directory under the system's temporary directory, removed with the object.
class ScratchDir {
 public:
  ScratchDir() {
    std::random_device seed;
    do {
      path_ = std::filesystem::temp_directory_path() / ("corvane-test-" + std::to_string(seed()));
    } while (!std::filesystem::create_directory(path_));
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

#ifdef _WIN32
// One word of a Windows command line as the C runtime splits it again: quoted, with the
// backslashes before a quote doubled.
inline std::string QuoteArgument(const std::string& arg) {
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}

inline HANDLE OpenCapture(const std::filesystem::path& path) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The child's exit status, or 127 when it cannot be started.
inline int RunChild(const std::string& program, const std::vector<std::string>& args,
                    const std::filesystem::path& cwd, const std::filesystem::path& outPath,
                    const std::filesystem::path& errPath) {
  std::string commandLine = QuoteArgument(program);
  for (const std::string& arg : args) commandLine += " " + QuoteArgument(arg);
  // Arguments are UTF-8, as on Linux; the wide call passes every name, the narrow one only
  // what the ANSI code page holds.
  std::wstring wideCommandLine = std::filesystem::u8path(commandLine).native();
  std::wstring wideProgram = std::filesystem::u8path(program).native();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = OpenCapture(outPath);
  startup.hStdError = OpenCapture(errPath);
  PROCESS_INFORMATION child{};
  DWORD status = 127;
  // Under Wine a start can fail now and then while many tests start processes at once; a few
  // tries tell that from a program that cannot be started at all.
  bool started = false;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    if (attempt > 0) Sleep(200);
    started = CreateProcessW(wideProgram.c_str(), wideCommandLine.data(), nullptr, nullptr, TRUE, 0,
                             nullptr, cwd.c_str(), &startup, &child);
  }
  if (started) {
    WaitForSingleObject(child.hProcess, INFINITE);
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
  }
  CloseHandle(startup.hStdOutput);
  CloseHandle(startup.hStdError);
  return static_cast<int>(status);
}
#else
// The child's exit status, 128 + the signal that ended it, or 127 when it cannot be started.
inline int RunChild(const std::string& program, const std::vector<std::string>& args,
                    const std::filesystem::path& cwd, const std::filesystem::path& outPath,
                    const std::filesystem::path& errPath) {
  pid_t child = fork();
  if (child == 0) {
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(127);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int raw = 0;
  waitpid(child, &raw, 0);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}
#endif

using Environment = std::vector<std::pair<std::string, std::string>>;

// Sets environment variables of this process for a child to inherit, and puts back what was
// there when it goes.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const Environment& variables) {
    for (const auto& [name, value] : variables) {
      const char* old = std::getenv(name.c_str());
      saved_.emplace_back(name, old != nullptr, old != nullptr ? old : "");
      Set(name, value);
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, had, value] : saved_) {
      if (had) {
        Set(name, value);
      } else {
        Unset(name);
      }
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
#ifdef _WIN32
  static void Set(const std::string& name, const std::string& value) {
    _putenv_s(name.c_str(), value.c_str());
  }
  static void Unset(const std::string& name) {
    _putenv_s(name.c_str(), "");
  }
#else
  static void Set(const std::string& name, const std::string& value) {
    setenv(name.c_str(), value.c_str(), 1);
  }
  static void Unset(const std::string& name) {
    unsetenv(name.c_str());
  }
#endif
  std::vector<std::tuple<std::string, bool, std::string>> saved_;
};

// Runs `program` with `args` in `cwd`, with the variables of `environment` set on top of this
// process's; standard output and error are captured whole.
inline ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                                const std::filesystem::path& cwd,
                                const Environment& environment = {}) {
  std::filesystem::path outPath = cwd / ".stdout.capture";
  std::filesystem::path errPath = cwd / ".stderr.capture";
  ProcessResult result;
  {
    ScopedEnvironment set(environment);
    result.status = RunChild(program, args, cwd, outPath, errPath);
  }
  result.out = ReadFileText(outPath);
  result.err = ReadFileText(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return result;
}

// The sibling executable `name` of the corvane binary under test, with the same extension.
inline std::string SiblingTool(const std::string& name) {
  std::filesystem::path binary(CORVANE_BINARY);
  return (binary.parent_path() / (name + binary.extension().string())).string();
}

}  // namespace testing_support

#endif
