/*
 * Builds small induced complexes, writes each with its landmarks to a scratch file and compares
 * the whole text byte for byte. The expected layout is a header with the coordinate count and the
 * landmark count, a line for each landmark, a line for each simplex from the edges up, and a blank
 * line. The fixture turns a readable landmark map into the list the writer takes and checks the
 * progress messages on the way. The last tests leave the fixture aside and give the writer paths
 * on which opening or writing fails.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "DeathMatchers.h"
#include "ProcessRunner.h"
#include "complexfile/ComplexFileWriter.h"
#include "test_complex_support.h"

using complex_support::Edges;
using complex_support::MakeGraph;
using testing_support::ReadFileText;
using testing_support::ScratchDir;

namespace {

// Append receives only a pointer, so each row must hold at least `dimension` values.
PointCloud MakePoints(unsigned dimension, const std::vector<std::vector<float>>& rows) {
  PointCloud points(dimension);
  for (const auto& row : rows) points.Append(row.data());
  return points;
}

// A built induced complex.
struct Complex {
  Complex(int vertexCount, const Edges& edges, const std::vector<int>& colours, int colourCount,
          int maxDim)
      : complex(maxDim, colourCount, MakeGraph(vertexCount, edges, colours)) {}
  InducedComplex complex;
};

class ComplexFile : public ::testing::Test {
 protected:
  // A template, so that point clouds and coordinate tables pass through the same checks.
  template <typename Positions>
  // `landmarks` maps input index to ordinal, the way a reader thinks of the lines.
  std::string Write(const Positions& positions, const std::map<int, int>& landmarks,
                    InducedComplex& complex) {
    // Inverts the map: {{3, 1}, {7, 0}} becomes the list 7, 3. The ordinals must be 0 to n-1, each
    // used once, because they index a vector of exactly n entries.
    std::vector<VertexIndex> byOrdinal(landmarks.size());
    for (const auto& [input, ordinal] : landmarks) byOrdinal[ordinal] = input;
    testing::internal::CaptureStdout();
    WriteComplexFile(path.c_str(), positions, byOrdinal, complex);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Writing < " + path + " >\n---- Done ---- \n\n");
    return ReadFileText(path);
  }
  // Must stay declared before `path`, whose initializer reads it; members are initialized in
  // declaration order.
  ScratchDir dir;
  const std::string path = (dir.path() / "run_complex.txt").string();
};

// Graph vertices 0, 1, 2 coloured 0, 2, 5 span one triangle; the flag walk meets the edges
// 0-1, 0-2, 1-2, giving the colour edges 0-2, 0-5, 2-5 and the triangle 0-2-5.
const Edges kTriangle = {{0, 1}, {0, 2}, {1, 2}};
// Colours 1, 3 and 4 have no vertex, so the tests using six colours also cover landmarks that
// appear in no simplex.
const std::vector<int> kTriangleColours = {0, 2, 5};

}  // namespace

TEST_F(ComplexFile, PointSetGivesCoordinatesThenSimplicesLargestLabelFirst) {
  Complex c(3, kTriangle, kTriangleColours, 6, 2);
  PointCloud points = MakePoints(
      2, {{0.5f, -2}, {1e-5f, 1234567}, {0.1f, 3.14159274f}, {100000, 1e6f}, {0, -0.25f}, {7, 8}});
  std::map<int, int> landmarks = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
  // Coordinates carry six significant digits, so 1234567 becomes 1.23457e+06 while 100000 still
  // fits. A simplex line starts with its number of vertices: "3 5 2 0" is the triangle 0-2-5.
  EXPECT_EQ(Write(points, landmarks, c.complex),
            "2 6\n0.5 -2 \n1e-05 1.23457e+06 \n0.1 3.14159 \n100000 1e+06 \n0 -0.25 \n7 8 \n"
            "2 2 0 \n2 5 0 \n2 5 2 \n3 5 2 0 \n\n");
}

TEST_F(ComplexFile, LandmarkLinesFollowTheOrdinals) {
  // A graph without vertices gives no simplices, which leaves only the header, the landmark lines
  // and the closing blank line.
  Complex c(0, {}, {}, 2, 1);
  PointCloud points = MakePoints(1, {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}});
  EXPECT_EQ(Write(points, {{7, 0}, {3, 1}}, c.complex), "1 2\n7 \n3 \n\n");
  CoordinateTable table = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}};
  EXPECT_EQ(Write(table, {{7, 0}, {3, 1}}, c.complex), "2 2\n7 7 \n3 3 \n\n");
  // With an empty table the header says 0 coordinates and each line holds the input index itself,
  // without the trailing space that follows coordinates.
  EXPECT_EQ(Write(CoordinateTable{}, {{7, 0}, {3, 1}}, c.complex), "0 2\n7\n3\n\n");
}

TEST_F(ComplexFile, Shapes) {
  struct Case {
    const char* name;
    int vertexCount;
    Edges edges;
    std::vector<int> colours;
    int colourCount;
    int maxDim;
    std::map<int, int> landmarks;
    const char* text;
  };
  // With maxDim 0 the triangle's edges are not written. In the last case the edge 0-2 is missing,
  // so there is no triangle, and the unused dimensions up to 3 add no lines.
  const Case cases[] = {
      {"maxDim 0",
       3,
       kTriangle,
       kTriangleColours,
       3,
       0,
       {{0, 0}, {1, 1}, {2, 2}},
       "3 3\n1.5 -2 0.25 \n0 0 0 \n1 1 1 \n\n"},
      {"single landmark", 1, {}, {0}, 1, 2, {{0, 0}}, "3 1\n1.5 -2 0.25 \n\n"},
      {"edges only, maxDim 3",
       3,
       {{0, 1}, {1, 2}},
       {0, 1, 2},
       3,
       3,
       {{0, 0}, {1, 1}, {2, 2}},
       "3 3\n1.5 -2 0.25 \n0 0 0 \n1 1 1 \n2 1 0 \n2 2 1 \n\n"},
  };
  PointCloud points = MakePoints(3, {{1.5f, -2, 0.25f}, {0, 0, 0}, {1, 1, 1}});
  for (const Case& k : cases) {
    Complex c(k.vertexCount, k.edges, k.colours, k.colourCount, k.maxDim);
    EXPECT_EQ(Write(points, k.landmarks, c.complex), k.text) << k.name;
  }
}

TEST_F(ComplexFile, EmptyCoordinateTableWritesVertexIndicesAndTheSimplices) {
  Complex c(3, kTriangle, kTriangleColours, 6, 2);
  // Input indices differ from ordinals here, which shows that landmark lines use the former and
  // simplex lines the latter.
  std::map<int, int> landmarks = {{10, 0}, {11, 1}, {12, 2}, {13, 3}, {14, 4}, {15, 5}};
  EXPECT_EQ(Write(CoordinateTable{}, landmarks, c.complex),
            "0 6\n10\n11\n12\n13\n14\n15\n2 2 0 \n2 5 0 \n2 5 2 \n3 5 2 0 \n\n");
}

TEST(ComplexFileFailure, UnopenablePathWritesNothing) {
  Complex c(3, kTriangle, kTriangleColours, 6, 2);
  std::vector<VertexIndex> landmarks = {0};
  const char* path = "/nonexistent-dir/run_complex.txt";
  testing::internal::CaptureStdout();
  EXPECT_RUN_FAILS(WriteComplexFile(path, CoordinateTable{}, landmarks, c.complex),
                   "^Can NOT open file /nonexistent-dir/run_complex.txt\n$");
  // The first half of the progress message comes before the file is opened; the "Done" half must
  // not follow a failure.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Writing < /nonexistent-dir/run_complex.txt >\n");
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ComplexFileFailure, FailedWriteEndsTheRun) {
  Complex c(3, kTriangle, kTriangleColours, 6, 2);
  std::vector<VertexIndex> landmarks = {0};
  PointCloud points = MakePoints(1, {{1}});
  // On Linux /dev/full can be opened but refuses written data for lack of space, so this reaches
  // the write error and not the open error.
  EXPECT_RUN_FAILS(WriteComplexFile("/dev/full", points, landmarks, c.complex),
                   "Can NOT write file /dev/full\n$");
}
