#include "FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "io/Failure.h"
#include "io/Progress.h"
#include "io/TextIO.h"

namespace fuzz {

namespace {

std::ostringstream capturedOutput;
std::ostringstream discardedErrors;
std::streambuf* originalOutput = nullptr;
std::streambuf* originalErrors = nullptr;
std::filesystem::path scratchDirectory;

// Runs before the buffers above are destroyed, so the final flush of the console streams
// never reaches a dead buffer.
void Finish() {
  std::cout.rdbuf(originalOutput);
  std::cerr.rdbuf(originalErrors);
  std::error_code ignored;
  std::filesystem::remove_all(scratchDirectory, ignored);
}

void MakeScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "corvane-fuzz-XXXXXX").string();
  Require(mkdtemp(pattern.data()) != nullptr, "cannot create the scratch directory");
  scratchDirectory = pattern;
}

bool StartsWithAny(std::string_view line, const std::vector<std::string_view>& prefixes) {
  for (std::string_view prefix : prefixes) {
    if (line.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

}  // namespace

void Initialize() {
  MakeScratchDirectory();
  // A bar per run would flood a terminal that watches the fuzzer.
  Progress::Hide();
  originalOutput = std::cout.rdbuf(capturedOutput.rdbuf());
  originalErrors = std::cerr.rdbuf(discardedErrors.rdbuf());
  std::atexit(Finish);
}

std::string ScratchPath(const std::string& name) {
  return (scratchDirectory / name).string();
}

std::string WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::string path = ScratchPath(name);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), size);
  return path;
}

bool CompletesOrRefuses(const std::vector<std::string_view>& refusals,
                        const std::function<void()>& stage) {
  capturedOutput.str("");
  discardedErrors.str("");
  try {
    stage();
    return true;
  } catch (const RunError& error) {
    std::string_view message = error.what();
    if (error.status() == kStatusFailure && StartsWithAny(message, refusals)) return false;
    std::fprintf(stderr, "unexpected failure, status %d, message: %.*s\n", error.status(),
                 static_cast<int>(message.size()), message.data());
    std::abort();
  }
}

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "broken expectation: %s\n", what);
  std::abort();
}

int AnnouncedCount(std::string_view text, bool minusAllowed, int position) {
  int value = 0;
  TextIO::ForEachLine(text, [&](std::string_view line, std::size_t) {
    if (!TextIO::IsDataLine(line, minusAllowed)) return true;
    TextIO::Scanner scanner(line);
    int k = 0;
    while (k <= position && scanner.ReadInt(value)) ++k;
    return false;
  });
  return value;
}

}  // namespace fuzz
