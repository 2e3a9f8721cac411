// The complex file reader behind corvane-betti: what it keeps of a complex file, and the
// files it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeathMatchers.h"
#include "complexfile/ComplexFileReader.h"

using ComplexFileReader::ForEachFacet;
using ComplexFileReader::ParseComplexText;

// table.size is the number of labels in one simplex, 2 for edges; the number of simplices is
// count().
static std::vector<int> Labels(const SimplexTable& table, std::size_t position) {
  return std::vector<int>(table.simplex(position), table.simplex(position) + table.size);
}

// A tetrahedron's boundary listed in no particular order, with CR LF line ends: the tables
// come out sorted, each simplex keeps its line, and the facets are found by position.
TEST(ComplexFileReader, KeepsEverySimplexSortedWithItsLineAndFindsItsFacets) {
  const char* text =
      "2 4\r\n0 0 \r\n1 0 \r\n0 1 \r\n1 1 \r\n"
      "3 3 2 1 \r\n2 3 2 \r\n2 1 0 \r\n3 3 1 0 \r\n2 2 0 \r\n2 3 0 \r\n2 2 1 \r\n"
      "3 2 1 0 \r\n2 3 1 \r\n3 3 2 0 \r\n\r\n";
  ListedComplex complex = ParseComplexText(text, "tetra.txt");
  EXPECT_EQ(complex.coordinateCount, 2);
  EXPECT_EQ(complex.landmarkCount, 4);
  ASSERT_EQ(complex.topDimension(), 2);
  EXPECT_EQ(complex.dimensions[0].count(), 4u);
  EXPECT_EQ(complex.dimensions[0].lines, (std::vector<std::size_t>{2, 3, 4, 5}));

  const SimplexTable& edges = complex.dimensions[1];
  ASSERT_EQ(edges.count(), 6u);
  EXPECT_EQ(Labels(edges, 0), (std::vector<int>{0, 1}));
  EXPECT_EQ(Labels(edges, 5), (std::vector<int>{2, 3}));
  // The sorted edges are 01, 02, 03, 12, 13, 23. Edge 23 comes last although its line, 7, is the
  // first edge line in the file.
  EXPECT_EQ(edges.lines, (std::vector<std::size_t>{8, 10, 11, 12, 14, 7}));

  const SimplexTable& triangles = complex.dimensions[2];
  ASSERT_EQ(triangles.count(), 4u);
  EXPECT_EQ(Labels(triangles, 1), (std::vector<int>{0, 1, 3}));
  std::vector<std::size_t> facets;
  // Triangle 1 is {0,1,3}. Its facets come by leaving out the first label, then the second, then
  // the third, and each is reported as a position among the sorted edges.
  ForEachFacet(complex, 2, 1, [&](std::size_t facet) { facets.push_back(facet); });
  // {1,3}, {0,3}, {0,1}
  EXPECT_EQ(facets, (std::vector<std::size_t>{4, 2, 0}));
}

TEST(ComplexFileReader, ReadsTheFormsWithoutSimplices) {
  ListedComplex graphWithoutCoordinates = ParseComplexText("0 2\n17\n4\n2 1 0 \n\n", "g.txt");
  ASSERT_EQ(graphWithoutCoordinates.topDimension(), 1);
  EXPECT_EQ(graphWithoutCoordinates.dimensions[1].count(), 1u);

  ListedComplex points = ParseComplexText("3 2\n0 0 0 \n1 1 1 \n\n", "p.txt");
  EXPECT_EQ(points.topDimension(), 0);

  // A byte order mark and lone CR line ends. The literal is split after the mark because the
  // following 0 would otherwise be taken as a further digit of the last hex escape.
  ListedComplex oldMac = ParseComplexText(
      "\xEF\xBB\xBF"
      "0 2\r17\r4\r2 1 0 \r\r",
      "m.txt");
  EXPECT_EQ(oldMac.dimensions[1].count(), 1u);

  ListedComplex empty = ParseComplexText("0 0\n\n", "e.txt");
  EXPECT_EQ(empty.landmarkCount, 0);
  // No landmarks means no dimension at all, hence -1, whereas points without simplices give 0
  // above.
  EXPECT_EQ(empty.topDimension(), -1);
}

TEST(ComplexFileReaderDeath, RefusesAFileThatIsNotAComplexNamingTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"", "Invalid complex file c.txt, line 1: the file is empty"},
      {"\n", "line 1: malformed header"},
      {"3\n", "line 1: malformed header"},
      {"3 x\n", "line 1: malformed header"},
      {"3 -1\n", "line 1: malformed header"},
      {"2 1 7\n0 0 \n", "line 1: malformed header"},
      {"2 1.5\n0 0 \n", "line 1: malformed header"},
      {"2 2\n0 0 \n1 \n", "line 3: expected landmark line 2 of 2 with 2 coordinates"},
      {"0 2\n5\n\n", "line 3: expected landmark line 2 of 2 with one vertex index"},
      {"2 2\n0 0 \n", "line 3: the file ends before landmark line 2 of 2"},
      {"0 2\n5\n6\n2 2 0 \n", "line 4: label 2 is not a landmark ordinal below 2"},
      {"0 2\n5\n6\n2 1 -1 \n", "line 4: label -1 is not a landmark ordinal below 2"},
      {"0 2\n5\n6\n2 1 1 \n", "line 4: label 1 appears twice"},
      {"0 3\n5\n6\n7\n3 1 0 \n", "line 5: count 3 does not match the 2 labels that follow"},
      {"0 3\n5\n6\n7\n2 2 1 0 \n", "line 5: count 2 does not match the 3 labels that follow"},
      {"0 3\n5\n6\n7\n1 0 \n", "line 5: a simplex line needs at least two labels"},
      {"0 3\n5\n6\n7\n2 1 x \n", "line 5: malformed simplex line, a label is not an integer"},
      {"0 3\n5\n6\n7\nx 1 0 \n", "line 5: malformed simplex line, expected the label count"},
      {"0 3\n5\n6\n7\n2 1 0 \n2 2 0 \n3 2 1 0 \n",
       "line 7: face 2 1 of simplex 2 1 0 is not listed"},
      {"0 3\n5\n6\n7\n2 1 0 \n2 2 1 \n2 0 1 \n2 2 0 \n",
       "line 7: simplex 1 0 is listed twice \\(first on line 5\\)"},
      {"0 0", "line 2: the file ends without its closing empty line \\(truncated\\)"},
      {"0 2\n5\n6\n2 1 0 \n", "line 5: the file ends without its closing empty line"},
      {"0 2\r\n5\r\n6\r\n2 1 0 \r\n\r\n2 1 0 \r\n", "line 6: simplex 1 0 is listed twice"},
      {"0 2\r5\r6\r2 1 0 \r\r2 1 0", "line 6: simplex 1 0 is listed twice"},
      {"0 4\n5\n6\n7\n8\n4 3 2 1 0 \n\n",
       "line 6: a simplex of 4 labels is larger than a file of 24 bytes can hold"},
  };
  for (const Case& c : cases) {
    EXPECT_RUN_FAILS(ParseComplexText(c.text, "c.txt"), c.message) << c.text;
  }
}

// Several offences: the message names the earliest line, whatever the order of the checks.
TEST(ComplexFileReaderDeath, NamesTheEarliestOfSeveralOffences) {
  const char* missingFaces = "0 4\n0\n1\n2\n3\n3 3 2 1 \n2 1 0 \n3 2 1 0 \n2 2 0 \n";
  EXPECT_RUN_FAILS(ParseComplexText(missingFaces, "c.txt"), "line 6: face 3 2 of simplex 3 2 1");
  const char* duplicates = "0 4\n0\n1\n2\n3\n2 3 2 \n2 1 0 \n2 2 3 \n2 1 0 \n";
  EXPECT_RUN_FAILS(ParseComplexText(duplicates, "c.txt"),
                   "line 8: simplex 3 2 is listed twice \\(first on line 6\\)");
}

TEST(ComplexFileReaderDeath, RefusesAFileThatCannotBeRead) {
  // Goes through ReadComplexFile because ParseComplexText receives the text itself and opens
  // nothing.
  EXPECT_RUN_FAILS(ComplexFileReader::ReadComplexFile("/nonexistent/complex.txt"),
                   "Can NOT open file /nonexistent/complex.txt");
}
