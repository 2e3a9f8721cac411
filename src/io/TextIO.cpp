/*
 * Loads whole files into memory, cuts their text into pieces of whole lines, reads numbers from it
 * and writes results back through StagedFiles. WholeFile::Read fills its buffer in parallel
 * through ReadFileParts and falls back to ReadWholeFile's single pass; both ways end the text with
 * an added line break. CutIntoPieces then counts lines per piece, so that pieces can be worked on
 * apart and still know their line numbers. The Scanner tries a quick conversion first and a
 * slower, stream-like one after it; a failed read leaves the cursor before the number, which the
 * ReadExact functions rely on to tell overflow from bad text.
 */
#include "io/TextIO.h"

#include <sys/stat.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "LargeTables.h"
#include "Parallel.h"
#include "io/FileNames.h"
#include "io/StagedFiles.h"

namespace TextIO {

// In text mode the Windows runtime would write each '\n' as "\r\n"; elsewhere there is nothing to
// switch.
void UseBinaryConsole() {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
}

bool ReadWholeFile(const std::string& name, std::string& text) {
  FILE* file = FileNames::OpenFile(name, "rb");
  if (file == nullptr) return false;
  struct stat info;
  // POSIX lets a folder be opened for reading, so it is refused here rather than at the first
  // read.
  if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
    std::fclose(file);
    return false;
  }
  // Read straight into the string; the loop also serves files whose size stat cannot tell.
  std::size_t size = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
  // With one byte more than stat's size, a file of just that size never fills the buffer, so it is
  // read without growing it.
  text.assign(size + 1, '\0');
  std::size_t filled = 0, got;
  while ((got = std::fread(&text[filled], 1, text.size() - filled, file)) > 0) {
    filled += got;
    // Growing as soon as the buffer is full keeps the next request above zero bytes; a request for
    // none would return 0 and pass for the end of the file. From an unknown size the buffer goes
    // 1, 2, 4 and so on.
    if (filled == text.size()) text.resize(text.size() * 2);
  }
  text.resize(filled);
  // fread returns 0 at the end and on an error alike; only ferror tells them apart, and it must be
  // asked before the file is closed.
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return false;
  // Added even when the file already ends with one, so the last line is always terminated.
  text.push_back('\n');
  return true;
}

namespace {

bool SeekTo(FILE* file, std::size_t offset) {
#ifdef _WIN32
  // A long has 32 bits on Windows, so plain fseek could not reach past 2 GiB.
  return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

// Reads bytes [offset, offset + length) of the file into `target`; false when any is missing.
bool ReadPart(const std::string& name, std::size_t offset, std::size_t length, char* target) {
  // Each part opens the file for itself: threads sharing one FILE would move each other's
  // position.
  FILE* file = FileNames::OpenFile(name, "rb");
  if (file == nullptr) return false;
  const bool read = SeekTo(file, offset) && std::fread(target, 1, length, file) == length;
  std::fclose(file);
  return read;
}

// The file still ends where stat said it did when its parts were read.
bool EndsAt(FILE* file, std::size_t size) {
  // Seeking past the end succeeds, so this notices only a file that grew; one that shrank shows up
  // as a short read of a part that reached its end.
  return SeekTo(file, size) && std::fgetc(file) == EOF && std::ferror(file) == 0;
}

}  // namespace

bool ReadFileParts(const std::string& name, std::size_t size, std::size_t offset,
                   std::size_t length, char* target, std::size_t partBytes) {
  FILE* file = FileNames::OpenFile(name, "rb");
  if (file == nullptr) return false;
  std::atomic<bool> partsRead{true};
  // Rounds up: 10 bytes in parts of 4 give (10 - 1) / 4 + 1 = 3 parts, of 4, 4 and 2 bytes. A
  // length of 0 is set apart because length - 1 would wrap around. partBytes must not be 0.
  const std::ptrdiff_t parts =
      length == 0 ? 0 : static_cast<std::ptrdiff_t>((length - 1) / partBytes + 1);
  parallel::ForEachPiece(parts, [&](std::ptrdiff_t k) {
    const std::size_t start = static_cast<std::size_t>(k) * partBytes;
    const std::size_t partLength = std::min(partBytes, length - start);
    // The parts fill separate ranges of target, so only the flag is shared; it goes from true to
    // false and never back.
    if (!ReadPart(name, offset + start, partLength, target + start)) partsRead = false;
  });
  const bool complete = partsRead && EndsAt(file, size);
  std::fclose(file);
  return complete;
}

bool WholeFile::Read(const std::string& name, std::size_t partBytes) {
  FILE* file = FileNames::OpenFile(name, "rb");
  if (file == nullptr) return false;
  struct stat info;
  const bool statted = fstat(fileno(file), &info) == 0;
  if (!statted || S_ISDIR(info.st_mode)) {
    std::fclose(file);
    return false;
  }
  // Only a regular file's size is relied on; 0 sends anything else to the single pass below.
  const std::size_t size = S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) : 0;
  std::fclose(file);
  bool complete = size > 0;
  if (complete) {
    bytes_.reset(new char[size + 1]);
    large_tables::Prepare(bytes_.get(), size + 1);
    complete = ReadFileParts(name, size, 0, size, bytes_.get(), partBytes);
  }
  if (complete) {
    // Matches the line break ReadWholeFile adds, so size_ is one more than the file's own size
    // whichever way was taken.
    bytes_[size] = '\n';
    size_ = size + 1;
    return true;
  }
  // Pipes, empty files and files that changed while they were read: read them in one pass.
  std::string text;
  if (!ReadWholeFile(name, text)) return false;
  bytes_.reset(new char[text.size()]);
  std::memcpy(bytes_.get(), text.data(), text.size());
  size_ = text.size();
  return true;
}

std::vector<TextPiece> CutIntoPieces(std::string_view text, std::size_t linesBefore,
                                     bool minusAllowed, std::size_t pieceBytes) {
  std::vector<TextPiece> pieces;
  while (!text.empty()) {
    // pieceBytes is a least size, not a limit: the cut falls after the first line break at or
    // beyond it. With 4, "ab\ncd\nef\n" gives "ab\ncd\n" and "ef\n".
    std::size_t end = std::min(text.size(), pieceBytes);
    while (end < text.size()) {
      end = text.find('\n', end);
      end = end == std::string_view::npos ? text.size() : end + 1;
      // A cut is refused where the rest would start with a byte order mark, since
      // WithoutByteOrderMark would strip bytes that belong to the middle of the text; the search
      // goes on to the next line end.
      if (WithoutByteOrderMark(text.substr(end)).size() == text.size() - end) break;
    }
    pieces.push_back(TextPiece{text.substr(0, end), 0, 0, 0, 0});
    text.remove_prefix(end);
  }
  parallel::ForEachPiece(static_cast<std::ptrdiff_t>(pieces.size()), [&](std::ptrdiff_t k) {
    ForEachLine(pieces[k].text, [&](std::string_view line, std::size_t) {
      ++pieces[k].lines;
      if (IsDataLine(line, minusAllowed)) ++pieces[k].dataLines;
      return true;
    });
  });
  // The running totals need every earlier piece's count, so they are summed serially after the
  // parallel loop. With linesBefore 2 and pieces of 3 and 4 lines, firstLine becomes 3 and 6.
  std::size_t dataLines = 0;
  for (TextPiece& piece : pieces) {
    piece.firstLine = linesBefore + 1;
    piece.dataLinesBefore = dataLines;
    linesBefore += piece.lines;
    dataLines += piece.dataLines;
  }
  return pieces;
}

void WriteWholeFileOrFail(const std::string& name, std::string_view text) {
  StagedFiles file;
  file.Stage(name, text);
  file.Commit();
}

static bool IsSpace(char c) {
  // The range from '\t' to '\r' also holds line feed, vertical tab and form feed, so skipping
  // space crosses line ends.
  return c == ' ' || (c >= '\t' && c <= '\r');
}
static bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

static void SkipSpace(Scanner& s) {
  while (s.cursor != s.end && IsSpace(*s.cursor)) ++s.cursor;
}

// Length of the longest prefix that the stream's float extraction would collect: sign,
// digits with at most one decimal point, then an exponent once a digit has been seen.
static std::size_t CollectFloatToken(const char* p, const char* end, bool& complete) {
  // The length covers an unfinished number too, and complete tells the difference: "1e+x" gives 3
  // and false, "1.5.2" gives 3 and true.
  const char* q = p;
  if (q != end && (*q == '+' || *q == '-')) ++q;
  bool digits = false, point = false;
  for (; q != end; ++q) {
    if (IsDigit(*q)) {
      digits = true;
    } else if (*q == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  complete = digits;
  if (digits && q != end && (*q == 'e' || *q == 'E')) {
    ++q;
    if (q != end && (*q == '+' || *q == '-')) ++q;
    bool exponentDigits = false;
    while (q != end && IsDigit(*q)) {
      ++q;
      exponentDigits = true;
    }
    complete = exponentDigits;
  }
  return static_cast<std::size_t>(q - p);
}

static bool ConvertFloat(const char* p, std::size_t length, float& value) {
  // Needs a complete token, so p[0] exists. std::from_chars takes no '+', hence the sign is taken
  // off first and applied afterwards.
  bool negative = *p == '-';
  const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
  const char* last = p + length;
  float magnitude = 0.0f;
  auto result = std::from_chars(digits, last, magnitude, std::chars_format::general);
  if (result.ec == std::errc() && result.ptr == last) {
    value = negative ? -magnitude : magnitude;
    return true;
  }
  // Out of range: keep the C library's value, which the stream keeps for an underflow and
  // refuses for an overflow.
  std::string token(p, length);
  // strtof needs a terminated string, which a slice of the text is not. "1e50" becomes infinite
  // and is refused; "1e-50" becomes 0 and is kept.
  float converted = std::strtof(token.c_str(), nullptr);
  if (std::isinf(converted)) return false;
  value = converted;
  return true;
}

// m and 10^f are exact floats, so one IEEE division rounds m / 10^f correctly, as
// std::from_chars does (Clinger's fast path). Where float arithmetic runs wider than float,
// its double rounding would break that, and every number takes the long way.
bool ReadShortDecimal(const char*& cursor, const char* end, float& value) {
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD == 0
  static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f};
  // At most nine digits on each side of the point: their integer fits 64 bits, whatever it is.
  constexpr std::ptrdiff_t kMostDigits = 9;
  const char* p = cursor;
  std::uint64_t m = 0;
  // Compared as a distance, so that no pointer past end is ever formed.
  const char* wholeEnd = end - p > kMostDigits ? p + kMostDigits : end;
  for (; p != wholeEnd && IsDigit(*p); ++p) m = m * 10 + static_cast<unsigned>(*p - '0');
  std::ptrdiff_t digits = p - cursor, fraction = 0;
  if (p != end && *p == '.') {
    const char* first = ++p;
    const char* fractionEnd = end - p > kMostDigits ? p + kMostDigits : end;
    for (; p != fractionEnd && IsDigit(*p); ++p) m = m * 10 + static_cast<unsigned>(*p - '0');
    fraction = p - first;
    digits += fraction;
  }
  // Every integer up to 2^24 is an exact float. "3.25" gives m = 325 and fraction = 2, hence 325 /
  // 100; "16777217" is one too large and is left to the caller.
  const bool exact = m <= (std::uint64_t{1} << 24);
  // A digit still standing here means that a nine-digit limit cut the number short. Cursor and
  // value are untouched on this way out.
  if (digits == 0 || !exact || (p != end && (IsDigit(*p) || *p == 'e' || *p == 'E'))) {
    return false;
  }
  value = static_cast<float>(m) / kPowers[fraction];
  cursor = p;
  return true;
#else
  (void)cursor;
  (void)end;
  (void)value;
  return false;
#endif
}

// The common case in one conversion: a plain number that std::from_chars takes whole and
// that is not followed by an exponent letter (which the stream would try to consume).
static bool ConvertPlainFloat(const char*& cursor, const char* end, float& value) {
  const char* p = cursor;
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  // Keeps out what std::from_chars would take but the stream would not: "inf", "nan" and a second
  // sign, as in "+-1".
  if (p == end || !(IsDigit(*p) || *p == '.')) return false;
  float magnitude = 0.0f;
  if (ReadShortDecimal(p, end, magnitude)) {
    value = negative ? -magnitude : magnitude;
    cursor = p;
    return true;
  }
  auto result = std::from_chars(p, end, magnitude, std::chars_format::general);
  if (result.ec != std::errc()) return false;
  // For "1e+x" std::from_chars would settle for 1; ReadFloat's slower way sees the unfinished
  // exponent and fails.
  if (result.ptr != end && (*result.ptr == 'e' || *result.ptr == 'E')) return false;
  value = negative ? -magnitude : magnitude;
  cursor = result.ptr;
  return true;
}

bool Scanner::ReadFloat(float& value) {
  value = 0.0f;
  SkipSpace(*this);
  if (ConvertPlainFloat(cursor, end, value)) return true;
  bool complete = false;
  std::size_t length = CollectFloatToken(cursor, end, complete);
  // Failure leaves the cursor at the number's first character, with only the space before it
  // skipped. Success does not ask for a token end: "12abc" reads 12 and stops at 'a'.
  if (!complete || !ConvertFloat(cursor, length, value)) {
    value = 0.0f;
    return false;
  }
  cursor += length;
  return true;
}

bool Scanner::ReadInt(int& value) {
  value = 0;
  SkipSpace(*this);
  const char* q = cursor;
  bool negative = false;
  if (q != end && (*q == '+' || *q == '-')) negative = *q++ == '-';
  if (q == end || !IsDigit(*q)) return false;
  long long magnitude = 0;
  // One above the largest int, because the smallest int has that magnitude: with 32 bits,
  // "-2147483648" is read and "2147483648" is refused below.
  const long long limit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
  for (; q != end && IsDigit(*q); ++q) {
    magnitude = magnitude * 10 + (*q - '0');
    // Checked after each digit, so a long run of digits cannot overflow magnitude.
    if (magnitude > limit) return false;
  }
  long long signedValue = negative ? -magnitude : magnitude;
  if (signedValue > std::numeric_limits<int>::max()) return false;
  value = static_cast<int>(signedValue);
  cursor = q;
  return true;
}

bool Scanner::FloatOverflowsAhead() const {
  // Works on a copy, so this scanner's cursor stays where it is. "1e50" gives true; "abc", which
  // is no number, gives false.
  Scanner ahead = *this;
  SkipSpace(ahead);
  bool complete = false;
  std::size_t length = CollectFloatToken(ahead.cursor, ahead.end, complete);
  if (!complete) return false;
  float value = 0.0f;
  return !ConvertFloat(ahead.cursor, length, value);
}

bool Scanner::AtTokenEnd() const {
  return cursor == end || IsSpace(*cursor);
}

std::string_view Scanner::NextToken() {
  SkipSpace(*this);
  const char* start = cursor;
  while (cursor != end && !IsSpace(*cursor)) ++cursor;
  // The view points into the scanned text and is valid only as long as that text; it is empty when
  // nothing but space is left.
  return std::string_view(start, static_cast<std::size_t>(cursor - start));
}

NumberRead ReadExactInt(std::string_view token, int& value) {
  Scanner scanner(token);
  if (scanner.ReadInt(value) && scanner.AtEnd()) return NumberRead::kExact;
  value = 0;
  std::size_t digits = !token.empty() && (token[0] == '+' || token[0] == '-') ? 1 : 0;
  // ReadInt fails on a sign and digits alone only for their size, so "99999999999" is out of range
  // while "12.5" is not a number.
  bool allDigits = token.size() > digits &&
                   token.find_first_not_of("0123456789", digits) == std::string_view::npos;
  return allDigits ? NumberRead::kOutOfRange : NumberRead::kNotANumber;
}

NumberRead ReadExactFloat(std::string_view token, float& value) {
  Scanner scanner(token);
  if (scanner.ReadFloat(value) && scanner.AtEnd()) return NumberRead::kExact;
  value = 0.0f;
  bool complete = false;
  bool wholeToken =
      CollectFloatToken(token.data(), token.data() + token.size(), complete) == token.size();
  // A complete number filling the token would have been read to its end, so getting here with one
  // means ReadFloat failed and the cursor still stands before it. "1e50" is out of range, "1e50x"
  // not a number.
  return wholeToken && complete && scanner.FloatOverflowsAhead() ? NumberRead::kOutOfRange
                                                                 : NumberRead::kNotANumber;
}

void AppendFloat(std::string& out, float value) {
  char buffer[32];
  // Six significant digits, as printf's %g gives: 1234567 is written as 1.23457e+06, so reading it
  // back may give another value. The longest result is far shorter than the buffer, so the
  // conversion cannot run out of room.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  out.append(buffer, result.ptr);
}

}  // namespace TextIO
