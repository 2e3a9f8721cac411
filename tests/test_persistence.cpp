/*
 * Checks persistence pairs and Betti numbers against a slow, independent matrix reduction on small
 * random complexes, and once against a diagram worked out by hand. RandomFiltration feeds both the
 * library and ReferenceDiagram; ReferenceBettiAt cuts a filtration at a scale and reduces what is
 * left with ReferenceDiagram again. All of them share one layout: births[d][k] belongs to simplex
 * k of dimension d, and facets[d] is a flat list with d + 1 positions in dimension d - 1 for each
 * simplex.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "homology/Persistence.h"

using Homology::Filtration;
using Homology::PersistenceDiagram;
using Homology::PersistencePair;

namespace {

constexpr float kNever = std::numeric_limits<float>::infinity();

// A random clique complex of dimension at most `top`, each dimension's simplices in a random
// order, with births drawn from a few values (so that many tie) and raised to their facets'.
Filtration RandomFiltration(std::mt19937& random, int top) {
  const int vertexCount = std::uniform_int_distribution<int>(1, 9)(random);
  std::bernoulli_distribution isEdge(0.6);
  std::set<std::pair<int, int>> edges;
  for (int a = 0; a < vertexCount; ++a) {
    for (int b = a + 1; b < vertexCount; ++b) {
      if (isEdge(random)) edges.insert({a, b});
    }
  }
  std::uniform_int_distribution<int> value(0, 4);
  Filtration filtration;
  // Sized by the top dimension, not by what gets drawn, so a dimension without simplices still has
  // its empty list.
  filtration.births.resize(top + 1);
  filtration.facets.resize(top + 1);
  std::vector<std::vector<int>> below;
  for (int v = 0; v < vertexCount; ++v) below.push_back({v});
  std::shuffle(below.begin(), below.end(), random);
  std::map<std::vector<int>, std::size_t> positionBelow;
  for (std::size_t k = 0; k < below.size(); ++k) {
    positionBelow[below[k]] = k;
    filtration.births[0].push_back(0.5f * static_cast<float>(value(random)));
  }
  for (int d = 1; d <= top; ++d) {
    std::set<std::vector<int>> simplices;
    for (const std::vector<int>& face : below) {
      // Only vertices above the face's last are added, so a simplex arises once, from the face
      // without its largest vertex, and its vertices stay ascending, as the lookups by vertex list
      // need.
      for (int w = face.back() + 1; w < vertexCount; ++w) {
        bool clique = true;
        for (int v : face) clique = clique && edges.count({v, w}) != 0;
        std::vector<int> simplex = face;
        simplex.push_back(w);
        if (clique) simplices.insert(simplex);
      }
    }
    std::vector<std::vector<int>> listed(simplices.begin(), simplices.end());
    std::shuffle(listed.begin(), listed.end(), random);
    std::map<std::vector<int>, std::size_t> positions;
    for (std::size_t k = 0; k < listed.size(); ++k) {
      positions[listed[k]] = k;
      float birth = 0.5f * static_cast<float>(value(random));
      for (std::size_t dropped = 0; dropped < listed[k].size(); ++dropped) {
        std::vector<int> facet = listed[k];
        facet.erase(facet.begin() + static_cast<std::ptrdiff_t>(dropped));
        // A facet of a clique is a clique itself and was listed in the round before, so at() finds
        // it.
        const std::size_t at = positionBelow.at(facet);
        filtration.facets[d].push_back(at);
        // No simplex may come before its facets: a drawn 0.5 over facets born at 0 and 1.5 becomes
        // 1.5.
        birth = std::max(birth, filtration.births[d - 1][at]);
      }
      filtration.births[d].push_back(birth);
    }
    below = std::move(listed);
    positionBelow = std::move(positions);
  }
  return filtration;
}

// The textbook reduction over Z/2 on columns of sorted row sets, the simplices ordered by
// birth then dimension and, unlike the code under test, the latest position first: the
// diagram of a filtration does not depend on how its ties are broken.
PersistenceDiagram ReferenceDiagram(const Filtration& f) {
  std::vector<std::pair<int, std::size_t>> order;
  for (int d = 0; d <= f.topDimension(); ++d) {
    for (std::size_t k = 0; k < f.births[d].size(); ++k) order.push_back({d, k});
  }
  auto birth = [&](const std::pair<int, std::size_t>& s) { return f.births[s.first][s.second]; };
  std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    if (birth(a) != birth(b)) return birth(a) < birth(b);
    // At equal births the lower dimension goes first, which keeps each facet ahead of the
    // simplices it bounds.
    if (a.first != b.first) return a.first < b.first;
    return a.second > b.second;
  });
  std::map<std::pair<int, std::size_t>, int> columnOf;
  for (std::size_t k = 0; k < order.size(); ++k) columnOf[order[k]] = static_cast<int>(k);
  std::vector<std::set<int>> columns(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    const int d = order[k].first;
    for (int j = 0; d > 0 && j <= d; ++j) {
      columns[k].insert(columnOf.at({d - 1, f.facets[d][order[k].second * (d + 1) + j]}));
    }
  }
  std::map<int, int> columnWithLowest;
  std::vector<bool> paired(order.size(), false);
  PersistenceDiagram diagram(f.births.size());
  // Columns are reduced from left to right. For the hollow triangle below, the vertices take
  // places 0 to 2 in reverse, and the edges born at 1, 2 and 3 become columns {0, 1}, {0, 2} and
  // {1, 2}. The first two have lowest rows 1 and 2 and end those components. The third adds {0,
  // 2}, leaving {0, 1}, then adds {0, 1} and is empty: it opens the loop.
  for (std::size_t k = 0; k < order.size(); ++k) {
    while (!columns[k].empty() && columnWithLowest.count(*columns[k].rbegin()) != 0) {
      for (int row : columns[columnWithLowest.at(*columns[k].rbegin())]) {
        // Adds modulo 2: a row in both columns cancels, which removes the shared lowest row, so
        // the loop ends. The added column comes from before k, so the set being walked is not the
        // one being changed.
        if (!columns[k].erase(row)) columns[k].insert(row);
      }
    }
    if (columns[k].empty()) continue;
    const int lowest = *columns[k].rbegin();
    columnWithLowest[lowest] = static_cast<int>(k);
    // Marked even when both births are equal. Such a pair has no lifetime and is left out of the
    // diagram, but unmarked it would turn up below as two classes that never die.
    paired[lowest] = paired[k] = true;
    if (birth(order[lowest]) < birth(order[k])) {
      diagram[order[lowest].first].push_back({birth(order[lowest]), birth(order[k])});
    }
  }
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (!paired[k]) diagram[order[k].first].push_back({birth(order[k]), kNever});
  }
  for (auto& pairs : diagram) {
    // Diagrams are compared element by element, so the pairs need a fixed order.
    std::sort(pairs.begin(), pairs.end(), [](const PersistencePair& a, const PersistencePair& b) {
      return a.birth != b.birth ? a.birth < b.birth : a.death < b.death;
    });
  }
  return diagram;
}

// The Betti numbers of the simplices born by `scale`, from the reference reduction of that
// sub-filtration: its classes that never die.
std::vector<std::int64_t> ReferenceBettiAt(const Filtration& f, float scale) {
  Filtration cut;
  cut.births.resize(f.births.size());
  cut.facets.resize(f.births.size());
  std::vector<std::size_t> newPosition;
  for (int d = 0; d <= f.topDimension(); ++d) {
    std::vector<std::size_t> positions(f.births[d].size(), 0);
    for (std::size_t k = 0; k < f.births[d].size(); ++k) {
      if (f.births[d][k] > scale) continue;
      // Skipped simplices keep the placeholder 0. It is not read, because a kept simplex has
      // facets born no later than itself, which are therefore kept too.
      positions[k] = cut.births[d].size();
      // With all births equal, every finite pair has no lifetime and drops out, so counting the
      // remaining pairs counts the lasting classes.
      cut.births[d].push_back(0.0f);
      for (int j = 0; d > 0 && j <= d; ++j) {
        cut.facets[d].push_back(newPosition[f.facets[d][k * (d + 1) + j]]);
      }
    }
    newPosition = std::move(positions);
  }
  std::vector<std::int64_t> betti;
  for (const auto& pairs : ReferenceDiagram(cut)) {
    betti.push_back(static_cast<std::int64_t>(pairs.size()));
  }
  return betti;
}

}  // namespace

TEST(Persistence, PairsAgreeWithAReferenceReductionOnRandomFiltrations) {
  struct Case {
    unsigned seed;
    int top;
    int trials;
  };
  const Case cases[] = {{1, 0, 20}, {2, 1, 200}, {3, 2, 200}, {4, 3, 150}};
  for (const Case& c : cases) {
    std::mt19937 random(c.seed);
    for (int trial = 0; trial < c.trials; ++trial) {
      const Filtration f = RandomFiltration(random, c.top);
      // One generator runs through all trials of a case, so repeating a failed trial means drawing
      // the earlier ones first.
      ASSERT_EQ(Homology::PersistencePairs(f), ReferenceDiagram(f))
          << "seed " << c.seed << ", trial " << trial;
    }
  }
}

TEST(Persistence, BettiNumbersAtAScaleAreThoseOfTheSimplicesBornByIt) {
  std::mt19937 random(5);
  for (int trial = 0; trial < 200; ++trial) {
    const Filtration f = RandomFiltration(random, 3);
    const PersistenceDiagram diagram = Homology::PersistencePairs(f);
    // Births are multiples of 0.5 from 0 to 2, so these scales fall before, on, between and after
    // them.
    for (float scale : {-1.0f, 0.0f, 0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 7.0f}) {
      ASSERT_EQ(Homology::BettiNumbersAt(diagram, scale), ReferenceBettiAt(f, scale))
          << "trial " << trial << ", scale " << scale;
    }
  }
}

// A hollow triangle whose edges come at 1, 2 and 3: the second component dies at 1, the
// third at 2, the loop is born at 3 and, at the top dimension, never dies.
TEST(Persistence, WorkedHollowTriangle) {
  Filtration f;
  f.births = {{0.0f, 0.0f, 0.0f}, {3.0f, 1.0f, 2.0f}};
  f.facets = {{}, {0, 1, 1, 2, 0, 2}};
  const PersistenceDiagram expected = {{{0.0f, 1.0f}, {0.0f, 2.0f}, {0.0f, kNever}},
                                       {{3.0f, kNever}}};
  EXPECT_EQ(Homology::PersistencePairs(f), expected);
}
