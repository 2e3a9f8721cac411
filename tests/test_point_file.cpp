/*
 * Checks how a PointCloud reads a text file of coordinates and writes points and colours back. The
 * fixture writes the input to a scratch path, lets the cloud read it while standard output is
 * captured, and returns the filled cloud, which Coordinates() turns into rows to compare. Bad
 * input goes through EXPECT_RUN_FAILS, which matches the failure message against a pattern. Two
 * tests with large inputs repeat their checks on several OpenMP thread counts, where the results
 * must stay the same.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "DeathMatchers.h"
#include "ProcessRunner.h"
#include "points/PointCloud.h"

using testing_support::ScratchDir;
using testing_support::WriteFileText;

class PointFile : public ::testing::Test {
 protected:
  std::string Write(const std::string& text) {
    std::string path = (dir.path() / "points.txt").string();
    WriteFileText(path, text);
    return path;
  }
  // Captures standard output only around the read and keeps it in `report`, so each call replaces
  // the report of the one before. Input that must fail goes through Write() and EXPECT_RUN_FAILS
  // instead.
  PointCloud Read(const std::string& text) {
    PointCloud set;
    std::string path = Write(text);
    testing::internal::CaptureStdout();
    set.ReadPointsFromFile(path.c_str());
    report = testing::internal::GetCapturedStdout();
    return set;
  }
  ScratchDir dir;
  std::string report;
};

// Each row is a copy of the range from Point(i) to Point(i) + Dimension(). Rows compare by float
// equality, which takes 0 and -0 as equal.
static std::vector<std::vector<float>> Coordinates(const PointCloud& set) {
  std::vector<std::vector<float>> rows;
  for (PointCount i = 0; i < set.Size(); ++i) {
    rows.emplace_back(set.Point(i), set.Point(i) + set.Dimension());
  }
  return rows;
}

TEST_F(PointFile, ReadsTheWorkedExample) {
  // The line `  4 5 6` is passed over because it starts with a blank, and the last line gives its
  // first three numbers and drops the 9, so two points remain.
  PointCloud set = Read("# comment\n3\n1 2 3\n  4 5 6\n-1 0 0.5 9\n");
  EXPECT_EQ(set.Dimension(), 3u);
  EXPECT_EQ(set.Size(), 2u);
  EXPECT_EQ(Coordinates(set), (std::vector<std::vector<float>>{{1, 2, 3}, {-1, 0, 0.5f}}));
  EXPECT_EQ(set.minCorner, (std::vector<float>{-1, 0, 0.5f}));
  EXPECT_EQ(set.maxCorner, (std::vector<float>{1, 2, 3}));
  EXPECT_NE(report.find("---- Done ---- V[2]\n\n"), std::string::npos);
}

TEST_F(PointFile, LineFormsReadAsStreamExtractionWould) {
  struct Case {
    const char* text;
    std::vector<std::vector<float>> points;
  };
  // A line counts only if it starts with a digit or a minus sign: `+1 2` and `.5 1` are skipped,
  // while `1 +2` is a point. `3abc` yields 3, and 1e-50 underflows to 0 without failing. The byte
  // order mark must be skipped, or the line `3` would be passed over and `1 2 3` taken as
  // dimension 1. A lone \r ends a line too.
  const Case cases[] = {
      {"2\r\n1 2\r\n3 4\r\n", {{1, 2}, {3, 4}}},
      {"2\n1 2\n3 4", {{1, 2}, {3, 4}}},
      {"2\n1 2 7 8 x\n", {{1, 2}}},
      {"2\n+1 2\n.5 1\n1 +2\n", {{1, 2}}},
      {"2 xyz\n1e2 -2.5E-1\n", {{100, -0.25f}}},
      {"2.0\n5. 3abc\n", {{5, 3}}},
      {"2\n1e-50 0\n", {{0, 0}}},
      {"\n\n", {}},
      {"3\n", {}},
      {"\xEF\xBB\xBF"
       "3\n1 2 3\n4 5 6\n",
       {{1, 2, 3}, {4, 5, 6}}},
      {"2\r1 2\r# c\r3 4\r", {{1, 2}, {3, 4}}},
      {"2\r\n\r1 2\r\r\n3 4", {{1, 2}, {3, 4}}},
  };
  for (const Case& c : cases) {
    PointCloud set = Read(c.text);
    EXPECT_EQ(Coordinates(set), c.points) << c.text;
    EXPECT_EQ(set.Size(), c.points.size()) << c.text;
  }
}

// Comments longer than the start of the file that is searched first for the dimension line:
// the lines that end there, in every form, keep their numbers, and those after it are read.
TEST_F(PointFile, TheDimensionLineAfterLongCommentsIsFoundWithItsLineNumber) {
  struct Case {
    const char* comment;  // one comment line with its end
    const char* rest;     // the dimension line and what follows it
    unsigned dimension;
    std::vector<std::vector<float>> points;
    const char* failure;  // the message the rest gives, or none
  };
  const Case cases[] = {
      {"# comment\n", "2\n1 2\n3 4\n", 2, {{1, 2}, {3, 4}}, nullptr},
      {"# comment\r\n", "2\r\n1 2\r\n", 2, {{1, 2}}, nullptr},
      {"# comment\r", "2\r1 2\r# c\r3 4\r", 2, {{1, 2}, {3, 4}}, nullptr},
      {"# no dimension line\n", "", 0, {}, nullptr},
      {"# lone\r\n\r", "-3\n1 2\n", 0, {}, "Invalid dimension -3 at line 100001 "},
      {"# comment\n", "2\n1 x\n", 0, {}, "Invalid point at line 50002 "},
  };
  for (const Case& c : cases) {
    std::string text;
    const int comments = 50000;
    for (int k = 0; k < comments; ++k) text += c.comment;
    text += c.rest;
    if (c.failure != nullptr) {
      const std::string path = Write(text);
      PointCloud set;
      EXPECT_RUN_FAILS(set.ReadPointsFromFile(path.c_str()), c.failure) << c.comment;
      continue;
    }
    PointCloud set = Read(text);
    EXPECT_EQ(set.Dimension(), c.dimension) << c.comment;
    EXPECT_EQ(Coordinates(set), c.points) << c.comment;
  }
}

TEST_F(PointFile, NoPointLineLeavesEmptyCorners) {
  PointCloud set = Read("4\n# nothing else\n");
  EXPECT_EQ(set.Dimension(), 4u);
  EXPECT_EQ(set.Size(), 0u);
  // Without points the corners are empty vectors, not four zeros, so they must not be indexed
  // before Size() is checked.
  EXPECT_TRUE(set.minCorner.empty());
  EXPECT_TRUE(set.maxCorner.empty());
}

TEST_F(PointFile, RefusesInvalidFiles) {
  struct Case {
    const char* text;
    const char* message;
  };
  // `-x` starts with a minus sign, so it is the dimension line and reads as 0. The hint about
  // coordinates comes when the invalid dimension has a fraction or an exponent, or when another
  // number follows it, as in `0 1`. For `00 abc` and `-3` the message must end at the range, which
  // the closing \n$ pins.
  const Case cases[] = {
      {"0\n1 2\n", "Invalid dimension 0"},
      {"-x\n1 2\n", "Invalid dimension 0"},
      {"-3\n1 2\n", "Invalid dimension -3"},
      {"99999999999\n", "Invalid dimension 99999999999"},
      {"2\n1 2\n3\n", "line 3 .*fewer than 2 numbers"},
      {"3\n1 2 abc\n", "line 2 .*fewer than 3 numbers"},
      {"2\n1 1e99\n", "line 2 .*: 1e99 is beyond the range of a float"},
      {"2\n# c\r-1e39 1\n", "line 3 .*: -1e39 is beyond the range of a float"},
      {"2\n1 2e\n", "line 2"},
      // A file of bare coordinates: its first point is the dimension line.
      {"-0.53 0.21 0.88\n0.1 0.2 0.3\n",
       "^Invalid dimension -0 at line 1 of .*points.txt: the first line that begins with a digit "
       "or a minus sign must be the dimension line, a whole number from 1 to 4294967295; this "
       "file looks like a file of coordinates without one\n$"},
      {"# x\n\n0.5\n", "^Invalid dimension 0 at line 3 .*coordinates without one\n$"},
      {"-1e-3\n", "^Invalid dimension -1 at line 1 .*coordinates without one\n$"},
      {"0 1\n", "^Invalid dimension 0 at line 1 .*coordinates without one\n$"},
      {"x\n-3\n1 2\n", "^Invalid dimension -3 at line 2 .* from 1 to 4294967295\n$"},
      {"00 abc\n", "^Invalid dimension 0 at line 1 .* from 1 to 4294967295\n$"},
  };
  for (const Case& c : cases) {
    std::string path = Write(c.text);
    PointCloud set;
    EXPECT_RUN_FAILS(set.ReadPointsFromFile(path.c_str()), c.message) << c.text;
  }
  PointCloud set;
  std::string missing = (dir.path() / "missing.txt").string();
  EXPECT_RUN_FAILS(set.ReadPointsFromFile(missing.c_str()), "Can NOT open file .*missing.txt");
  // On Linux a directory can be opened for reading and fails only when read, so it is a case apart
  // from the missing file.
  EXPECT_RUN_FAILS(set.ReadPointsFromFile(dir.path().string().c_str()), "Can NOT open file");
}

// A file of many pieces, parsed and written on several threads: the points keep the file's
// order, and of two short lines far apart the first is the one named.
TEST_F(PointFile, LargeFilesReadAndWriteInOrderOnEveryThreadCount) {
  std::string text = "# points\n2\n", written = "2\n";
  // The writer gives six significant digits, so whole numbers up to 299999 come back digit for
  // digit.
  const int count = 300000;
  for (int i = 0; i < count; ++i) {
    text += std::to_string(i) + " " + std::to_string(-i) + "\n";
    written += std::to_string(i) + " " + std::to_string(-i) + " \n";
  }
  std::string withFaults = text;
  const std::size_t firstFault = withFaults.find("\n123456 ") + 1;
  withFaults.insert(firstFault, "5\n");
  withFaults.insert(withFaults.find("\n290000 ") + 1, "7\n");
  for (int threads : {1, 2, 3, 8}) {
    omp_set_num_threads(threads);
    PointCloud set = Read(text);
    ASSERT_EQ(set.Size(), static_cast<std::size_t>(count));
    EXPECT_EQ(set.Point(200000)[0], 200000.0f);
    EXPECT_EQ(set.Point(200000)[1], -200000.0f);
    EXPECT_EQ(set.maxCorner[0], count - 1.0f);
    EXPECT_EQ(set.minCorner[1], 1.0f - count);
    const std::string copy = (dir.path() / "copy.txt").string();
    testing::internal::CaptureStdout();
    set.WriteBackToFile(copy.c_str());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing_support::ReadFileText(copy), written) << threads << " threads";
    std::string path = Write(withFaults);
    EXPECT_RUN_FAILS(set.ReadPointsFromFile(path.c_str()), "line 123459 .*fewer than 2 numbers")
        << threads << " threads";
  }
}

// Of equal least or greatest coordinates, 0 and -0, the corners keep the first one, wherever
// the two points that hold them lie among the chunks the corners are found in.
TEST_F(PointFile, CornersKeepTheFirstOfEqualCoordinates) {
  struct Case {
    std::size_t firstIndex;
    const char* firstZero;
    std::size_t secondIndex;
    const char* secondZero;
  };
  const Case cases[] = {{0, "-0", 70000, "0"},
                        {0, "0", 70000, "-0"},
                        {65535, "-0", 65536, "0"},
                        {65536, "0", 139999, "-0"},
                        {3, "-0", 131072, "0"}};
  for (const Case& c : cases) {
    std::string text = "2\n";
    for (std::size_t i = 0; i < 140000; ++i) {
      const char* zero = i == c.firstIndex ? c.firstZero : i == c.secondIndex ? c.secondZero : "";
      // The two marked points hold the same zero in both coordinates and the others are 0.5 -0.5,
      // so zero is the least first coordinate and the greatest second one, and one input tests
      // both corners.
      text += *zero ? std::string(zero) + " " + zero + "\n" : "0.5 -0.5\n";
    }
    for (int threads : {1, 4}) {
      omp_set_num_threads(threads);
      PointCloud set = Read(text);
      const bool negative = std::string(c.firstZero) == "-0";
      EXPECT_EQ(set.minCorner[0], 0.0f);
      EXPECT_EQ(set.maxCorner[1], 0.0f);
      // 0 and -0 compare equal, so only the sign bit shows which of the two points the corner came
      // from.
      EXPECT_EQ(std::signbit(set.minCorner[0]), negative) << c.firstIndex << ", " << threads;
      EXPECT_EQ(std::signbit(set.maxCorner[1]), negative) << c.firstIndex << ", " << threads;
    }
  }
}

// Copies and assigned clouds must keep their own coordinates when the cloud they came from
// changes or is gone.
TEST_F(PointFile, CopiesOfAReadSetOwnTheirCoordinates) {
  auto read = std::make_unique<PointCloud>(Read("2\n1 2\n3 4\n"));
  PointCloud copy = *read;
  // Starts with three other points, so the assignment must replace the count as well as the
  // coordinates.
  PointCloud assigned = Read("2\n9 9\n8 8\n7 7\n");
  assigned = *read;
  read->MutablePoint(0)[0] = 5;
  EXPECT_EQ(Coordinates(*read), (std::vector<std::vector<float>>{{5, 2}, {3, 4}}));
  read.reset();
  EXPECT_EQ(Coordinates(copy), (std::vector<std::vector<float>>{{1, 2}, {3, 4}}));
  EXPECT_EQ(Coordinates(assigned), (std::vector<std::vector<float>>{{1, 2}, {3, 4}}));
  PointCloud moved = std::move(assigned);
  moved.Append(copy.Point(0));
  EXPECT_EQ(Coordinates(moved), (std::vector<std::vector<float>>{{1, 2}, {3, 4}, {1, 2}}));
}

TEST_F(PointFile, WriteBackReadsBackTheSamePoints) {
  PointCloud set = Read("3\n1 2 3\n-0.5 1e-07 123456789\n");
  std::string copy = (dir.path() / "copy.txt").string();
  testing::internal::CaptureStdout();
  set.WriteBackToFile(copy.c_str());
  testing::internal::GetCapturedStdout();
  // Numbers are rounded to six significant digits, each followed by a blank: 123456789 becomes
  // 1.23457e+08.
  EXPECT_EQ(testing_support::ReadFileText(copy), "3\n1 2 3 \n-0.5 1e-07 1.23457e+08 \n");
}

TEST_F(PointFile, WritersReportUnwritableFiles) {
  PointCloud set = Read("2\n1 2\n");
  std::vector<int> colours{0};
  // The two writers are stopped at different moments: a missing directory prevents the open, while
  // /dev/full on Linux opens and then refuses the data, so errors must be looked for after writing
  // too.
  EXPECT_RUN_FAILS(set.WriteBackToFile("/nonexistent-dir/x.txt"),
                   "Can NOT open file /nonexistent-dir/x.txt");
  EXPECT_RUN_FAILS(set.WriteColourMappingBackToFile("/dev/full", 1, colours),
                   "Can NOT write file /dev/full");
}

TEST_F(PointFile, ColourMappingFormat) {
  PointCloud set;
  std::vector<int> colours{2, 0, 1};
  std::string path = (dir.path() / "colours.txt").string();
  testing::internal::CaptureStdout();
  // The cloud is empty, so the output depends on the arguments alone: the count on the first line,
  // then the colours in index order.
  set.WriteColourMappingBackToFile(path.c_str(), 3, colours);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(testing_support::ReadFileText(path), "3\n2 0 1 \n");
}
