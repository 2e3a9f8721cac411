#ifndef CORVANE_TEXT_IO_H
#define CORVANE_TEXT_IO_H

#include <cstddef>
#include <string>
#include <string_view>

#include "io/Progress.h"

// Whole-file text input and output, and number conversion that gives the same results as
// formatted stream extraction and insertion in the "C" locale.
namespace TextIO {

// Lets standard output and error write line feeds as they are; on Windows the C runtime
// would turn each into CR LF. Executables call it first.
void UseBinaryConsole();

// Reads the whole file into `text` and appends one line feed. False when the file cannot
// be opened or read.
bool ReadWholeFile(const std::string& name, std::string& text);

enum class WriteResult { kWritten, kCannotOpen, kCannotWrite };
// Replaces the file's content with `text` in one write and checks the write and the close.
WriteResult WriteWholeFile(const std::string& name, std::string_view text);
// Writes `text` to `name` or ends the run with "Can NOT open file " or "Can NOT write file ".
void WriteWholeFileOrFail(const std::string& name, std::string_view text);

// Calls visit(line, lineNumber) for every line of `text`, split at line feeds; line numbers
// count from 1. A final piece after the last line feed is a line too.
template <typename Visit>
void ForEachLine(std::string_view text, Visit&& visit) {
  std::size_t lineNumber = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    ++lineNumber;
    Progress::Reached(start);
    if (!visit(text.substr(start, end - start), lineNumber)) return;
    start = end + 1;
  }
}

// A cursor over one piece of text; each Read* skips leading white space and consumes one
// number as `stream >> value` would. On failure the value is 0 and the cursor is left
// where the failed number began.
struct Scanner {
  const char* cursor;
  const char* end;

  explicit Scanner(std::string_view text) : cursor(text.data()), end(text.data() + text.size()) {}
  bool ReadFloat(float& value);
  bool ReadInt(int& value);
  bool AtEnd() const { return cursor == end; }
};

// Default stream formatting: general format, six significant digits.
void AppendFloat(std::string& out, float value);

// True when the line takes part in a line-oriented reader: not empty and starting with a
// decimal digit, or with a minus sign when `minusAllowed`.
inline bool IsDataLine(std::string_view line, bool minusAllowed) {
  if (line.empty()) return false;
  char first = line.front();
  return (first >= '0' && first <= '9') || (minusAllowed && first == '-');
}

}  // namespace TextIO

#endif
