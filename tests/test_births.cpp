/*
 * Checks the births that InducedComplex records against a brute-force search on small random
 * graphs. A WeightedGraph is the common source: ToSimpleGraph turns it into the input of the
 * complex, while BirthsByBruteForce walks its cliques directly. Both sides end as maps from a
 * colour-set key to a birth, so one comparison finds wrong births as well as missing or extra
 * simplices. A second test checks that asking for births leaves the walk over the simplices
 * unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "complex/InducedComplex.h"
#include "test_complex_support.h"

namespace {

// A small coloured graph whose weights come from a few values, so that many cliques tie.
struct WeightedGraph {
  int vertexCount = 0;
  int colourCount = 0;
  std::vector<int> colours;
  // Keys hold the smaller vertex first, which the lookups in ExtendCliques rely on; a pair that is
  // absent is no edge.
  std::map<std::pair<int, int>, float> weights;
};

WeightedGraph MakeRandomWeightedGraph(std::mt19937& random) {
  WeightedGraph g;
  g.vertexCount = std::uniform_int_distribution<int>(1, 11)(random);
  // Drawn independently of the vertex count, so some colours may have no vertex at all.
  g.colourCount = std::uniform_int_distribution<int>(1, 6)(random);
  std::uniform_int_distribution<int> colour(0, g.colourCount - 1);
  for (int v = 0; v < g.vertexCount; ++v) g.colours.push_back(colour(random));
  std::bernoulli_distribution isEdge(0.7);
  std::uniform_int_distribution<int> weight(0, 4);
  for (int a = 0; a < g.vertexCount; ++a) {
    for (int b = a + 1; b < g.vertexCount; ++b) {
      // The weights are 0, 0.25, 0.5, 0.75 and 1, all exact in binary, so births can be compared
      // with ==. A weight of 0 is still an edge.
      if (isEdge(random)) g.weights[{a, b}] = 0.25f * static_cast<float>(weight(random));
    }
  }
  return g;
}

SimpleGraph ToSimpleGraph(const WeightedGraph& g) {
  SimpleGraph graph;
  graph.InitNodes(g.vertexCount);
  for (const auto& [edge, weight] : g.weights) graph.AddEdge(edge.first, edge.second, weight);
  for (int v = 0; v < g.vertexCount; ++v) graph.nodes[v].colour = g.colours[v];
  graph.colourCount = g.colourCount;
  return graph;
}

// Every clique of at most maxDim + 1 vertices with pairwise distinct colours, by brute force:
// its colour set ("0-2-5") mapped to the least longest edge over those cliques.
void ExtendCliques(const WeightedGraph& g, int maxDim, std::vector<int>& clique, float longest,
                   std::map<std::string, float>& births) {
  if (!clique.empty()) {
    std::vector<int> colours;
    for (int v : clique) colours.push_back(g.colours[v]);
    std::sort(colours.begin(), colours.end());
    // Returning also drops every extension, since a larger clique would contain the same repeated
    // colour.
    if (std::adjacent_find(colours.begin(), colours.end()) != colours.end()) return;
    std::string key;
    for (int c : colours) key += (key.empty() ? "" : "-") + std::to_string(c);
    auto [entry, inserted] = births.try_emplace(key, longest);
    // Several cliques can share a colour set: two edges of colours 0 and 1 with weights 0.75 and
    // 0.25 leave "0-1" at 0.25.
    if (!inserted) entry->second = std::min(entry->second, longest);
  }
  if (static_cast<int>(clique.size()) == maxDim + 1) return;
  // Starting past the last vertex visits each clique once, in ascending order, and keeps v < w for
  // the lookup below.
  for (int w = clique.empty() ? 0 : clique.back() + 1; w < g.vertexCount; ++w) {
    float withW = longest;
    bool adjacent = true;
    for (int v : clique) {
      auto edge = g.weights.find({v, w});
      adjacent = adjacent && edge != g.weights.end();
      // Guards the iterator, which may be end() once a neighbour is missing.
      if (adjacent) withW = std::max(withW, edge->second);
    }
    if (!adjacent) continue;
    clique.push_back(w);
    ExtendCliques(g, maxDim, clique, withW, births);
    clique.pop_back();
  }
}

std::map<std::string, float> BirthsByBruteForce(const WeightedGraph& g, int maxDim) {
  std::map<std::string, float> births;
  std::vector<int> clique;
  ExtendCliques(g, maxDim, clique, 0.0f, births);
  // Landmarks are born at 0, met by a vertex of their colour or not.
  for (int c = 0; c < g.colourCount; ++c) births[std::to_string(c)] = 0.0f;
  return births;
}

std::map<std::string, float> RecordedBirths(const InducedComplex& complex) {
  std::map<std::string, float> births;
  for (int d = 0; d <= complex.maxDim; ++d) {
    // Landmarks are read through vertexNodes; the walk serves dimensions 1 and up.
    if (d == 0) {
      for (int v = 0; v < complex.simplexCount[0]; ++v) {
        births[std::to_string(v)] = complex.Birth(complex.vertexNodes[v]);
      }
      continue;
    }
    complex.ForEachSimplex(d, [&](NodeHandle simplex) {
      births[complex_support::Labels(complex, simplex)] = complex.Birth(simplex);
    });
  }
  return births;
}

}  // namespace

TEST(Births, AreTheLeastLongestEdgeOfTheCliquesOfEachColourSet) {
  std::mt19937 random(20261225);
  for (int trial = 0; trial < 300; ++trial) {
    const WeightedGraph g = MakeRandomWeightedGraph(random);
    const int maxDim = std::uniform_int_distribution<int>(0, 4)(random);
    SimpleGraph graph = ToSimpleGraph(g);
    const InducedComplex complex(maxDim, g.colourCount, std::move(graph), true);
    ASSERT_EQ(RecordedBirths(complex), BirthsByBruteForce(g, maxDim)) << "trial " << trial;
  }
}

TEST(Births, LeaveTheComplexAsItIsWithout) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 100; ++trial) {
    const WeightedGraph g = MakeRandomWeightedGraph(random);
    // Starts at 1 because the comparison covers the dimensions from 1 up.
    const int maxDim = std::uniform_int_distribution<int>(1, 4)(random);
    // Each constructor takes its graph by move, so the two complexes need separate copies.
    SimpleGraph plainGraph = ToSimpleGraph(g);
    SimpleGraph birthGraph = ToSimpleGraph(g);
    const InducedComplex plain(maxDim, g.colourCount, std::move(plainGraph));
    const InducedComplex withBirths(maxDim, g.colourCount, std::move(birthGraph), true);
    for (int d = 1; d <= maxDim; ++d) {
      ASSERT_EQ(complex_support::Walk(withBirths, d), complex_support::Walk(plain, d))
          << "trial " << trial << ", dimension " << d;
    }
  }
}
