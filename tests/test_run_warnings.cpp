// Warnings on the data, on standard error before a run: present exactly when their condition
// holds, and standard output the same bytes as without them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ProcessRunner.h"
#include "points/Samplers.h"
#include "suggest/RunWarnings.h"

namespace {

using testing_support::ProcessResult;
using testing_support::RunProcess;

bool Holds(const std::vector<std::string>& warnings, const std::string& words) {
  for (const std::string& warning : warnings) {
    if (warning.find(words) != std::string::npos) return true;
  }
  return false;
}

PointCloud Sphere(int count) {
  PointCloud set;
  SampleSphereUniform(set, 1, count, 2);
  return set;
}

constexpr const char* kSparse = "the sparsest tenth of the points have";
constexpr const char* kDeltaBelow = "is below epsilon";

// On 20000 points of the unit sphere about 60 lie within 0.11 of a point.
TEST(RunWarnings, PointCloudWarningsFollowTheirConditions) {
  struct Case {
    float epsilon, delta;
    bool sparse, deltaBelow;
  };
  const Case cases[] = {
      {0.13f, 0.4f, false, false}, {0.06f, 0.4f, true, false},  {0.13f, 0.1f, false, true},
      {0.06f, 0.05f, true, true},  {0.13f, 0.0f, false, false},
  };
  const PointCloud sphere = Sphere(20000);
  const KdTree tree(sphere);
  for (const Case& c : cases) {
    const std::vector<std::string> warnings =
        suggest::PointCloudWarnings(sphere, tree, c.epsilon, c.delta);
    EXPECT_EQ(Holds(warnings, kSparse), c.sparse) << c.epsilon << " " << c.delta;
    EXPECT_EQ(Holds(warnings, kDeltaBelow), c.deltaBelow) << c.epsilon << " " << c.delta;
    EXPECT_EQ(warnings.size(), static_cast<std::size_t>(c.sparse + c.deltaBelow));
  }
}

// A mesh's own edges: the octahedron subdivided, every edge on two triangles; its Rips graph
// at a few spacings holds many.
TEST(RunWarnings, AGraphWithFewTrianglesIsNotRipsLike) {
  PointCloud mesh;
  SubdivideSphere(mesh, 5, 1);
  SimpleGraph rips;
  SimpleGraph sparse;
  rips.InitNodes(static_cast<int>(mesh.Size()));
  sparse.InitNodes(static_cast<int>(mesh.Size()));
  // The nearest neighbours of a vertex of this mesh lie within about 1.2 of its edges.
  const double edge = 3.14159265 / 2 / 32;
  for (int a = 0; a < static_cast<int>(mesh.Size()); ++a) {
    for (int b = a + 1; b < static_cast<int>(mesh.Size()); ++b) {
      double squared = 0;
      for (int j = 0; j < 3; ++j) {
        const double step = static_cast<double>(mesh.Point(a)[j]) - mesh.Point(b)[j];
        squared += step * step;
      }
      if (squared < (4 * edge) * (4 * edge)) rips.AddEdge(a, b, static_cast<float>(squared));
      if (squared < (1.3 * edge) * (1.3 * edge)) sparse.AddEdge(a, b, static_cast<float>(squared));
    }
  }
  EXPECT_TRUE(suggest::WeightedGraphWarnings(rips).empty());
  const std::vector<std::string> warnings = suggest::WeightedGraphWarnings(sparse);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("triangles each on average"), std::string::npos) << warnings[0];
}

// The command line prints them on standard error only: a golden run whose points are too
// sparse for its epsilon warns and prints the same standard output and files.
TEST(RunWarnings, TheCommandLineWarnsOnStandardErrorOnly) {
  testing_support::ScratchDir dir;
  const std::filesystem::path golden = CORVANE_GOLDEN_DIR;
  std::filesystem::create_directory(dir.path() / "inputs");
  std::filesystem::copy_file(golden / "inputs" / "torus3d.txt",
                             dir.path() / "inputs" / "torus3d.txt");
  std::filesystem::create_directory(dir.path() / "out");
  const ProcessResult run =
      RunProcess(CORVANE_BINARY,
                 {"-I", "inputs/torus3d.txt", "--type", "0", "--epsilon", "0.45", "--delta", "0.45",
                  "--dim", "3", "-O", "out/torus3d"},
                 dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("WARNING: " + std::string(kSparse)), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(kDeltaBelow), std::string::npos) << run.err;
  const std::filesystem::path expected = golden / "expected" / "torus3d";
  EXPECT_EQ(run.out, testing_support::ReadFileText(expected / "stdout.txt"));
  for (const char* file : {"stat.txt", "complex.txt"}) {
    EXPECT_EQ(testing_support::ReadFileText(dir.path() / "out" / (std::string("torus3d_") + file)),
              testing_support::ReadFileText(expected / file))
        << file;
  }
}

}  // namespace
