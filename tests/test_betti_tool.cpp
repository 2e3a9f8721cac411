// corvane-betti through the built binary: the Betti numbers of complexes whose homology is
// known, the refusals and the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "ProcessRunner.h"

using testing_support::ProcessResult;
using testing_support::RunProcess;
using testing_support::ScratchDir;
using testing_support::SiblingTool;
using testing_support::WriteFileText;

namespace {

using Simplex = std::vector<int>;

// One complex with its expected answer. Landmarks are counted apart from the simplices, so a
// landmark that no simplex uses still counts as a component.
struct Shape {
  const char* name;
  int landmarks;
  // Only simplices of two or more labels, in any label order; Closure sorts them and adds the
  // faces.
  std::vector<Simplex> maximalSimplices;
  // One entry per dimension up to the largest simplex, zeros included, because the tool prints a
  // line for each: the filled triangle needs {1, 0, 0}.
  std::vector<int> betti;
};

// Every face of the given simplices with at least two labels, grouped by size.
std::vector<std::set<Simplex>> Closure(const std::vector<Simplex>& maximalSimplices) {
  // The one empty set for size 0 keeps bySize.size() - 1 from wrapping in ComplexText when there
  // are no simplices.
  std::vector<std::set<Simplex>> bySize(1);
  for (Simplex simplex : maximalSimplices) {
    // Sorted labels make a face shared by two simplices the same vector, so the set keeps it once.
    std::sort(simplex.begin(), simplex.end());
    // Each mask picks a subset of positions: for {0, 1, 2}, mask 5 gives {0, 2} and mask 7 the
    // simplex itself.
    for (unsigned mask = 1; mask < (1u << simplex.size()); ++mask) {
      Simplex face;
      for (std::size_t i = 0; i < simplex.size(); ++i) {
        if (mask & (1u << i)) face.push_back(simplex[i]);
      }
      // Single labels are left out because ComplexText writes the landmarks as lines of their own.
      if (face.size() < 2) continue;
      if (bySize.size() <= face.size()) bySize.resize(face.size() + 1);
      bySize[face.size()].insert(face);
    }
  }
  return bySize;
}

// The complex file of the shape, its simplices written from the top dimension down so that
// faces come after the simplices they bound.
std::string ComplexText(const Shape& shape) {
  std::string text = "2 " + std::to_string(shape.landmarks) + "\n";
  for (int k = 0; k < shape.landmarks; ++k) text += std::to_string(k) + " 0 \n";
  std::vector<std::set<Simplex>> bySize = Closure(shape.maximalSimplices);
  // The index is unsigned, so the loop must stop at 2; with no simplices it starts at 0 and writes
  // nothing.
  for (std::size_t size = bySize.size() - 1; size >= 2; --size) {
    for (const Simplex& simplex : bySize[size]) {
      text += std::to_string(size) + " ";
      // Labels go out in descending order, as in corvane's own files: {0, 1, 2} becomes "3 2 1 0
      // ".
      for (auto label = simplex.rbegin(); label != simplex.rend(); ++label) {
        text += std::to_string(*label) + " ";
      }
      text += "\n";
    }
  }
  return text + "\n";
}

// Adds even dimensions and subtracts odd ones, so the torus {1, 2, 1} gives euler 1 - 2 + 1 = 0.
// An empty vector leaves just the line "euler = 0".
std::string ExpectedReport(const std::vector<int>& betti) {
  std::string report;
  int euler = 0;
  for (std::size_t d = 0; d < betti.size(); ++d) {
    report += "betti[" + std::to_string(d) + "] = " + std::to_string(betti[d]) + "\n";
    euler += d % 2 == 0 ? betti[d] : -betti[d];
  }
  return report + "euler = " + std::to_string(euler) + "\n";
}

// Shifts each offset pair around a cycle of n labels. For n = 7, i = 5 and offset {1, 3} the
// triangle is {5, 6, 1}: labels wrap and may be unsorted. Two offsets give the torus its 14
// triangles.
std::vector<Simplex> CyclicTriangles(int n, const std::vector<Simplex>& offsets) {
  std::vector<Simplex> triangles;
  for (int i = 0; i < n; ++i) {
    for (const Simplex& offset : offsets) {
      triangles.push_back({i, (i + offset[0]) % n, (i + offset[1]) % n});
    }
  }
  return triangles;
}

// The projective plane shows which field is used: over Z/2 its numbers are 1, 1, 1, over the
// rationals 1, 0, 0. In the last shape landmark 4 is in no simplex and raises betti[0] to 2.
std::vector<Shape> KnownShapes() {
  return {
      {"two points", 2, {}, {2}},
      {"triangle boundary", 3, {{0, 1}, {1, 2}, {0, 2}}, {1, 1}},
      {"filled triangle", 3, {{0, 1, 2}}, {1, 0, 0}},
      {"octahedron surface",
       6,
       {{0, 2, 4}, {0, 2, 5}, {0, 3, 4}, {0, 3, 5}, {1, 2, 4}, {1, 2, 5}, {1, 3, 4}, {1, 3, 5}},
       {1, 0, 1}},
      {"seven-vertex torus", 7, CyclicTriangles(7, {{1, 3}, {2, 3}}), {1, 2, 1}},
      {"six-vertex projective plane",
       6,
       {{0, 1, 2},
        {0, 2, 3},
        {0, 3, 4},
        {0, 4, 5},
        {0, 5, 1},
        {1, 2, 4},
        {2, 3, 5},
        {3, 4, 1},
        {4, 5, 2},
        {5, 1, 3}},
       {1, 1, 1}},
      {"boundary of the 4-simplex",
       5,
       {{1, 2, 3, 4}, {0, 2, 3, 4}, {0, 1, 3, 4}, {0, 1, 2, 4}, {0, 1, 2, 3}},
       {1, 0, 0, 1}},
      {"circle and a lone point", 5, {{0, 1}, {1, 2}, {2, 3}, {0, 3}}, {2, 1}},
  };
}

class BettiTool : public ::testing::Test {
 protected:
  ProcessResult Run(const std::vector<std::string>& args) {
    return RunProcess(SiblingTool("corvane-betti"), args, dir.path());
  }
  // Runs on a bare file name inside the scratch directory, so messages quote "complex.txt" without
  // a path.
  ProcessResult RunOn(const std::string& text) {
    WriteFileText(dir.path() / "complex.txt", text);
    return Run({"complex.txt"});
  }
  ScratchDir dir;
};

}  // namespace

TEST_F(BettiTool, PrintsTheKnownHomologyOfEachShape) {
  for (const Shape& shape : KnownShapes()) {
    ProcessResult r = RunOn(ComplexText(shape));
    EXPECT_EQ(r.status, 0) << shape.name << "\n" << r.out;
    EXPECT_EQ(r.out, ExpectedReport(shape.betti)) << shape.name;
  }
}

// Complexes that corvane wrote, on a point cloud and on a graph without coordinates; the
// figures were checked with an independent rank computation over Z/2.
TEST_F(BettiTool, ReadsComplexesThatCorvaneWrote) {
  struct Case {
    const char* golden;
    std::vector<int> betti;
  };
  // The odd dimensions dominate here, so the expected euler lines are negative: 1 - 17 + 0 - 10 =
  // -26 and 4 - 146 + 0 - 5 = -147.
  const Case cases[] = {{"torus3d", {1, 17, 0, 10}}, {"graph_nocoords", {4, 146, 0, 5}}};
  for (const Case& c : cases) {
    std::string file = std::string(CORVANE_GOLDEN_DIR) + "/expected/" + c.golden + "/complex.txt";
    ProcessResult r = Run({file});
    EXPECT_EQ(r.status, 0) << c.golden;
    EXPECT_EQ(r.out, ExpectedReport(c.betti)) << c.golden;
  }
}

// With no landmarks there is not even a betti[0] line.
TEST_F(BettiTool, EmptyComplexPrintsOnlyTheEulerCharacteristic) {
  ProcessResult r = RunOn("0 0\n\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "euler = 0\n");
}

TEST_F(BettiTool, RefusalsEndWithStatusOne) {
  ProcessResult missingFace = RunOn("0 3\n5\n6\n7\n2 1 0 \n3 2 1 0 \n\n");
  EXPECT_EQ(missingFace.status, 1);
  EXPECT_EQ(missingFace.out,
            "Invalid complex file complex.txt, line 6: face 2 1 of simplex 2 1 0 is not listed\n");

  ProcessResult unreadable = Run({"absent.txt"});
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_EQ(unreadable.out, "Can NOT open file absent.txt\n");
}

TEST_F(BettiTool, CommandLine) {
  ProcessResult help = Run({"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: corvane-betti COMPLEX_FILE"), std::string::npos);

  // No file, two files and an unknown option. Unlike a refused file, these end with status 2 and
  // put the usage on the error stream, leaving standard output empty.
  const std::vector<std::vector<std::string>> rejected = {{}, {"a.txt", "b.txt"}, {"-x"}};
  for (const std::vector<std::string>& args : rejected) {
    ProcessResult r = Run(args);
    EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
    EXPECT_NE(r.err.find("Usage: corvane-betti COMPLEX_FILE"), std::string::npos);
    EXPECT_EQ(r.out, "");
  }
}
