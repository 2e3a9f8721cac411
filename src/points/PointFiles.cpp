#include <algorithm>
#include <exception>
#include <iostream>
#include <iterator>
#include <string>

#include "Parallel.h"
#include "io/Failure.h"
#include "io/Progress.h"
#include "io/TextIO.h"
#include "points/PointSet.h"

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
static unsigned int ParseDimensionLine(std::string_view line, std::size_t lineNumber,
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
  return static_cast<unsigned int>(value);
}

// Reads the first `dimension` numbers of a point line straight into a new point at the end of
// `points`; ends the run when the line holds fewer readable numbers. Those take at least
// 2 dimension - 1 characters, so a line too short for them is refused before the point's
// array is allocated, which bounds every allocation by the file's size.
static void ParsePointLine(std::string_view line, unsigned int dimension,
                           std::vector<LongVector>& points, std::size_t lineNumber,
                           const char* fileName) {
  TextIO::Scanner scanner(line);
  if (line.size() + 1 >= 2 * static_cast<std::size_t>(dimension)) {
    LongVector& point = points.emplace_back(static_cast<int>(dimension));
    int k = 0;
    while (k < point.dimension && scanner.ReadFloat(point.values[k])) ++k;
    if (k == point.dimension) return;
  }
  std::string problem = "fewer than " + std::to_string(dimension) + " numbers";
  if (scanner.FloatOverflowsAhead()) {
    problem = std::string(scanner.NextToken()) + " is beyond the range of a float";
  }
  Fail("Invalid point at line " + std::to_string(lineNumber) + " of " + fileName + ": " + problem);
}

static void ExtendCorners(const LongVector& point, LongVector& minCorner, LongVector& maxCorner) {
  for (int j = 0; j < point.dimension; ++j) {
    if (point[j] > maxCorner[j]) maxCorner[j] = point[j];
    if (minCorner[j] > point[j]) minCorner[j] = point[j];
  }
}

namespace {

// The point lines are parsed in pieces of about this many bytes, on every core.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

// One piece of the point lines: whole lines, cut after a line feed, which always ends a line.
struct PointPiece {
  std::string_view text;
  std::size_t firstLine = 0;  // the number of its first line in the file
  std::size_t dimensionLine = 0;
  std::size_t lines = 0;
  std::vector<LongVector> points;
  std::exception_ptr failure;  // the refusal of its first bad line
};

// `text` starts with a data line. A piece never starts with a byte order mark, which only the
// file's start may drop.
std::vector<PointPiece> SplitAtLineFeeds(std::string_view text) {
  std::vector<PointPiece> pieces;
  while (!text.empty()) {
    std::size_t end = std::min(text.size(), kPieceBytes);
    while (end < text.size()) {
      end = text.find('\n', end);
      end = end == std::string_view::npos ? text.size() : end + 1;
      if (TextIO::WithoutByteOrderMark(text.substr(end)).size() == text.size() - end) break;
    }
    pieces.push_back(PointPiece{text.substr(0, end), 0, 0, 0, {}, nullptr});
    text.remove_prefix(end);
  }
  return pieces;
}

std::size_t CountLines(std::string_view text) {
  std::size_t lines = 0;
  TextIO::ForEachLine(text, [&](std::string_view, std::size_t) { return ++lines, true; });
  return lines;
}

// The first piece starts with the dimension line, which is not a point.
void ParsePiece(PointPiece& piece, unsigned int dimension, const char* fileName) {
  try {
    TextIO::ForEachLine(piece.text, [&](std::string_view line, std::size_t lineNumber) {
      if (piece.firstLine + lineNumber - 1 > piece.dimensionLine &&
          TextIO::IsDataLine(line, true)) {
        ParsePointLine(line, dimension, piece.points, piece.firstLine + lineNumber - 1, fileName);
      }
      return true;
    });
  } catch (const RunError&) {
    piece.failure = std::current_exception();
  }
}

}  // namespace

void PointSet::ReadPointsFromFile(const char* fileName) {
  std::cout << "Reading < " << fileName << " > " << std::endl;
  ReadPointsQuietly(fileName);
  std::cout << "---- Done ---- V[" << points.size() << "]" << std::endl << std::endl;
}

// The dimension line is found in order; the point lines after it are counted and parsed in
// pieces on every core and joined in input order. The first bad line of the file is the one
// reported, whichever thread met it.
void PointSet::ReadPointsQuietly(const char* fileName) {
  points.clear();
  std::string text;
  if (!TextIO::ReadWholeFile(fileName, text))
    FailFile(std::string("Can NOT open file ") + fileName);
  Progress::Stage reading("reading", text.size());
  std::size_t linesBefore = 0, pointsStart = text.size();
  bool haveDimension = false;
  TextIO::ForEachLine(text, [&](std::string_view line, std::size_t lineNumber) {
    if (!TextIO::IsDataLine(line, true)) return true;
    dimension = ParseDimensionLine(line, lineNumber, fileName);
    haveDimension = true;
    linesBefore = lineNumber - 1;
    pointsStart = static_cast<std::size_t>(line.data() - text.data());
    return false;
  });
  if (!haveDimension) return;
  std::vector<PointPiece> pieces = SplitAtLineFeeds(std::string_view(text).substr(pointsStart));
  parallel::ForEachPiece(static_cast<std::ptrdiff_t>(pieces.size()),
                         [&](std::ptrdiff_t k) { pieces[k].lines = CountLines(pieces[k].text); });
  const std::size_t dimensionLine = linesBefore + 1;
  for (PointPiece& piece : pieces) {
    piece.firstLine = linesBefore + 1;
    piece.dimensionLine = dimensionLine;
    linesBefore += piece.lines;
  }
  parallel::ForEachPiece(static_cast<std::ptrdiff_t>(pieces.size()), [&](std::ptrdiff_t k) {
    ParsePiece(pieces[k], dimension, fileName);
    Progress::Advance(pieces[k].text.size());
  });
  std::size_t count = 0;
  for (const PointPiece& piece : pieces) {
    if (piece.failure) std::rethrow_exception(piece.failure);
    count += piece.points.size();
  }
  points.reserve(count);
  for (PointPiece& piece : pieces) {
    std::move(piece.points.begin(), piece.points.end(), std::back_inserter(points));
  }
  LongVector lower, upper;
  if (!points.empty()) {
    lower = points.front();
    upper = points.front();
  }
  for (const LongVector& point : points) ExtendCorners(point, lower, upper);
  minCorner = std::move(lower);
  maxCorner = std::move(upper);
}

// Pieces of the points are formatted on every core and joined in order.
void PointSet::WriteBackToFile(const char* fileName) const {
  std::cout << "wrting... " << fileName << std::endl;
  Progress::Stage stage("writing", points.size());
  constexpr std::size_t kPiecePoints = 16384;
  std::vector<std::string> pieces((points.size() + kPiecePoints - 1) / kPiecePoints);
  parallel::ForEachPiece(static_cast<std::ptrdiff_t>(pieces.size()), [&](std::ptrdiff_t k) {
    const std::size_t end = std::min(points.size(), (k + 1) * kPiecePoints);
    for (std::size_t i = k * kPiecePoints; i < end; ++i) {
      for (int j = 0; j < points[i].dimension; ++j) {
        TextIO::AppendFloat(pieces[k], points[i][j]);
        pieces[k].push_back(' ');
      }
      pieces[k].push_back('\n');
    }
    Progress::Advance(end - k * kPiecePoints);
  });
  std::string text = std::to_string(dimension) + "\n";
  for (std::string& piece : pieces) {
    text += piece;
    std::string().swap(piece);
  }
  TextIO::WriteWholeFileOrFail(fileName, text);
  std::cout << "Done... " << points.size() << std::endl;
}

void PointSet::WriteColourMappingBackToFile(const char* fileName, int colourCount,
                                            const std::vector<LandmarkOrdinal>& colours) const {
  std::cout << "wrting... " << std::endl;
  std::string text = std::to_string(colourCount) + "\n";
  for (int colour : colours) text += std::to_string(colour) + " ";
  text.push_back('\n');
  TextIO::WriteWholeFileOrFail(fileName, text);
  std::cout << "Done... " << colourCount << std::endl;
}
