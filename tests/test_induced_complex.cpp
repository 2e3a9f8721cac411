#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProcessRunner.h"
#include "complex/InducedComplex.h"
#include "complexfile/ComplexFileWriter.h"
#include "test_complex_support.h"

using complex_support::Edges;
using complex_support::MakeGraph;
using complex_support::Walk;
using Strings = std::vector<std::string>;

namespace {

// Vertex u has colour u mod 3; two triangles, each with all three colours.
const Edges kTwoRainbowTriangles = {{0, 1}, {0, 2}, {1, 2}, {3, 4}, {3, 5}, {4, 5}};
const std::vector<int> kColoursModThree = {0, 1, 2, 0, 1, 2};

}  // namespace

TEST(CorvaneComplex, WorkedCaseNumbersAndWalks) {
  SimpleGraph graph = MakeGraph(6, kTwoRainbowTriangles, kColoursModThree);
  const InducedComplex complex(2, 3, std::move(graph));
  EXPECT_EQ(complex.simplexCount, (std::vector<int>{3, 3, 1}));
  EXPECT_EQ(Walk(complex, 1), (Strings{"0-1:3", "0-2:4", "1-2:5"}));
  EXPECT_EQ(Walk(complex, 2), (Strings{"0-1-2:6"}));
  const NodeHandle edge01 = complex.FindChild(complex.vertexNodes[0], 1);
  ASSERT_NE(edge01, kNoNode);
  const NodeHandle triangle = complex.FindChild(edge01, 2);
  ASSERT_NE(triangle, kNoNode);
  EXPECT_EQ(complex.nodes[triangle].index, 6);
  EXPECT_EQ(complex.nodes[triangle].parent, edge01);
}

TEST(CorvaneComplex, WorkedCaseStatisticsFile) {
  SimpleGraph graph = MakeGraph(6, kTwoRainbowTriangles, kColoursModThree);
  const InducedComplex complex(2, 3, std::move(graph));
  testing_support::ScratchDir dir;
  const std::string path = (dir.path() / "run_stat.txt").string();
  testing::internal::CaptureStdout();
  WriteStatisticsFile(path.c_str(), complex);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(testing_support::ReadFileText(path),
            "DIM 0 : 3\nDIM 1 : 3\nDIM 2 : 1\nTotal size : 7\n");
}

TEST(CorvaneComplex, CountsAndWalks) {
  struct Case {
    const char* name;
    int vertexCount;
    Edges edges;
    std::vector<int> colours;
    int colourCount;
    int maxDim;
    std::vector<int> counts;
    std::vector<Strings> walks;
  };
  const Case cases[] = {
      {"maxDim 0", 6, kTwoRainbowTriangles, kColoursModThree, 3, 0, {3}, {}},
      {"colours 0 0 1", 3, {{0, 1}, {0, 2}, {1, 2}}, {0, 0, 1}, 2, 2, {2, 1, 0}, {{"0-1:2"}, {}}},
      {"4-cycle",
       4,
       {{0, 1}, {1, 2}, {2, 3}, {0, 3}},
       {0, 1, 0, 1},
       2,
       2,
       {2, 1, 0},
       {{"0-1:2"}, {}}},
      {"unused colours", 3, {{0, 1}, {1, 2}}, {3, 0, 0}, 5, 2, {5, 1, 0}, {{"0-3:5"}, {}}},
      {"no colours", 0, {}, {}, 0, 3, {0, 0, 0, 0}, {{}, {}, {}}},
      {"edgeless", 3, {}, {0, 1, 2}, 3, 2, {3, 0, 0}, {{}, {}}},
      // The flag walk meets 0-3, 2-3, 1-3, which numbers the colour edges in that order;
      // their own list then walks 0-3, 1-3, 2-3.
      {"three colour edges ending in 3",
       4,
       {{0, 3}, {1, 3}, {2, 3}},
       {0, 1, 2, 3},
       4,
       1,
       {4, 3},
       {{"0-3:4", "1-3:6", "2-3:5"}}},
      // Colours outside 0..colourCount-1 break the colouring's contract; their cliques drop.
      {"colours outside the labels",
       4,
       {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}},
       {0, 7, 1, -1},
       2,
       3,
       {2, 1, 0, 0},
       {{"0-1:2"}, {}, {}}},
      // The colour edge 0-3 is numbered before 0-1, though 0-1 comes first under colour 0.
      {"children met out of label order",
       3,
       {{0, 1}, {0, 2}, {1, 2}},
       {0, 3, 1},
       4,
       2,
       {4, 3, 1},
       {{"0-1:5", "0-3:4", "1-3:6"}, {"0-1-3:7"}}},
  };
  for (const Case& c : cases) {
    SimpleGraph graph = MakeGraph(c.vertexCount, c.edges, c.colours);
    const InducedComplex complex(c.maxDim, c.colourCount, std::move(graph));
    EXPECT_EQ(complex.simplexCount, c.counts) << c.name;
    for (int d = 1; d <= c.maxDim; ++d) EXPECT_EQ(Walk(complex, d), c.walks[d - 1]) << c.name;
    complex_support::ExpectArenaHoldsExactlyTheSimplices(complex);
  }
}

TEST(CorvaneComplex, ColourThatMeetsOnlyDroppedCliquesHasNoChildren) {
  SimpleGraph graph = MakeGraph(3, {{0, 1}, {0, 2}, {1, 2}}, {0, 0, 1});
  const InducedComplex complex(2, 3, std::move(graph));
  EXPECT_TRUE(complex.nodes[complex.vertexNodes[1]].children.empty());
  EXPECT_TRUE(complex.nodes[complex.vertexNodes[2]].children.empty());
  EXPECT_EQ(complex.ComplexSize(), 4);
}
