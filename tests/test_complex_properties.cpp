#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ProcessRunner.h"
#include "complex/FlagComplex.h"
#include "complex/InducedComplex.h"
#include "complexfile/ComplexFileWriter.h"
#include "test_complex_support.h"

using complex_support::Edges;
using complex_support::MakeGraph;
using complex_support::SimplexSet;
using Strings = std::vector<std::string>;
using testing_support::ReadFileText;
using testing_support::ScratchDir;

namespace {

struct RandomGraph {
  int vertexCount;
  int colourCount;
  int maxDim;
  SimpleGraph graph;
};

RandomGraph MakeRandomGraph(std::mt19937& random) {
  const int vertexCount = std::uniform_int_distribution<int>(0, 10)(random);
  const int colourCount = std::uniform_int_distribution<int>(1, 6)(random);
  const double density = std::uniform_real_distribution<double>(0.2, 0.9)(random);
  std::bernoulli_distribution isEdge(density);
  std::uniform_int_distribution<int> colour(0, colourCount - 1);
  Edges edges;
  for (int a = 0; a < vertexCount; ++a) {
    for (int b = a + 1; b < vertexCount; ++b) {
      if (isEdge(random)) edges.emplace_back(a, b);
    }
  }
  std::vector<int> colours;
  for (int v = 0; v < vertexCount; ++v) colours.push_back(colour(random));
  const int maxDim = std::uniform_int_distribution<int>(0, 5)(random);
  return {vertexCount, colourCount, maxDim, MakeGraph(vertexCount, edges, colours)};
}

std::string Join(const std::vector<int>& labels) {
  std::string text;
  for (int label : labels) text += (text.empty() ? "" : "-") + std::to_string(label);
  return text;
}

// Every clique of d+1 vertices, by testing every vertex subset, and the colour sets of the
// cliques whose colours are pairwise distinct.
void BruteForce(const SimpleGraph& graph, int vertexCount, int d, Strings& cliques,
                Strings& colourSets) {
  std::set<std::string> distinctColourSets;
  for (unsigned subset = 0; subset < (1u << vertexCount); ++subset) {
    std::vector<int> vertices;
    for (int v = 0; v < vertexCount; ++v) {
      if (subset & (1u << v)) vertices.push_back(v);
    }
    if (static_cast<int>(vertices.size()) != d + 1) continue;
    bool clique = true;
    std::set<int> colours;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      colours.insert(graph.nodes[vertices[i]].colour);
      for (std::size_t j = i + 1; j < vertices.size(); ++j) {
        clique = clique && graph.IsEdge(vertices[i], vertices[j]);
      }
    }
    if (!clique) continue;
    cliques.push_back(Join(vertices));
    if (colours.size() == vertices.size()) {
      distinctColourSets.insert(Join(std::vector<int>(colours.begin(), colours.end())));
    }
  }
  std::sort(cliques.begin(), cliques.end());
  colourSets.assign(distinctColourSets.begin(), distinctColourSets.end());
}

// The nodes of a filled tree are numbered 0 to N-1, each number once.
template <typename Tree>
void ExpectNumberedOnce(const Tree& tree) {
  std::vector<int> indices;
  for (NodeHandle vertex : tree.vertexNodes) indices.push_back(tree.nodes[vertex].index);
  for (int d = 1; d <= tree.maxDim; ++d) {
    tree.ForEachSimplex(d, [&](NodeHandle s) { indices.push_back(tree.nodes[s].index); });
  }
  std::sort(indices.begin(), indices.end());
  std::vector<int> expected(tree.ComplexSize());
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int>(i);
  EXPECT_EQ(indices, expected);
}

// The entry point of each list is the first simplex of its dimension, in handle order, with
// its largest label.
void ExpectEntryPointsOpenTheirLabels(const FlagComplex& flag) {
  for (int d = 1; d <= flag.maxDim; ++d) {
    std::set<int> labelsMet;
    for (NodeHandle h = flag.FirstSimplex(d); h != flag.FirstSimplex(d) + flag.simplexCount[d];
         ++h) {
      const bool first = labelsMet.insert(flag.nodes[h].vertex).second;
      EXPECT_EQ(flag.IsEntryPoint(h), first) << "dimension " << d << " node " << h;
    }
  }
}

// The construction, which frees its graph once read, gives the same walks and numbers as one
// from a copy of the graph, and leaves the graph without vertices.
void ExpectReleasingTheGraphBuildsTheSameComplex(const RandomGraph& g,
                                                 const InducedComplex& complex) {
  SimpleGraph graph = g.graph;
  const InducedComplex released(g.maxDim, g.colourCount, std::move(graph));
  for (int d = 1; d <= g.maxDim; ++d) {
    EXPECT_EQ(complex_support::Walk(released, d), complex_support::Walk(complex, d));
  }
  EXPECT_TRUE(graph.nodes.empty());
}

// A random geometric graph in the unit cube coloured by the cells of a grid, same-colour
// edges kept, large enough that every parallel stage splits its work into many blocks.
struct GeometricCase {
  unsigned seed;
  int vertexCount;
  double neighbours;
  // The side of a colour cell in radii.
  double cellRadii;
  int maxDim;
};

SimpleGraph MakeGeometricGraph(const GeometricCase& c) {
  std::mt19937 random(c.seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<std::array<double, 3>> points(c.vertexCount);
  for (auto& p : points) p = {unit(random), unit(random), unit(random)};
  const double radius = std::cbrt(c.neighbours / (4.0 / 3.0 * 3.14159265358979 * c.vertexCount));
  const int cells = static_cast<int>(std::ceil(1 / (c.cellRadii * radius)));
  auto cellOf = [&](double x) { return std::min(cells - 1, static_cast<int>(x * cells)); };
  Edges edges;
  std::vector<int> colours;
  for (int v = 0; v < c.vertexCount; ++v) {
    const auto& p = points[v];
    colours.push_back((cellOf(p[0]) * cells + cellOf(p[1])) * cells + cellOf(p[2]));
    for (int w = v + 1; w < c.vertexCount; ++w) {
      const auto& q = points[w];
      const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
      if (dx * dx + dy * dy + dz * dz <= radius * radius) edges.emplace_back(v, w);
    }
  }
  SimpleGraph graph = MakeGraph(c.vertexCount, edges, colours);
  graph.colourCount = cells * cells * cells;
  return graph;
}

// Everything a run takes from the complexes: the flag complex's walk with its numbering, the
// statistics file and the complex file (landmark k at input index k).
std::string BuildAndWrite(SimpleGraph& graph, int maxDim, int threads) {
  omp_set_num_threads(threads);
  std::string output;
  {
    FlagComplex flag(maxDim, static_cast<int>(graph.nodes.size()), &graph);
    flag.Construction();
    for (int d = 1; d <= maxDim; ++d) {
      for (const std::string& simplex : complex_support::Walk(flag, d)) output += simplex + " ";
    }
  }
  const InducedComplex complex(maxDim, graph.colourCount, SimpleGraph(graph));
  ScratchDir dir;
  const std::string statistics = (dir.path() / "run_stat.txt").string();
  const std::string complexFile = (dir.path() / "run_complex.txt").string();
  std::vector<VertexIndex> landmarks(graph.colourCount);
  std::iota(landmarks.begin(), landmarks.end(), 0);
  testing::internal::CaptureStdout();
  WriteStatisticsFile(statistics.c_str(), complex);
  WriteComplexFile(complexFile.c_str(), CoordinateTable(), landmarks, complex);
  testing::internal::GetCapturedStdout();
  return output + "\n" + ReadFileText(statistics) + ReadFileText(complexFile);
}

class ComplexThreads : public ::testing::TestWithParam<int> {
 protected:
  void TearDown() override { omp_set_num_threads(savedThreads_); }

 private:
  int savedThreads_ = omp_get_max_threads();
};

// Where two outputs first differ, with a little context, instead of both whole texts.
std::string FirstDifference(const std::string& a, const std::string& b) {
  const std::size_t at =
      std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first -
      a.begin();
  const std::size_t from = at < 40 ? 0 : at - 40;
  return "byte " + std::to_string(at) + ": \"" + a.substr(from, 80) + "\" against \"" +
         b.substr(from, 80) + "\"";
}

}  // namespace

TEST_P(ComplexThreads, OutputIsTheSameBytesAsOnOneThread) {
  const GeometricCase cases[] = {
      // Many colours: thousands of induced simplices per dimension.
      {20261223, 2000, 24, 1.0, 3},
      // Few colours and a higher dimension: long lists, most cliques mapped onto few sets.
      {7, 1500, 30, 4.0, 4},
  };
  for (const GeometricCase& c : cases) {
    SimpleGraph graph = MakeGeometricGraph(c);
    const std::string oneThread = BuildAndWrite(graph, c.maxDim, 1);
    const std::string output = BuildAndWrite(graph, c.maxDim, GetParam());
    EXPECT_TRUE(output == oneThread)
        << "seed " << c.seed << ", " << FirstDifference(output, oneThread);
  }
}

INSTANTIATE_TEST_SUITE_P(ThreadCounts, ComplexThreads, ::testing::Values(1, 2, 3, 8));

TEST(ComplexProperties, FlagSimplicesAreCliquesAndInducedSimplicesAreRainbowColourSets) {
  std::mt19937 random(20240611);
  for (int trial = 0; trial < 300; ++trial) {
    RandomGraph g = MakeRandomGraph(random);
    FlagComplex flag(g.maxDim, g.vertexCount, &g.graph);
    flag.Construction();
    const InducedComplex complex(g.maxDim, g.colourCount, SimpleGraph(g.graph));
    for (int d = 1; d <= g.maxDim; ++d) {
      Strings cliques, colourSets;
      BruteForce(g.graph, g.vertexCount, d, cliques, colourSets);
      ASSERT_EQ(SimplexSet(flag, d), cliques) << "trial " << trial << " dimension " << d;
      ASSERT_EQ(flag.simplexCount[d], static_cast<int>(cliques.size()));
      ASSERT_EQ(SimplexSet(complex, d), colourSets) << "trial " << trial << " dimension " << d;
      ASSERT_EQ(complex.simplexCount[d], static_cast<int>(colourSets.size()));
    }
    ExpectEntryPointsOpenTheirLabels(flag);
    ExpectNumberedOnce(complex);
    complex_support::ExpectArenaHoldsATrie(flag);
    complex_support::ExpectArenaHoldsExactlyTheSimplices(complex);
    ExpectReleasingTheGraphBuildsTheSameComplex(g, complex);
  }
}
