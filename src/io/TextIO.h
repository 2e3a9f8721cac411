#ifndef CORVANE_TEXT_IO_H
#define CORVANE_TEXT_IO_H

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Whole-file text input and output, and number conversion that gives the same results as
// formatted stream extraction and insertion in the "C" locale.
namespace TextIO {

// Lets standard output and error write line feeds as they are; on Windows the C runtime
// would turn each into CR LF. Executables call it first.
void UseBinaryConsole();

// Reads the whole file into `text` and appends one line feed. False when the file cannot
// be opened or read.
bool ReadWholeFile(const std::string& name, std::string& text);

// A whole file's bytes and one line feed after them, as ReadWholeFile gives them, read for
// large files at the speed of memory: the buffer is not cleared before it is filled, and the
// parts of a large regular file are read on every core, each thread touching its own pages.
class WholeFile {
 public:
  // Small enough for every thread to take a part of a file of a few megabytes: parts of 16 MiB
  // left the 12 MB .npy file of 10^6 points to one thread, and the 120 MB one of 10^7 points
  // to eight (8 threads: 0.018-0.021 s a read against 0.024-0.043 s). A part's own open
  // stream costs microseconds.
  static constexpr std::size_t kPartBytes = std::size_t{1} << 20;
  // False when the file cannot be opened or read. A regular file is read in parts of
  // `partBytes`, each by its own open stream.
  bool Read(const std::string& name, std::size_t partBytes = kPartBytes);
  std::string_view text() const { return std::string_view(bytes_.get(), size_); }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
};

// Bytes [offset, offset + length) of the regular file `name` of `size` bytes into `target`, in
// parts of `partBytes` read on every core, each by its own open stream; false when any part
// cannot be read or the file no longer ends at `size`.
bool ReadFileParts(const std::string& name, std::size_t size, std::size_t offset,
                   std::size_t length, char* target, std::size_t partBytes = WholeFile::kPartBytes);

// Replaces the file's content with `text` all at once (see StagedFiles) or ends the run with
// "Can NOT open file " or "Can NOT write file ".
void WriteWholeFileOrFail(const std::string& name, std::string_view text);

// The text without the UTF-8 byte order mark that some editors put at its start.
inline std::string_view WithoutByteOrderMark(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(3);
  return text;
}

// Calls visit(line, lineNumber) for every line of `text` after a leading byte order mark; a
// line ends at a line feed, a carriage return and line feed, or a lone carriage return (old
// Mac files), and holds none of them. Line numbers count from 1. A final piece after the last
// line end is a line too; visit returns false to stop.
template <typename Visit>
void ForEachLine(std::string_view text, Visit&& visit) {
  text = WithoutByteOrderMark(text);
  const char* const end = text.data() + text.size();
  const char* start = text.data();
  // The next line feed is searched once for all the lines before it, so a file of lone
  // carriage returns is not scanned again for every line; a text without carriage returns,
  // the common case, is not searched for them line by line.
  const char* lineFeed = nullptr;
  const bool carriageReturns = !text.empty() && std::memchr(start, '\r', text.size()) != nullptr;
  std::size_t lineNumber = 0;
  while (start < end) {
    if (lineFeed == nullptr || lineFeed < start) {
      lineFeed = static_cast<const char*>(std::memchr(start, '\n', end - start));
      if (lineFeed == nullptr) lineFeed = end;
    }
    const char* lineEnd = lineFeed;
    const void* cr = carriageReturns ? std::memchr(start, '\r', lineFeed - start) : nullptr;
    if (cr != nullptr) lineEnd = static_cast<const char*>(cr);
    ++lineNumber;
    if (!visit(std::string_view(start, lineEnd - start), lineNumber)) return;
    if (lineEnd == end) return;
    const bool crLf = *lineEnd == '\r' && lineEnd + 1 == lineFeed && lineFeed != end;
    start = lineEnd + (crLf ? 2 : 1);
  }
}

// True when the line takes part in a line-oriented reader: not empty and starting with a
// decimal digit, or with a minus sign when `minusAllowed`.
inline bool IsDataLine(std::string_view line, bool minusAllowed) {
  if (line.empty()) return false;
  char first = line.front();
  return (first >= '0' && first <= '9') || (minusAllowed && first == '-');
}

// A piece of a text cut after a line feed, which always ends a line, for the readers that
// parse pieces on every core.
struct TextPiece {
  std::string_view text;
  std::size_t firstLine = 0;        // the number of its first line in the whole file
  std::size_t dataLinesBefore = 0;  // the data lines of the pieces before it
  std::size_t lines = 0;
  std::size_t dataLines = 0;
};

// Cuts `text`, which follows `linesBefore` lines of its file, into pieces of about
// `pieceBytes`, and counts and numbers their lines and data lines (IsDataLine) on every core.
// No piece starts with a byte order mark, which only the file's start may drop.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
std::vector<TextPiece> CutIntoPieces(std::string_view text, std::size_t linesBefore,
                                     bool minusAllowed, std::size_t pieceBytes = kPieceBytes);

// Calls visit(line, lineNumber, dataLine) for every data line of the piece: its number in the
// file and its index among the data lines of all the pieces, from 0.
template <typename Visit>
void ForEachDataLine(const TextPiece& piece, bool minusAllowed, Visit&& visit) {
  std::size_t dataLine = piece.dataLinesBefore;
  ForEachLine(piece.text, [&](std::string_view line, std::size_t lineNumber) {
    if (IsDataLine(line, minusAllowed)) visit(line, piece.firstLine + lineNumber - 1, dataLine++);
    return true;
  });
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
  // True at the end or before white space: where a token ends.
  bool AtTokenEnd() const;
  // True when the next token begins with a number in the form ReadFloat takes whose value
  // is beyond the range of a float, such as 1e39; the cursor does not move.
  bool FloatOverflowsAhead() const;
  // Skips white space and consumes the next run of other characters; empty at the end.
  std::string_view NextToken();
};

// A plain decimal without a sign: at most nine digits on either side of one point, at most
// 2^24 as the whole number m of its digits, f of them after the point. Consumes it and gives
// the float nearest m / 10^f, as Scanner::ReadFloat reads it. False, the cursor unmoved, for
// any other text, such as a number followed by a digit or an exponent, which ReadFloat reads
// the long way.
bool ReadShortDecimal(const char*& cursor, const char* end, float& value);

// How a whole token reads as a number of one kind.
enum class NumberRead { kExact, kOutOfRange, kNotANumber };
// An optional sign and decimal digits, within the range of int.
NumberRead ReadExactInt(std::string_view token, int& value);
// A number in the form ReadFloat takes, making up the whole token, within float range.
NumberRead ReadExactFloat(std::string_view token, float& value);

// Default stream formatting: general format, six significant digits.
void AppendFloat(std::string& out, float value);

}  // namespace TextIO

#endif
