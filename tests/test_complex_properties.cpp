#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "complex/InducedComplex.h"
#include "complex/FlagComplex.h"
#include "test_complex_support.h"

using complex_support::Edges;
using complex_support::MakeGraph;
using complex_support::SimplexSet;
using Strings = std::vector<std::string>;

namespace {

struct RandomGraph {
  int vertexCount;
  int colorCount;
  int maxDim;
  SimpleGraph graph;
};

RandomGraph MakeRandomGraph(std::mt19937& random) {
  const int vertexCount = std::uniform_int_distribution<int>(0, 10)(random);
  const int colorCount = std::uniform_int_distribution<int>(1, 6)(random);
  const double density = std::uniform_real_distribution<double>(0.2, 0.9)(random);
  std::bernoulli_distribution isEdge(density);
  std::uniform_int_distribution<int> colour(0, colorCount - 1);
  Edges edges;
  for (int a = 0; a < vertexCount; ++a) {
    for (int b = a + 1; b < vertexCount; ++b) {
      if (isEdge(random)) edges.emplace_back(a, b);
    }
  }
  std::vector<int> colours;
  for (int v = 0; v < vertexCount; ++v) colours.push_back(colour(random));
  const int maxDim = std::uniform_int_distribution<int>(0, 5)(random);
  return {vertexCount, colorCount, maxDim, MakeGraph(vertexCount, edges, colours)};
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
      colours.insert(graph.nodes[vertices[i]].color);
      for (std::size_t j = i + 1; j < vertices.size(); ++j) {
        clique = clique && graph.is_edge(vertices[i], vertices[j]);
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

// The d-simplices fill one arena range, and their walk positions order it as the walk goes.
void ExpectWalkFollowsFromTheHandles(const FlagComplex& flag) {
  for (int d = 1; d <= flag.maxDim; ++d) {
    std::vector<NodeHandle> walked;
    flag.ForEachSimplex(d, [&](NodeHandle simplex) { walked.push_back(simplex); });
    std::vector<NodeHandle> range(flag.simplexCount[d]);
    std::iota(range.begin(), range.end(), flag.FirstSimplex(d));
    std::map<NodeHandle, std::uint64_t> position;
    std::set<int> labelsMet;
    for (NodeHandle h : range) {
      const int label = flag.nodes[h].vertex;
      position[h] = FlagComplex::WalkPosition(h, label, labelsMet.insert(label).second);
    }
    std::sort(range.begin(), range.end(),
              [&](NodeHandle a, NodeHandle b) { return position[a] < position[b]; });
    EXPECT_EQ(range, walked) << "dimension " << d;
  }
}

}  // namespace

TEST(ComplexProperties, FlagSimplicesAreCliquesAndInducedSimplicesAreRainbowColourSets) {
  std::mt19937 random(20240611);
  for (int trial = 0; trial < 300; ++trial) {
    RandomGraph g = MakeRandomGraph(random);
    FlagComplex flag(g.maxDim, g.vertexCount, &g.graph);
    flag.Construction();
    InducedComplex complex(g.maxDim, g.colorCount, &g.graph);
    complex.Construction();
    for (int d = 1; d <= g.maxDim; ++d) {
      Strings cliques, colourSets;
      BruteForce(g.graph, g.vertexCount, d, cliques, colourSets);
      ASSERT_EQ(SimplexSet(flag, d), cliques) << "trial " << trial << " dimension " << d;
      ASSERT_EQ(flag.simplexCount[d], static_cast<int>(cliques.size()));
      ASSERT_EQ(SimplexSet(complex, d), colourSets) << "trial " << trial << " dimension " << d;
      ASSERT_EQ(complex.simplexCount[d], static_cast<int>(colourSets.size()));
    }
    ExpectNumberedOnce(flag);
    ExpectWalkFollowsFromTheHandles(flag);
    ExpectNumberedOnce(complex);
    complex_support::ExpectArenaHoldsExactlyTheSimplices(flag);
    complex_support::ExpectArenaHoldsExactlyTheSimplices(complex);
  }
}
