// The stages that run on every core give the same result on every thread count, and the
// shortcuts of the point-cloud roads (only the coloured edges made, the search network in the
// tree's order) give what the whole neighbourhood graph gives.
#include <gtest/gtest.h>
#include <omp.h>

#include <tuple>
#include <vector>

#include "graph/SimpleGraph.h"
#include "pipeline/Pipeline.h"
#include "points/KdTree.h"
#include "points/Samplers.h"
#include "random/GlibcRandom.h"
#include "sampling/Colouring.h"
#include "sampling/NeighbourhoodGraph.h"
#include "sampling/Subsampling.h"

namespace {

constexpr float kEpsilon = 0.1f;
constexpr float kDelta = 0.3f;

// Enough points for the tree to be built in parallel tasks, with a block of exact copies so
// that coincident points and equal distances are common.
const PointCloud& TestPoints() {
  static const PointCloud points = [] {
    PointCloud set;
    SampleTorusUniform(set, 2.0, 0.8, 40000, 7);
    for (int i = 0; i < 3000; ++i) set.Append(set.Point(i * 7));
    return set;
  }();
  return points;
}

using Rows = std::vector<std::tuple<int, int, std::vector<std::pair<int, float>>>>;

Rows RowsOf(const SimpleGraph& graph) {
  Rows rows;
  for (const SimpleGraphNode& node : graph.nodes) {
    rows.emplace_back(
        node.id, node.colour,
        std::vector<std::pair<int, float>>(node.adjacency.begin(), node.adjacency.end()));
  }
  return rows;
}

Rows RowsOf(const ColouredGraph& coloured) {
  return RowsOf(SimpleGraphOf(coloured));
}

struct Outcome {
  std::vector<VertexIndex> landmarks;
  std::vector<LandmarkOrdinal> colours;
  Rows colouredRows;
  int colourCount;
};

Outcome OutcomeOf(const ColouredInput& coloured) {
  return {coloured.subsample.landmarks, coloured.subsample.colours, RowsOf(coloured.colouredGraph),
          coloured.colouredGraph.colourCount};
}

bool operator==(const Outcome& a, const Outcome& b) {
  return a.landmarks == b.landmarks && a.colours == b.colours && a.colouredRows == b.colouredRows &&
         a.colourCount == b.colourCount;
}

SimpleGraph WeightedRipsGraph() {
  SimpleGraph graph;
  ConstructRipsGraph(Scale(kEpsilon), TestPoints(), graph);
  ComputeEdgeWeights(TestPoints(), graph);
  return graph;
}

// Every road, and the tree's layout, on the current thread count.
struct Runs {
  std::vector<KdTree::Node> nodes;
  std::vector<int> pointIndex;
  std::vector<float> boxLow, boxHigh;
  Rows weightedRips;
  Outcome euclidean, graphDistance, weightedGraph;
};

Runs RunAll() {
  Runs runs;
  const KdTree tree(TestPoints());
  runs.nodes.assign(tree.nodes.begin(), tree.nodes.end());
  runs.pointIndex = tree.pointIndex;
  runs.boxLow.assign(tree.boxLow.begin(), tree.boxLow.end());
  runs.boxHigh.assign(tree.boxHigh.begin(), tree.boxHigh.end());
  SimpleGraph rips = WeightedRipsGraph();
  runs.weightedRips = RowsOf(rips);
  GlibcRandom first, second, third;
  runs.euclidean =
      OutcomeOf(ColourPointCloud(TestPoints(), Scale(kEpsilon), Scale(kDelta), false, first));
  runs.graphDistance =
      OutcomeOf(ColourPointCloud(TestPoints(), Scale(kEpsilon), Scale(kDelta), true, second));
  runs.weightedGraph = OutcomeOf(ColourWeightedGraph(std::move(rips), Scale(kDelta), false, third));
  return runs;
}

bool SameNodes(const std::vector<KdTree::Node>& a, const std::vector<KdTree::Node>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k].begin != b[k].begin || a[k].end != b[k].end || a[k].low != b[k].low ||
        a[k].high != b[k].high) {
      return false;
    }
  }
  return true;
}

class ThreadCount : public ::testing::TestWithParam<int> {
 protected:
  static const Runs& OneThread() {
    static const Runs runs = [] {
      omp_set_num_threads(1);
      return RunAll();
    }();
    return runs;
  }
};

}  // namespace

TEST_P(ThreadCount, EveryStageGivesTheOneThreadResult) {
  const Runs& expected = OneThread();
  omp_set_num_threads(GetParam());
  const Runs runs = RunAll();
  EXPECT_TRUE(SameNodes(runs.nodes, expected.nodes));
  EXPECT_EQ(runs.pointIndex, expected.pointIndex);
  EXPECT_EQ(runs.boxLow, expected.boxLow);
  EXPECT_EQ(runs.boxHigh, expected.boxHigh);
  EXPECT_EQ(runs.weightedRips, expected.weightedRips);
  EXPECT_TRUE(runs.euclidean == expected.euclidean);
  EXPECT_TRUE(runs.graphDistance == expected.graphDistance);
  EXPECT_TRUE(runs.weightedGraph == expected.weightedGraph);
}

INSTANTIATE_TEST_SUITE_P(Threads, ThreadCount, ::testing::Values(1, 2, 3, 8));

// The roads as the whole graph would give them: subsampling over the points or the weighted
// graph in input order, then colouring the whole graph.
TEST(PointCloudRoads, MatchColouringTheWholeNeighbourhoodGraph) {
  omp_set_num_threads(3);
  SimpleGraph rips = WeightedRipsGraph();
  for (bool graphDistance : {false, true}) {
    GlibcRandom reference, road;
    float squaredDelta = kDelta * kDelta;
    Subsample subsample =
        graphDistance
            ? DeltaSparseSamplingByGraphDistance(rips, kDelta, reference)
            : DeltaSparseSamplingByEuclideanDistance(TestPoints(), squaredDelta, reference);
    SimpleGraph colouredMaps;
    SetColourMappingAndExtractColouredGraph(subsample.colours, rips, colouredMaps);
    ColouredInput expected{subsample, ColouredGraphOf(colouredMaps)};
    expected.colouredGraph.colourCount = static_cast<int>(subsample.landmarks.size());
    ASSERT_GT(subsample.landmarks.size(), 50u);
    EXPECT_TRUE(OutcomeOf(ColourPointCloud(TestPoints(), Scale(kEpsilon), Scale(kDelta),
                                           graphDistance, road)) == OutcomeOf(expected))
        << "graph distance " << graphDistance;
  }
}
