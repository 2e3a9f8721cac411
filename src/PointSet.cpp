/*
 * Loads a point cloud from text, keeps it as an owned vector of points with a separate count,
 * dimension and two bounding corners, and writes it back or derives smaller sets from it. Reading
 * takes the dimension from the first data line and then one point from each later data line,
 * growing the corners as it goes. The count is stored beside the vector, so code that replaces the
 * points must set both. Derived sets take over the corners of their source instead of measuring
 * their own points.
 */
#include "PointSet.h"

#include <iostream>
#include <set>
#include <string>

#include "Failure.h"
#include "TextIO.h"

// Copies the points themselves, so the two sets share no storage. A source without a vector gives
// an empty one, so a copy can be dereferenced either way.
PointSet::PointSet(const PointSet& o)
    : minCorner(o.minCorner),
      maxCorner(o.maxCorner),
      count(o.count),
      dimension(o.dimension),
      points(o.points ? std::make_unique<std::vector<LongVector>>(*o.points)
                      : std::make_unique<std::vector<LongVector>>()) {}

// The dimension line: an unsigned decimal number at the start of the line. A leading minus
// sign or a value beyond 32 bits is refused with the text as written; text that is not a
// number counts as 0.
static unsigned int ParseDimensionLine(std::string_view line) {
  // front() needs a non-empty line. Scanning stops at the first non-digit, so "3 5" gives the
  // token "3" and "abc" an empty token, which ends as dimension 0.
  std::size_t end = line.front() == '-' ? 1 : 0;
  while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
  std::string_view token = line.substr(0, end);
  if (token == "-") Fail("Invalid dimension 0");
  unsigned long long value = 0;
  bool tooLarge = false;
  for (char c : token.substr(line.front() == '-' ? 1 : 0)) {
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Testing after each digit keeps the value within 32 bits before the next multiplication, so
    // the 64-bit arithmetic can't wrap however long the digit string is. 4294967295 passes;
    // 4294967296 is caught at its last digit.
    if (value > 0xFFFFFFFFull) {
      tooLarge = true;
      break;
    }
  }
  if (line.front() == '-' || tooLarge) Fail("Invalid dimension " + std::string(token));
  if (value == 0) Fail("Invalid dimension 0");
  return static_cast<unsigned int>(value);
}

// Reads the first `dimension` numbers of a point line into `buffer`; false when the line
// holds fewer readable numbers.
static bool ParsePointLine(std::string_view line, unsigned int dimension,
                           std::vector<float>& buffer) {
  TextIO::Scanner scanner(line);
  // The caller passes the same buffer for each line; clearing it drops the previous point. Numbers
  // beyond the first `dimension` on a line are not read.
  buffer.clear();
  float value;
  for (unsigned int k = 0; k < dimension; ++k) {
    if (!scanner.ReadFloat(value)) return false;
    buffer.push_back(value);
  }
  return true;
}

// Widens the box just enough to hold `point`. Both corners must already have at least as many
// coordinates as the point, which holds when they start as copies of a point of the same
// dimension.
static void ExtendCorners(const LongVector& point, LongVector& minCorner, LongVector& maxCorner) {
  for (int j = 0; j < point.dimension; ++j) {
    if (point[j] > maxCorner[j]) maxCorner[j] = point[j];
    if (minCorner[j] > point[j]) minCorner[j] = point[j];
  }
}

void PointSet::ReadPointsFromFile(const char* fileName) {
  std::cout << "Reading < " << fileName << " > " << std::endl;
  points = std::make_unique<std::vector<LongVector>>();
  std::string text;
  if (!TextIO::ReadWholeFile(fileName, text)) Fail(std::string("Can NOT open file ") + fileName);

  bool haveDimension = false;
  std::vector<float> buffer;
  LongVector lower, upper;
  TextIO::ForEachLine(text, [&](std::string_view line, std::size_t lineNumber) {
    if (!TextIO::IsDataLine(line, true)) return true;
    if (!haveDimension) {
      dimension = ParseDimensionLine(line);
      haveDimension = true;
      return true;
    }
    if (!ParsePointLine(line, dimension, buffer)) {
      Fail("Invalid point at line " + std::to_string(lineNumber) + " of " + fileName + ": fewer than " +
           std::to_string(dimension) + " numbers");
    }
    points->emplace_back(buffer.data(), static_cast<int>(dimension));
    // The first point seeds both corners, so no artificial extreme values are needed. Points (1,
    // 5) and (3, 2) end with lower (1, 2) and upper (3, 5).
    if (points->size() == 1) {
      lower = points->back();
      upper = points->back();
    } else {
      ExtendCorners(points->back(), lower, upper);
    }
    return true;
  });
  // A file without points leaves default-constructed corners and a count of 0.
  minCorner = std::move(lower);
  maxCorner = std::move(upper);
  count = static_cast<unsigned int>(points->size());
  std::cout << "---- Done ---- V[" << count << "]" << std::endl << std::endl;
}

// Writes the layout that ReadPointsFromFile takes: the dimension line, then one point a line. A
// set without a vector yields the dimension line alone.
void PointSet::WriteBackToFile(const char* fileName) {
  std::cout << "wrting... " << fileName << std::endl;
  std::string text = std::to_string(dimension) + "\n";
  if (points) {
    for (const LongVector& point : *points) {
      for (int j = 0; j < point.dimension; ++j) {
        TextIO::AppendFloat(text, point[j]);
        text.push_back(' ');
      }
      text.push_back('\n');
    }
  }
  TextIO::WriteWholeFileOrFail(fileName, text);
  std::cout << "Done... " << count << std::endl;
}

// The first line is `colorCount` as passed, not the length of `colours`; the colours follow on one
// line.
void PointSet::WriteColorMappingBackToFile(const char* fileName, int colorCount,
                                           std::vector<int>& colours) {
  std::cout << "wrting... " << std::endl;
  std::string text = std::to_string(colorCount) + "\n";
  for (int colour : colours) text += std::to_string(colour) + " ";
  text.push_back('\n');
  TextIO::WriteWholeFileOrFail(fileName, text);
  std::cout << "Done... " << colorCount << std::endl;
}

// Keys are indices into this set and values are positions in the target: {2: 1, 7: 0} puts point 7
// first and point 2 second.
void PointSet::CreateSubset(PointSet& target, std::map<int, int>& landmarks) {
  target.maxCorner = maxCorner;
  target.minCorner = minCorner;
  target.dimension = dimension;
  target.count = static_cast<unsigned int>(landmarks.size());
  // Sized up front because the map is walked by source index, so target positions arrive in any
  // order. An entry out of range is skipped and its slot keeps a default-constructed point, with
  // the count unchanged.
  target.points = std::make_unique<std::vector<LongVector>>(target.count);
  for (const auto& [index, ordinal] : landmarks) {
    bool valid = ordinal >= 0 && static_cast<unsigned>(ordinal) < target.count && index >= 0 &&
                 points && static_cast<std::size_t>(index) < points->size();
    if (valid) (*target.points)[ordinal] = (*points)[index];
  }
}

// The map runs the other way from CreateSubset: keys are new positions, values are indices into
// this set. Missing or out-of-range entries are dropped and later points close the gap: with ten
// points, {0: 4, 1: 99, 2: 6} gives points 4 and 6.
void PointSet::ResampleByLandmarks(std::map<int, int> ordinals, PointSet& target) {
  target.maxCorner = maxCorner;
  target.minCorner = minCorner;
  target.dimension = dimension;
  target.count = static_cast<unsigned int>(ordinals.size());
  target.points = std::make_unique<std::vector<LongVector>>();
  for (int i = 0; static_cast<std::size_t>(i) < ordinals.size(); ++i) {
    auto entry = ordinals.find(i);
    if (entry == ordinals.end() || !points || entry->second < 0 ||
        static_cast<std::size_t>(entry->second) >= points->size()) {
      continue;
    }
    target.points->push_back((*points)[entry->second]);
  }
  // Replaces the provisional count, which included the entries skipped above.
  target.count = static_cast<unsigned int>(target.points->size());
}

void PointSet::ClearDuplicatedCopy(const char* fileName) {
  std::set<LongVector, LongVectorLessThan> distinct;
  if (points) {
    for (unsigned int i = 0; i < count && i < points->size(); ++i) distinct.insert((*points)[i]);
  }
  // Fewer distinct points than the count means some repeat. The points then take the set's sorted
  // order; without repeats they keep their original order. The corners need no update, since
  // dropping a repeat leaves the extent unchanged.
  if (distinct.size() < count) {
    std::cout << "DUPLICATED COPIES FOUND" << std::endl;
    points = std::make_unique<std::vector<LongVector>>(distinct.begin(), distinct.end());
    count = static_cast<unsigned int>(points->size());
  } else {
    std::cout << "THERE IS NO COPIES" << std::endl;
  }
  WriteBackToFile(fileName);
}
