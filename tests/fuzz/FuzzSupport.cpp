/*
 * Runs one stage of the program inside the fuzzing process and sorts its ending into completed,
 * refused with an expected message, or abort. Initialize has to come first: it makes the scratch
 * directory that WriteInput fills and redirects both console streams into the string buffers here.
 * ReadsAlikeInEverySpelling writes the input, gets a result string through Outcome and
 * CompletesOrRefuses, then repeats that on respelled line ends and compares the strings. The
 * buffers and the scratch files are shared by all runs, so stages must run one after another.
 */
#include "FuzzSupport.h"

#include <unistd.h>

#include <cmath>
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
// The stream buffers in place before Initialize; Finish puts them back.
std::streambuf* originalOutput = nullptr;
std::streambuf* originalErrors = nullptr;
std::filesystem::path scratchDirectory;

// Runs before the buffers above are destroyed, so the final flush of the console streams
// never reaches a dead buffer.
void Finish() {
  std::cout.rdbuf(originalOutput);
  std::cerr.rdbuf(originalErrors);
  std::error_code ignored;
  // The error_code overload reports a failed removal without throwing; an exception leaving an
  // exit handler would call std::terminate.
  std::filesystem::remove_all(scratchDirectory, ignored);
}

void MakeScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "corvane-fuzz-XXXXXX").string();
  // mkdtemp overwrites the six X in place, so pattern holds the real directory name afterwards.
  Require(mkdtemp(pattern.data()) != nullptr, "cannot create the scratch directory");
  scratchDirectory = pattern;
}

// A line shorter than a prefix never matches it, and an empty list matches nothing, so a caller
// that passes no refusals accepts no failure.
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
  // Exit handlers and static destructors run in reverse order of registration; registering here,
  // after the string streams were constructed, puts Finish ahead of their destructors.
  std::atexit(Finish);
}

std::string ScratchPath(const std::string& name) {
  return (scratchDirectory / name).string();
}

std::string WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::string path = ScratchPath(name);
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before a reader opens it. An older file of that name is truncated.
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
    // C stdio bypasses the redirected std::cerr, so this text still reaches the real standard
    // error.
    std::fprintf(stderr, "unexpected failure, status %d, message: %.*s\n", error.status(),
                 static_cast<int>(message.size()), message.data());
    std::abort();
  }
}

namespace {

// The outcome of one reading: the description of what was read, or the refusal's message.
std::string Outcome(const std::string& path, const std::vector<std::string_view>& refusals,
                    const std::function<std::string(const std::string& path)>& read,
                    bool& completed) {
  std::string outcome;
  completed = CompletesOrRefuses(refusals, [&] {
    try {
      outcome = "read: " + read(path);
    } catch (const RunError& error) {
      outcome = std::string("refused: ") + error.what();
      // Rethrown after the message is noted, so that CompletesOrRefuses still judges whether the
      // refusal is an expected one.
      throw;
    }
  });
  return outcome;
}

std::string Respelled(std::string_view text, const char* prefix, const char* lineEnd) {
  std::string spelled = prefix;
  for (char c : text) {
    if (c == '\n') {
      spelled += lineEnd;
    } else {
      spelled.push_back(c);
    }
  }
  return spelled;
}

}  // namespace

bool ReadsAlikeInEverySpelling(std::string_view text, const std::string& name,
                               const std::vector<std::string_view>& refusals,
                               const std::function<std::string(const std::string& path)>& read) {
  const std::string path =
      WriteInput(name, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  bool completed = false;
  const std::string plain = Outcome(path, refusals, read, completed);
  // A CR already present would turn into an extra line end when respelled, and a second mark after
  // an existing one would be read as content.
  if (text.find('\r') != std::string_view::npos || text.substr(0, 1) == "\xEF") return completed;
  // The readers bound what a file can hold by its size in bytes, which a respelling only adds
  // to: a text refused by such a bound may pass it respelled and fail later.
  for (std::string_view bySize : {"has room for fewer", "bytes can hold"}) {
    if (plain.find(bySize) != std::string::npos) return completed;
  }
  for (const std::string& spelling :
       {Respelled(text, "\xEF\xBB\xBF", "\r\n"), Respelled(text, "", "\r")}) {
    WriteInput(name, reinterpret_cast<const std::uint8_t*>(spelling.data()), spelling.size());
    bool spelledCompleted = false;
    // Each spelling overwrites the same file, so refusals that quote the path can still compare
    // equal.
    Require(Outcome(path, refusals, read, spelledCompleted) == plain,
            "the same outcome for every spelling of the line ends");
  }
  return completed;
}

// Hexadecimal notation loses no bits: 0.5f is typically printed as 0x1p-1, and floats of different
// value never share a text.
std::string Exactly(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%a", static_cast<double>(value));
  return text;
}

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "broken expectation: %s\n", what);
  std::abort();
}

// Only the first data line is scanned. With position 1, the line "3 50" reads 3, then 50, and
// gives 50.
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

// The corner sizes are checked first because the loop indexes both corners by coordinate.
void CheckPointCloud(const PointCloud& set) {
  Require(set.Empty() ||
              (set.minCorner.size() == set.Dimension() && set.maxCorner.size() == set.Dimension()),
          "corners of the points' dimension");
  for (PointCount i = 0; i < set.Size(); ++i) {
    const Coordinate* point = set.Point(i);
    for (PointDimension j = 0; j < set.Dimension(); ++j) {
      Require(std::isfinite(point[j]), "finite coordinate");
      Require(set.minCorner[j] <= point[j] && point[j] <= set.maxCorner[j],
              "point inside the corners");
    }
  }
}

}  // namespace fuzz
