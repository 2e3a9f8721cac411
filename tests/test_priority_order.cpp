#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "ReferenceDistances.h"
#include "SamplingTestPoints.h"
#include "io/Failure.h"
#include "pipeline/Pipeline.h"
#include "sampling/PriorityOrder.h"

namespace {

// The greedy net as defined: vertices taken one by one in decreasing priority (equal
// priorities by index), each one not yet covered becomes a landmark and covers its ball;
// then each vertex takes its nearest landmark, the earlier one of equally near ones.
Subsample ReferenceGreedy(int n, double radius, const Distances& distancesFrom,
                          std::uint64_t seed) {
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return PointPriority(seed, a) > PointPriority(seed, b); });
  Subsample result{{}, std::vector<LandmarkOrdinal>(n, -1)};
  std::vector<bool> covered(n, false);
  for (int v : order) {
    if (covered[v]) continue;
    result.landmarks.push_back(v);
    std::vector<double> distance = distancesFrom(v);
    for (int u = 0; u < n; ++u) covered[u] = covered[u] || distance[u] <= radius;
  }
  std::vector<double> nearest(n, kUnreachable);
  for (std::size_t k = 0; k < result.landmarks.size(); ++k) {
    std::vector<double> distance = distancesFrom(result.landmarks[k]);
    for (int u = 0; u < n; ++u) {
      if (distance[u] <= radius && distance[u] < nearest[u]) {
        nearest[u] = distance[u];
        result.colours[u] = static_cast<LandmarkOrdinal>(k);
      }
    }
  }
  return result;
}

// Runs `sample` on each thread count and expects the reference every time.
template <typename Sample>
void ExpectReferenceOnEveryThreadCount(const Subsample& expected, Sample&& sample) {
  const int saved = omp_get_max_threads();
  for (int threads : {1, 2, 3, 8}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    omp_set_num_threads(threads);
    Subsample actual = sample();
    EXPECT_EQ(actual.landmarks, expected.landmarks);
    EXPECT_EQ(actual.colours, expected.colours);
  }
  omp_set_num_threads(saved);
}

}  // namespace

// The documented hash: SplitMix64's published first output for state 0, and the priority of
// a vertex as the output for the state SplitMix64(seed) XOR v.
TEST(PriorityOrder, PrioritiesFollowTheDocumentedHash) {
  EXPECT_EQ(SplitMix64(0), 0xE220A8397B1DCDAFull);
  EXPECT_EQ(PointPriority(7, 12345), SplitMix64(SplitMix64(7) ^ 12345u));
  std::vector<std::uint64_t> table = PointPriorities(7, 20000);
  EXPECT_EQ(table[12345], PointPriority(7, 12345));
  std::sort(table.begin(), table.end());
  EXPECT_EQ(std::adjacent_find(table.begin(), table.end()), table.end());
}

TEST(PriorityOrder, EuclideanNetMatchesTheGreedyOnEveryThreadCount) {
  struct Case {
    bool dyadic;  // a coarse grid: coincident points and ties of distance
    int count;
    unsigned int dimension;
    double sqDelta;
    std::uint64_t seed;
  };
  const Case cases[] = {{true, 700, 2, 0.125, 0},
                        {true, 500, 3, 0.078125, 99},
                        {false, 900, 3, 0.05, 5},
                        {false, 300, 6, 0.6, 1ull << 63},
                        // Thousands of landmarks: the rounds run over several prefixes.
                        {false, 6000, 2, 0.0009, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dimension " << c.dimension << " seed " << c.seed);
    PointCloud points = c.dyadic ? DyadicPoints(c.count, c.dimension, 16, c.count)
                                 : UniformPoints(c.count, c.dimension, c.count);
    Subsample expected = ReferenceGreedy(c.count, c.sqDelta, EuclideanDistances(points), c.seed);
    EXPECT_GT(expected.landmarks.size(), 10u);
    ExpectReferenceOnEveryThreadCount(
        expected, [&] { return PrioritySamplingByEuclideanDistance(points, c.sqDelta, c.seed); });
  }
}

TEST(PriorityOrder, GraphNetMatchesTheGreedyOnEveryThreadCount) {
  struct Case {
    std::string name;
    SimpleGraph graph;
    float delta;
  };
  const Case cases[] = {
      // Zero weights, equal path lengths, self-loops and bare vertices.
      {"blocks", RandomBlockGraph(6, 80, 4), 0.375f},
      // Single-precision Euclidean lengths, summed from the landmark outwards.
      {"rips", RipsGraph(UniformPoints(600, 2, 8), 0.01), 0.23f},
      {"coincident", RipsGraph(DyadicPoints(400, 2, 6, 3), 0.02), 0.125f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.graph.nodes.size());
    Subsample expected = ReferenceGreedy(n, c.delta, GraphDistances(c.graph), 11);
    EXPECT_GT(expected.landmarks.size(), 10u);
    ExpectReferenceOnEveryThreadCount(
        expected, [&] { return PrioritySamplingByGraphDistance(c.graph, c.delta, 11); });
  }
}

TEST(PriorityOrder, SmallCases) {
  struct Case {
    std::vector<std::vector<float>> rows;
    double sqDelta;
    std::size_t landmarks;
  };
  const Case cases[] = {
      {{}, 1.0, 0},
      {{{0.5f, -0.25f}}, 0.0, 1},
      {{{1, 1}, {1, 1}, {1, 1}}, 0.0, 1},
      {{{0, 0}, {0.5f, 0}}, 0.25, 1},
      {{{0, 0}, {0.5f, 0}}, std::nextafter(0.25, 0.0), 2},
  };
  for (const Case& c : cases) {
    PointCloud points = MakePointCloud(c.rows, 2);
    Subsample s = PrioritySamplingByEuclideanDistance(points, c.sqDelta, 3);
    EXPECT_EQ(s.landmarks.size(), c.landmarks);
    Subsample expected =
        ReferenceGreedy(static_cast<int>(c.rows.size()), c.sqDelta, EuclideanDistances(points), 3);
    EXPECT_EQ(s.landmarks, expected.landmarks);
    EXPECT_EQ(s.colours, expected.colours);
  }
}

TEST(PriorityOrder, NegativeGraphRadiusFails) {
  SimpleGraph graph = RandomBlockGraph(1, 20, 2);
  try {
    PrioritySamplingByGraphDistance(graph, -0.5f, 0);
    FAIL() << "no failure";
  } catch (const RunError& e) {
    EXPECT_STREQ(e.what(), "isolated point !!!");
  }
}

// The pipeline keeps everything after the colouring: the coloured graph carries the colours
// and one colour per landmark.
TEST(PriorityOrder, PipelineColoursThePointCloud) {
  PointCloud points = UniformPoints(300, 2, 17);
  for (bool graphDistance : {false, true}) {
    ColouredInput coloured =
        ColourPointCloudByPriority(points, Scale(0.2f), Scale(0.3f), graphDistance, 5);
    const Subsample& s = coloured.subsample;
    EXPECT_EQ(coloured.colouredGraph.colourCount, static_cast<int>(s.landmarks.size()));
    for (std::size_t v = 0; v < points.Size(); ++v) {
      EXPECT_EQ(coloured.colouredGraph.colours[v], s.colours[v]);
    }
    SimpleGraph rips;
    ConstructRipsGraph(Scale(0.2f), points, rips);
    ComputeEdgeWeights(points, rips);
    Subsample expected = graphDistance ? ReferenceGreedy(300, 0.3f, GraphDistances(rips), 5)
                                       : ReferenceGreedy(300, static_cast<double>(0.3f * 0.3f),
                                                         EuclideanDistances(points), 5);
    EXPECT_EQ(s.landmarks, expected.landmarks);
  }
}
