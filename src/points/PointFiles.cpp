#include <iostream>
#include <string>

#include "io/Failure.h"
#include "io/Progress.h"
#include "io/TextIO.h"
#include "points/PointSet.h"

// The dimension line: an unsigned decimal number at the start of the line. A leading minus
// sign or a value beyond 32 bits is refused with the text as written; text that is not a
// number counts as 0.
static unsigned int ParseDimensionLine(std::string_view line) {
  std::size_t end = line.front() == '-' ? 1 : 0;
  while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
  std::string_view token = line.substr(0, end);
  if (token == "-") Fail("Invalid dimension 0");
  unsigned long long value = 0;
  bool tooLarge = false;
  for (char c : token.substr(line.front() == '-' ? 1 : 0)) {
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 0xFFFFFFFFull) {
      tooLarge = true;
      break;
    }
  }
  if (line.front() == '-' || tooLarge) Fail("Invalid dimension " + std::string(token));
  if (value == 0) Fail("Invalid dimension 0");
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

void PointSet::ReadPointsFromFile(const char* fileName) {
  std::cout << "Reading < " << fileName << " > " << std::endl;
  ReadPointsQuietly(fileName);
  std::cout << "---- Done ---- V[" << points.size() << "]" << std::endl << std::endl;
}

void PointSet::ReadPointsQuietly(const char* fileName) {
  points.clear();
  std::string text;
  if (!TextIO::ReadWholeFile(fileName, text))
    FailFile(std::string("Can NOT open file ") + fileName);
  // One entry per data line is an upper bound on the points and spares the list's regrowth;
  // blank and comment lines take no room. Counted before the stage, whose bar follows the
  // one pass that reads the points.
  points.reserve(TextIO::CountDataLines(text, true));
  Progress::Stage reading("reading", text.size());
  bool haveDimension = false;
  LongVector lower, upper;
  TextIO::ForEachLine(text, [&](std::string_view line, std::size_t lineNumber) {
    if (!TextIO::IsDataLine(line, true)) return true;
    if (!haveDimension) {
      dimension = ParseDimensionLine(line);
      haveDimension = true;
      return true;
    }
    ParsePointLine(line, dimension, points, lineNumber, fileName);
    if (points.size() == 1) {
      lower = points.back();
      upper = points.back();
    } else {
      ExtendCorners(points.back(), lower, upper);
    }
    return true;
  });
  minCorner = std::move(lower);
  maxCorner = std::move(upper);
}

void PointSet::WriteBackToFile(const char* fileName) const {
  std::cout << "wrting... " << fileName << std::endl;
  Progress::Stage stage("writing", points.size());
  std::string text = std::to_string(dimension) + "\n";
  for (const LongVector& point : points) {
    Progress::Advance(1);
    for (int j = 0; j < point.dimension; ++j) {
      TextIO::AppendFloat(text, point[j]);
      text.push_back(' ');
    }
    text.push_back('\n');
  }
  TextIO::WriteWholeFileOrFail(fileName, text);
  std::cout << "Done... " << points.size() << std::endl;
}

void PointSet::WriteColorMappingBackToFile(const char* fileName, int colorCount,
                                           const std::vector<LandmarkOrdinal>& colours) const {
  std::cout << "wrting... " << std::endl;
  std::string text = std::to_string(colorCount) + "\n";
  for (int colour : colours) text += std::to_string(colour) + " ";
  text.push_back('\n');
  TextIO::WriteWholeFileOrFail(fileName, text);
  std::cout << "Done... " << colorCount << std::endl;
}
