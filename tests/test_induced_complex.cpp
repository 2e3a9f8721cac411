#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <utility>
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

namespace {

// A random geometric graph: `count` points uniform in the unit square, an edge between two
// within `radius`, weighed by their distance rounded to a twentieth so that births tie; every
// seventh vertex also has a self-loop. Colours are drawn from `colourCount` at random and, as
// in a coloured graph, no edge joins two vertices of one colour unless `sameColourEdges`.
SimpleGraph RandomGeometricGraph(int count, double radius, int colourCount, unsigned seed,
                                 bool sameColourEdges) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> coordinate(0.0, 1.0);
  std::uniform_int_distribution<int> colour(0, colourCount - 1);
  std::vector<std::pair<double, double>> points(static_cast<std::size_t>(count));
  for (auto& [x, y] : points) {
    x = coordinate(random);
    y = coordinate(random);
  }
  SimpleGraph graph;
  graph.InitNodes(count);
  for (int a = 0; a < count; ++a) graph.nodes[a].colour = colour(random);
  for (int a = 0; a < count; ++a) {
    if (a % 7 == 0) graph.AddEdge(a, a, 0.0f);
    for (int b = a + 1; b < count; ++b) {
      if (!sameColourEdges && graph.nodes[a].colour == graph.nodes[b].colour) continue;
      const double length =
          std::hypot(points[a].first - points[b].first, points[a].second - points[b].second);
      if (length < radius) graph.AddEdge(a, b, static_cast<float>(std::round(length * 20) / 20));
    }
  }
  return graph;
}

// Per dimension d, the colour sets of the d-cliques whose colours differ, "0-2-5", in the order
// the walk of the graph's flag complex first meets them.
std::vector<Strings> SetsAsTheFlagWalkMeetsThem(SimpleGraph& graph, int maxDim) {
  FlagComplex flag(maxDim, static_cast<int>(graph.nodes.size()), &graph);
  flag.Construction();
  std::vector<Strings> sets(maxDim + 1);
  for (int d = 1; d <= maxDim; ++d) {
    std::set<std::string> met;
    for (NodeHandle clique : complex_support::WalkedSimplices(flag, d)) {
      std::vector<int> colours;
      for (NodeHandle node = clique; node != kNoNode; node = flag.nodes[node].parent) {
        colours.push_back(graph.nodes[flag.nodes[node].vertex].colour);
      }
      std::sort(colours.begin(), colours.end());
      if (std::adjacent_find(colours.begin(), colours.end()) != colours.end()) continue;
      std::string set;
      for (int colour : colours) set += (set.empty() ? "" : "-") + std::to_string(colour);
      if (met.insert(set).second) sets[d].push_back(set);
    }
  }
  return sets;
}

// The d-simplices by their numbers, each as "labels".
Strings SimplicesByNumber(const InducedComplex& complex, int d) {
  std::vector<std::pair<int, std::string>> numbered;
  complex.ForEachSimplex(d, [&](NodeHandle simplex) {
    numbered.emplace_back(complex.nodes[simplex].index, complex_support::Labels(complex, simplex));
  });
  std::sort(numbered.begin(), numbered.end());
  Strings simplices;
  for (const auto& entry : numbered) simplices.push_back(entry.second);
  return simplices;
}

// A random geometric graph's size and colours, and the complex's dimension.
struct GeometricCase {
  int count;
  double radius;
  int colourCount;
  int maxDim;
};

// For every case at seeds 1 and 2, calls check(case, graph) once on its random geometric graph
// (edges within a colour kept when `withinColours`), then the function it returns at 1, 2, 3
// and 8 threads.
template <std::size_t kCases, typename Check>
void ForEveryGraphAndThreadCount(const GeometricCase (&cases)[kCases], bool withinColours,
                                 Check&& check) {
  const int threadsBefore = omp_get_max_threads();
  for (const GeometricCase& c : cases) {
    for (unsigned seed : {1u, 2u}) {
      SCOPED_TRACE(testing::Message() << c.count << " vertices, " << c.colourCount
                                      << " colours, dim " << c.maxDim << ", seed " << seed);
      SimpleGraph graph =
          RandomGeometricGraph(c.count, c.radius, c.colourCount, seed, withinColours);
      const auto atThreads = check(c, graph);
      for (int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        omp_set_num_threads(threads);
        atThreads();
      }
      omp_set_num_threads(threadsBefore);
    }
  }
}

// The d-simplices in walk order, each as "labels:index:birth".
Strings WalkWithBirths(const InducedComplex& complex, int d) {
  Strings walk;
  complex.ForEachSimplex(d, [&](NodeHandle simplex) {
    walk.push_back(complex_support::Labels(complex, simplex) + ":" +
                   std::to_string(complex.nodes[simplex].index) + ":" +
                   std::to_string(complex.Birth(simplex)));
  });
  return walk;
}

}  // namespace

// The cliques mapped vertex by vertex give the complex of the whole flag complex mapped in its
// walk (the colour sets listed from it): the same sets, numbers, walk and births, on any
// number of threads. Deep dimensions order a vertex's cliques through entry points several
// dimensions down; few colours map many cliques onto each set, one colour per vertex gives
// each vertex's cliques as many sets. Thousands of vertices split the list of vertices that
// go on to the next pass into several blocks; with thousands of colours too, the threads'
// tens of thousands of sets are merged in parts.
TEST(CorvaneComplex, VertexByVertexMappingIsTheFlagComplexsOnAnyThreadCount) {
  const GeometricCase cases[] = {{160, 0.2, 6, 4}, {120, 0.25, 120, 5},  {200, 0.12, 30, 3},
                                 {60, 0.5, 4, 6},  {6000, 0.025, 40, 3}, {6000, 0.025, 3000, 3}};
  ForEveryGraphAndThreadCount(cases, false, [](const GeometricCase& c, SimpleGraph& graph) {
    std::vector<VertexIndex> identity(graph.nodes.size());
    std::iota(identity.begin(), identity.end(), 0);
    const std::vector<bool> owned(graph.nodes.size(), true);
    auto listed = std::make_shared<InducedComplex>(
        c.maxDim, c.colourCount, MetColourSets(graph, identity, owned, c.maxDim, true));
    EXPECT_GT(listed->simplexCount[3], 0);
    return [c, graph, listed] {
      const InducedComplex mapped(c.maxDim, c.colourCount, SimpleGraph(graph), true);
      EXPECT_EQ(mapped.simplexCount, listed->simplexCount);
      for (int d = 1; d <= c.maxDim; ++d) {
        EXPECT_EQ(WalkWithBirths(mapped, d), WalkWithBirths(*listed, d)) << "dimension " << d;
      }
    };
  });
}

// Edges within a colour give cliques that map onto no set but are still cliques of the flag
// complex, which order the others through its walk: the sets are numbered as that walk first
// meets them, on any number of threads.
TEST(CorvaneComplex, CliquesWithinAColourStillOrderTheSetsAsTheFlagWalk) {
  const GeometricCase cases[] = {{160, 0.2, 6, 4}, {100, 0.25, 12, 5}};
  ForEveryGraphAndThreadCount(cases, true, [](const GeometricCase& c, SimpleGraph& graph) {
    const std::vector<Strings> expected = SetsAsTheFlagWalkMeetsThem(graph, c.maxDim);
    EXPECT_FALSE(expected[3].empty());
    return [c, graph, expected] {
      const InducedComplex mapped(c.maxDim, c.colourCount, SimpleGraph(graph));
      for (int d = 1; d <= c.maxDim; ++d) {
        EXPECT_EQ(SimplicesByNumber(mapped, d), expected[d]) << "dimension " << d;
      }
    };
  });
}
