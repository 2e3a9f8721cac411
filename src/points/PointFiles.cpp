#include <algorithm>
#include <exception>
#include <iostream>
#include <string>

#include "LargeTables.h"
#include "Parallel.h"
#include "io/Failure.h"
#include "io/Progress.h"
#include "io/TextIO.h"
#include "points/NpyFiles.h"
#include "points/PointCloud.h"

// A refused dimension line's message: the value as written, where it stands, and which line
// the format takes as the dimension line. A line of several numbers or of a fraction is most
// likely a point of a file of bare coordinates, the usual cause.
[[noreturn]] static void FailDimension(std::string_view shown, std::string_view line,
                                       std::size_t numberEnd, std::size_t lineNumber,
                                       const char* fileName) {
  std::string message = "Invalid dimension " + std::string(shown) + " at line " +
                        std::to_string(lineNumber) + " of " + fileName +
                        ": the first line that begins with a digit or a minus sign must be the "
                        "dimension line, a whole number from 1 to 4294967295";
  TextIO::Scanner scanner(line);
  float number = 0;
  const char after = numberEnd < line.size() ? line[numberEnd] : ' ';
  const bool fraction = after == '.' || after == 'e' || after == 'E';
  if (fraction || (scanner.ReadFloat(number) && scanner.ReadFloat(number))) {
    message += "; this file looks like a file of coordinates without one";
  }
  Fail(message);
}

// The dimension line: an unsigned decimal number at the start of the line. A leading minus
// sign or a value beyond 32 bits is refused with the text as written; text that is not a
// number counts as 0.
static PointDimension ParseDimensionLine(std::string_view line, std::size_t lineNumber,
                                         const char* fileName) {
  std::size_t end = line.front() == '-' ? 1 : 0;
  while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
  std::string_view token = line.substr(0, end);
  const bool negative = line.front() == '-';
  if (token == "-") FailDimension("0", line, end, lineNumber, fileName);
  unsigned long long value = 0;
  bool tooLarge = false;
  for (char c : token.substr(negative ? 1 : 0)) {
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 0xFFFFFFFFull) {
      tooLarge = true;
      break;
    }
  }
  if (negative || tooLarge) FailDimension(token, line, end, lineNumber, fileName);
  if (value == 0) FailDimension("0", line, end, lineNumber, fileName);
  return static_cast<PointDimension>(value);
}

// Reads the first `dimension` numbers of a point line straight into `slot` or, without one,
// into `scratch`; ends the run when the line holds fewer readable numbers. Those take at least
// 2 dimension - 1 characters, so a line too short for them is refused before `scratch` grows,
// which bounds every allocation by the file's size.
static void ParsePointLine(std::string_view line, PointDimension dimension, Coordinate* slot,
                           std::vector<Coordinate>& scratch, std::size_t lineNumber,
                           const char* fileName) {
  TextIO::Scanner scanner(line);
  if (line.size() + 1 >= 2 * static_cast<std::size_t>(dimension)) {
    if (slot == nullptr) {
      scratch.resize(dimension);
      slot = scratch.data();
    }
    PointDimension k = 0;
    while (k < dimension && scanner.ReadFloat(slot[k])) ++k;
    if (k == dimension) return;
  }
  std::string problem = "fewer than " + std::to_string(dimension) + " numbers";
  if (scanner.FloatOverflowsAhead()) {
    problem = std::string(scanner.NextToken()) + " is beyond the range of a float";
  }
  Fail("Invalid point at line " + std::to_string(lineNumber) + " of " + fileName + ": " + problem);
}

// The first prefix of a text file searched for its dimension line.
constexpr std::size_t kDimensionSearchBytes = std::size_t{1} << 16;

// The text up to the line feed at or after `bytes`, the whole text when there is none: its
// lines are the first lines of the whole text, with the same numbers.
static std::string_view WholeLinesFromStart(std::string_view text, std::size_t bytes) {
  const std::size_t lineFeed = text.find('\n', std::min(bytes, text.size()));
  return lineFeed == std::string_view::npos ? text : text.substr(0, lineFeed + 1);
}

namespace {

// The first piece starts with the dimension line, data line 0; data line k > 0 is point k - 1,
// whose coordinates go to cloud + (k - 1) dimension when there is room for them. Returns the
// piece's first refusal.
std::exception_ptr ParsePiece(const TextIO::TextPiece& piece, PointDimension dimension,
                              const char* fileName, Coordinate* cloud) {
  std::vector<Coordinate> scratch;
  try {
    TextIO::ForEachDataLine(
        piece, true, [&](std::string_view line, std::size_t lineNumber, std::size_t dataLine) {
          if (dataLine == 0) return;
          Coordinate* slot = cloud != nullptr ? cloud + (dataLine - 1) * dimension : nullptr;
          ParsePointLine(line, dimension, slot, scratch, lineNumber, fileName);
        });
  } catch (const RunError&) {
    return std::current_exception();
  }
  return nullptr;
}

}  // namespace

void PointCloud::ReadPointsFromFile(const char* fileName) {
  std::cout << "Reading < " << fileName << " > " << std::endl;
  ReadPointsQuietly(fileName);
  std::cout << "---- Done ---- V[" << Size() << "]" << std::endl << std::endl;
}

// The dimension line is found in order; the point lines after it are counted and parsed in
// pieces on every core and joined in input order. The first bad line of the file is the one
// reported, whichever thread met it.
void PointCloud::ReadPointsQuietly(const char* fileName) {
  Clear();
  if (NpyFiles::ReadFloatPointsDirectly(fileName, *this)) return;
  TextIO::WholeFile file;
  if (!file.Read(fileName)) FailFile(std::string("Can NOT open file ") + fileName);
  const std::string_view text = file.text();
  Progress::Stage reading("reading", text.size());
  if (NpyFiles::HasMagic(text)) {
    // The reader appends a line feed, which is not part of the array's data.
    NpyFiles::ReadPoints(text.substr(0, text.size() - 1), fileName, *this);
    return;
  }
  std::size_t linesBefore = 0, pointsStart = text.size();
  bool haveDimension = false;
  // The lines are read from a prefix of whole lines that doubles until it holds the dimension
  // line: a line reader scans its whole text for carriage returns first, which on one thread
  // took 0.8 ms of a 28 MB file before its first line.
  for (std::size_t bytes = kDimensionSearchBytes; !haveDimension; bytes *= 2) {
    const std::string_view lines = WholeLinesFromStart(text, bytes);
    TextIO::ForEachLine(lines, [&](std::string_view line, std::size_t lineNumber) {
      if (!TextIO::IsDataLine(line, true)) return true;
      dimension_ = ParseDimensionLine(line, lineNumber, fileName);
      haveDimension = true;
      linesBefore = lineNumber - 1;
      pointsStart = static_cast<std::size_t>(line.data() - text.data());
      return false;
    });
    if (lines.size() == text.size()) break;
  }
  if (!haveDimension) return;
  const std::vector<TextIO::TextPiece> pieces =
      TextIO::CutIntoPieces(text.substr(pointsStart), linesBefore, true);
  const std::size_t count = pieces.back().dataLinesBefore + pieces.back().dataLines - 1;
  // The cloud's array when every point line can be long enough to hold its numbers, so that it
  // too is bounded by the file's size; otherwise some point line is refused, and the lines
  // long enough are parsed into a scratch point.
  const bool linesCanHoldPoints = count <= text.size() / (2 * std::size_t{dimension_} - 1);
  if (linesCanHoldPoints) *this = PointCloud(dimension_, count);
  Coordinate* coordinates = linesCanHoldPoints && count > 0 ? MutablePoint(0) : nullptr;
  std::vector<std::exception_ptr> failures(pieces.size());
  parallel::ForEachPiece(static_cast<std::ptrdiff_t>(pieces.size()), [&](std::ptrdiff_t k) {
    failures[k] = ParsePiece(pieces[k], dimension_, fileName, coordinates);
    Progress::Advance(pieces[k].text.size());
  });
  for (const std::exception_ptr& failure : failures) {
    if (failure) {
      Clear();
      std::rethrow_exception(failure);
    }
  }
  FindCorners();
}

// Pieces of the points are formatted on every core and joined in order.
void PointCloud::WriteBackToFile(const char* fileName) const {
  std::cout << "wrting... " << fileName << std::endl;
  Progress::Stage stage("writing", Size());
  constexpr std::size_t kPiecePoints = 16384;
  std::vector<std::string> pieces((Size() + kPiecePoints - 1) / kPiecePoints);
  parallel::ForEachPiece(static_cast<std::ptrdiff_t>(pieces.size()), [&](std::ptrdiff_t k) {
    const std::size_t end = std::min(Size(), (k + 1) * kPiecePoints);
    for (std::size_t i = k * kPiecePoints; i < end; ++i) {
      for (PointDimension j = 0; j < dimension_; ++j) {
        TextIO::AppendFloat(pieces[k], Point(i)[j]);
        pieces[k].push_back(' ');
      }
      pieces[k].push_back('\n');
    }
    Progress::Advance(end - k * kPiecePoints);
  });
  std::string text = std::to_string(dimension_) + "\n";
  for (std::string& piece : pieces) {
    text += piece;
    std::string().swap(piece);
  }
  TextIO::WriteWholeFileOrFail(fileName, text);
  std::cout << "Done... " << Size() << std::endl;
}

void PointCloud::WriteColourMappingBackToFile(const char* fileName, int colourCount,
                                              const std::vector<LandmarkOrdinal>& colours) const {
  std::cout << "wrting... " << std::endl;
  std::string text = std::to_string(colourCount) + "\n";
  for (int colour : colours) text += std::to_string(colour) + " ";
  text.push_back('\n');
  TextIO::WriteWholeFileOrFail(fileName, text);
  std::cout << "Done... " << colourCount << std::endl;
}
