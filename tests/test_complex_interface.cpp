// The two complexes the homology reads, the induced complex of a run and a complex file read
// back, seen through SimplicialComplex: the same simplices, numbered so that Find and the
// visit agree, and the same Betti numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "complex/InducedComplex.h"
#include "complexfile/ComplexFileReader.h"
#include "complexfile/ComplexFileWriter.h"
#include "homology/BettiNumbers.h"
#include "test_complex_support.h"

using complex_support::Edges;
using complex_support::MakeGraph;

namespace {

using Simplices = std::vector<std::vector<int>>;

// The d-simplices by number; checks that Find gives each its number back.
Simplices Visited(const SimplicialComplex& complex, int d) {
  // The size of the list before each append serves as the expected number, so this holds only when
  // the visit runs through the simplices in number order from 0.
  Simplices simplices;
  complex.VisitSimplices(d, [&](const int* labels) {
    EXPECT_EQ(complex.Find(d, labels), simplices.size()) << "dimension " << d;
    // A d-simplex has d + 1 labels, hence the end pointer; the labels are copied out before the
    // visit moves on.
    simplices.emplace_back(labels, labels + d + 1);
  });
  return simplices;
}

// Takes its argument by value, so the caller's list keeps the visiting order while the copy is put
// in lexicographic order.
Simplices Sorted(Simplices simplices) {
  std::sort(simplices.begin(), simplices.end());
  return simplices;
}

// Every pair of the vertices 0..n-1 but the pairs in `missing`.
Edges AllEdgesBut(int n, const Edges& missing) {
  // Pairs are made with the smaller vertex first, so a pair in `missing` must be written that way
  // too: {0, 5} is left out, {5, 0} would match nothing.
  Edges edges;
  for (int a = 0; a < n; ++a) {
    for (int b = a + 1; b < n; ++b) {
      if (std::find(missing.begin(), missing.end(), std::make_pair(a, b)) == missing.end()) {
        edges.push_back({a, b});
      }
    }
  }
  return edges;
}

}  // namespace

TEST(ComplexInterface, TheInducedComplexAndItsFileAreTheSameComplex) {
  struct Case {
    const char* name;
    int vertexCount;
    Edges edges;
    std::vector<int> colours;
    int colourCount;
    int maxDim;
    // Two colour labels in ascending order that no edge joins; left empty, the lookup of an absent
    // simplex is skipped.
    std::vector<int> absentEdge;
    // Its length also fixes the expected top dimension: {1, 1} means 1, even where maxDim is 2,
    // and the empty list means -1.
    std::vector<std::int64_t> betti;
  };
  // In the square, the colours 3, 1, 0, 2 turn the edges into 1-3, 0-1, 0-2 and 2-3, so 1-2 is a
  // diagonal and absent. The monochrome edge yields no simplex, and colour 2 counts as a component
  // without having a vertex, which gives three.
  const Case cases[] = {
      {"two triangles onto one",
       6,
       {{0, 1}, {0, 2}, {1, 2}, {3, 4}, {3, 5}, {4, 5}},
       {0, 1, 2, 0, 1, 2},
       3,
       2,
       {},
       {1, 0, 0}},
      {"square", 4, {{0, 1}, {1, 2}, {2, 3}, {0, 3}}, {3, 1, 0, 2}, 4, 2, {1, 2}, {1, 1}},
      {"octahedron",
       6,
       AllEdgesBut(6, {{0, 5}, {1, 4}, {2, 3}}),
       {5, 0, 4, 1, 3, 2},
       6,
       3,
       {0, 3},
       {1, 0, 1}},
      {"monochrome edge, isolated colour", 3, {{0, 1}}, {0, 0, 1}, 3, 2, {}, {3}},
      {"no landmarks", 0, {}, {}, 0, 2, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InducedComplex induced(c.maxDim, c.colourCount,
                                 MakeGraph(c.vertexCount, c.edges, c.colours));
    std::vector<VertexIndex> landmarks(static_cast<std::size_t>(c.colourCount));
    std::iota(landmarks.begin(), landmarks.end(), 0);
    const ListedComplex listed = ComplexFileReader::ParseComplexText(
        ComplexFileText(LandmarkPositions{}, landmarks, induced), "c.txt");
    ASSERT_EQ(induced.TopDimension(), static_cast<int>(c.betti.size()) - 1);
    ASSERT_EQ(listed.TopDimension(), induced.TopDimension());
    for (int d = 0; d <= induced.TopDimension(); ++d) {
      EXPECT_EQ(induced.SimplexCount(d), listed.SimplexCount(d)) << "dimension " << d;
      // Only the induced side is sorted: the complex read back must already visit its simplices in
      // lexicographic order, while the induced one may number them differently.
      EXPECT_EQ(Sorted(Visited(induced, d)), Visited(listed, d)) << "dimension " << d;
    }
    if (!c.absentEdge.empty()) {
      EXPECT_EQ(induced.Find(1, c.absentEdge.data()), SimplicialComplex::kAbsent);
      EXPECT_EQ(listed.Find(1, c.absentEdge.data()), SimplicialComplex::kAbsent);
    }
    EXPECT_EQ(Homology::BettiNumbers(induced), c.betti);
    EXPECT_EQ(Homology::BettiNumbers(listed), c.betti);
    EXPECT_EQ(Homology::EulerCharacteristic(induced), Homology::EulerCharacteristic(listed));
  }
}
