/*
 * Compares the fast landmark subsampling with a slow reference that follows the same random draws.
 * A landmark is drawn from the vertices no ball has claimed, its closed ball claims vertices, and
 * a strictly nearer landmark takes a vertex over from an earlier one. Results from the different
 * roads are brought into one Sampling form, compared with the reference under the same seed, and
 * then checked against the rules themselves. The Euclidean tests pass squared distances and a
 * squared radius, while the graph tests pass path lengths and the radius itself. The set of
 * unclaimed vertices is tested on its own first, since the choice of landmarks rests on it.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <limits>
#include <queue>
#include <random>
#include <set>
#include <utility>

#include "DeathMatchers.h"
#include "ReferenceDistances.h"
#include "SamplingTestPoints.h"
#include "pipeline/Pipeline.h"
#include "sampling/NeighbourhoodGraph.h"
#include "sampling/Subsampling.h"

namespace {

// Both maps use the landmark's ordinal, its place in the order of drawing: landmarks goes from
// vertex to ordinal, and colours holds for each vertex the ordinal of the landmark that owns it.
struct Sampling {
  std::map<int, int> landmarks;
  std::vector<int> colours;
};

// The subsampling as literally described: an ordered set walked to position rand() % size,
// and balls taken from complete distance tables.
Sampling ReferenceSampling(int n, double radius, const Distances& distancesFrom,
                           std::uint32_t seed) {
  GlibcRandom random(seed);
  Sampling result{{}, std::vector<int>(n, -1)};
  std::vector<double> best(n, 0.0);
  std::set<int> unclaimed;
  for (int v = 0; v < n; ++v) unclaimed.insert(v);
  // The radius must be at least 0. Each landmark then claims itself, so the set shrinks every
  // round and the loop ends.
  for (int ordinal = 0; !unclaimed.empty(); ++ordinal) {
    int landmark = *std::next(unclaimed.begin(), random.Below(static_cast<int>(unclaimed.size())));
    std::vector<double> distance = distancesFrom(landmark);
    for (int v = 0; v < n; ++v) {
      // The ball is closed: a vertex at exactly the radius belongs to it.
      if (!(distance[v] <= radius)) continue;
      // best is read only for a vertex that already has a colour, so its starting zeros are never
      // compared.
      if (result.colours[v] < 0) {
        result.colours[v] = ordinal;
        best[v] = distance[v];
        unclaimed.erase(v);
      } else if (best[v] > distance[v]) {
        // Only a strictly smaller distance gets here, so on a tie the earlier landmark keeps the
        // vertex.
        best[v] = distance[v];
        result.colours[v] = ordinal;
      }
    }
    result.landmarks[landmark] = ordinal;
  }
  return result;
}

// Checks the promises of a subsampling and returns how many vertices had more than one
// nearest landmark, so a caller can make sure the tie-break was exercised.
int CheckSampling(const Sampling& s, int n, double radius, const Distances& distancesFrom) {
  const int count = static_cast<int>(s.landmarks.size());
  // The ordinals must be 0 to count - 1, each used once; -1 marks one not seen yet.
  std::vector<int> byOrdinal(count, -1);
  for (auto [vertex, ordinal] : s.landmarks) {
    EXPECT_TRUE(ordinal >= 0 && ordinal < count && byOrdinal[ordinal] < 0);
    if (ordinal >= 0 && ordinal < count) byOrdinal[ordinal] = vertex;
  }
  std::vector<std::vector<double>> fromLandmark;
  for (int landmark : byOrdinal) fromLandmark.push_back(distancesFrom(landmark));
  for (int a = 0; a < count; ++a) {
    EXPECT_EQ(s.colours[byOrdinal[a]], a);
    // A landmark was unclaimed when it was drawn, so it lies outside the ball of every earlier
    // one. Any two are therefore more than the radius apart.
    for (int b = a + 1; b < count; ++b) EXPECT_GT(fromLandmark[a][byOrdinal[b]], radius);
  }
  int ties = 0;
  for (int v = 0; v < n; ++v) {
    double nearest = kUnreachable;
    int first = -1, atNearest = 0;
    for (int k = 0; k < count; ++k) {
      // Ordinals are tried in increasing order, so first ends as the earliest of the nearest
      // landmarks. With distances 0.25, 0.5, 0.25 it is 0 and atNearest is 2, and the vertex adds
      // one to ties.
      if (fromLandmark[k][v] < nearest) {
        nearest = fromLandmark[k][v];
        first = k;
        atNearest = 1;
      } else if (fromLandmark[k][v] == nearest) {
        ++atNearest;
      }
    }
    EXPECT_LE(nearest, radius) << "vertex " << v;
    EXPECT_EQ(s.colours[v], first) << "vertex " << v;
    ties += atNearest > 1;
  }
  return ties;
}

// The position in the landmark list becomes the ordinal. A vertex listed twice would leave the map
// with fewer entries than the highest ordinal needs, and the range check in CheckSampling would
// fail.
Sampling AsSampling(const Subsample& subsample) {
  Sampling s{{}, subsample.colours};
  for (std::size_t ordinal = 0; ordinal < subsample.landmarks.size(); ++ordinal) {
    s.landmarks[subsample.landmarks[ordinal]] = static_cast<int>(ordinal);
  }
  return s;
}

// Takes the squared radius. The generator is made afresh on each call, so equal seeds give equal
// draws.
Sampling Euclidean(const PointCloud& points, double sqDelta, std::uint32_t seed = 1) {
  GlibcRandom random(seed);
  return AsSampling(DeltaSparseSamplingByEuclideanDistance(points, sqDelta, random));
}

// Takes the radius itself, not its square, because path lengths are sums of edge lengths.
Sampling ByGraph(const SimpleGraph& graph, float delta, std::uint32_t seed = 1) {
  GlibcRandom random(seed);
  return AsSampling(DeltaSparseSamplingByGraphDistance(graph, delta, random));
}

void ExpectSame(const Sampling& actual, const Sampling& expected) {
  EXPECT_EQ(actual.landmarks, expected.landmarks);
  EXPECT_EQ(actual.colours, expected.colours);
}

}  // namespace

// Between two selections a ball removes one member or many, several from one word.
TEST(UnclaimedSet, SelectsAndRemovesLikeAnOrderedSet) {
  std::mt19937 random(3);
  for (int batch : {1, 5, 150}) {
    for (int n : {1, 2, 7, 64, 1000}) {
      UnclaimedSet fast(n);
      std::set<int> slow;
      for (int v = 0; v < n; ++v) slow.insert(v);
      while (!slow.empty()) {
        ASSERT_EQ(fast.Size(), static_cast<int>(slow.size()));
        int position = std::uniform_int_distribution<int>(0, fast.Size() - 1)(random);
        int member = *std::next(slow.begin(), position);
        ASSERT_EQ(fast.Select(position), member) << "n " << n << ", batch " << batch;
        ASSERT_EQ(fast.Select(0), *slow.begin());
        ASSERT_EQ(fast.Select(fast.Size() - 1), *slow.rbegin());
        for (int k = 0; k < batch && !slow.empty(); ++k) {
          // Removal starts at the selected member and moves upwards, one step per turn. The cap at
          // the largest member keeps lower_bound from reaching the end. From {3, 4, 9} with member
          // 4, the first turn removes 4, the second looks from 5 and removes 9, and the third is
          // capped to 3 and removes it.
          const int near = std::min(member + k, *slow.rbegin());
          const int removed = *slow.lower_bound(near);
          EXPECT_TRUE(fast.Contains(removed));
          fast.Remove(removed);
          slow.erase(removed);
          EXPECT_FALSE(fast.Contains(removed));
        }
      }
      EXPECT_TRUE(fast.Empty());
    }
  }
}

// The counts above the words have one, two and three levels (from 2^18 and 2^24 vertices); a
// level's last count covers fewer vertices than the others. The member at a position is found
// from the sorted removed vertices alone.
TEST(UnclaimedSet, SelectsThroughEveryLevelOfCounts) {
  std::mt19937 random(5);
  // 262145 is 2^18 + 1, just past the point where a second level appears. The largest set has over
  // 16 million vertices, so the check keeps the few removed ones instead of all members.
  for (int n : {4097, 262145, 300001, (1 << 24) + 4097}) {
    UnclaimedSet fast(n);
    std::vector<int> removed;
    // Each removed vertex at or below the answer pushes it up by one. With 2, 3 and 7 removed,
    // position 2 passes 2, then 3, and stops before 7, giving 4; the members do begin 0, 1, 4.
    const auto expected = [&](int position) {
      std::size_t below = 0;
      while (below < removed.size() && removed[below] <= position + static_cast<int>(below))
        ++below;
      return position + static_cast<int>(below);
    };
    for (int round = 0; round < 40; ++round) {
      for (int k = 0; k < 50; ++k) {
        // The first 20 rounds scatter removals at random. The other 20 take one solid run of 1000
        // vertices, from n - 1001 down to n - 2000, which leaves a long gap that Select has to
        // jump.
        const int v = round < 20 ? std::uniform_int_distribution<int>(0, n - 1)(random)
                                 : n - 1 - (round * 50 + k) % n;
        // A random vertex can come up twice. Skipping it keeps removed free of duplicates, which
        // expected depends on.
        if (!fast.Contains(v)) continue;
        fast.Remove(v);
        removed.insert(std::lower_bound(removed.begin(), removed.end(), v), v);
      }
      ASSERT_EQ(fast.Size(), n - static_cast<int>(removed.size()));
      // At most 2000 of at least 4097 vertices are removed, so the set is never empty here and the
      // last position is valid.
      for (int position : {0, fast.Size() / 3, fast.Size() - 1,
                           std::uniform_int_distribution<int>(0, fast.Size() - 1)(random)}) {
        ASSERT_EQ(fast.Select(position), expected(position)) << "n " << n << ", at " << position;
      }
    }
  }
}

TEST(EuclideanSubsampling, MatchesTheReferenceAndKeepsItsPromises) {
  struct Case {
    bool dyadic;
    int count;
    unsigned int dimension;
    double sqDelta;
  };
  // The dyadic cases have radii that are exact in binary, such as 0.078125 = 5/64, so equal
  // distances compare as equal without rounding and the tie-break is really used.
  const Case cases[] = {
      {true, 600, 2, 0.125}, {true, 500, 3, 0.078125}, {false, 800, 3, 0.05}, {false, 400, 6, 0.6}};
  unsigned seed = 21;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dimension " << c.dimension);
    PointCloud points = c.dyadic ? DyadicPoints(c.count, c.dimension, 16, seed)
                                 : UniformPoints(c.count, c.dimension, seed);
    Sampling actual = Euclidean(points, c.sqDelta, seed);
    // A second run with the same seed must repeat the first one exactly.
    ExpectSame(Euclidean(points, c.sqDelta, seed), actual);
    ExpectSame(actual, ReferenceSampling(c.count, c.sqDelta, EuclideanDistances(points), seed));
    // With only a few landmarks the comparison would say little, so a case that degenerates fails
    // here.
    EXPECT_GT(actual.landmarks.size(), 10u);
    int ties = CheckSampling(actual, c.count, c.sqDelta, EuclideanDistances(points));
    if (c.dyadic) {
      EXPECT_GT(ties, 0);
    }
    ++seed;
  }
}

// The colours come from a pass over the tree's leaves after the draws: they must equal the
// draws' own rule, strictly nearer replaces, on any number of threads. Coincident points make
// leaves larger than the blocks the pass works by; dyadic grids put points at exactly delta
// and at equal distances from two landmarks; the many-point case has blocks under several
// levels of larger nodes; balls wide against the leaves claim whole subtrees at once, some
// with box corners exactly at delta.
TEST(EuclideanSubsampling, ColoursAreTheDrawsRuleOnEveryThreadCount) {
  struct Case {
    const char* name;
    PointCloud points;
    double sqDelta;
    bool ties;
  };
  // The cloud ends with 750 points on a line: 150 spread out and 300 copies at each of two spots.
  PointCloud coincident = UniformPoints(150, 1, 51);
  for (float spot : {0.25f, -0.75f}) {
    for (int copy = 0; copy < 300; ++copy) coincident.Append(&spot);
  }
  const Case cases[] = {
      {"1-D dyadic", DyadicPoints(400, 1, 64, 52), 0.0625, true},
      {"2-D dyadic", DyadicPoints(900, 2, 32, 53), 0.140625, true},
      {"5-D dyadic", DyadicPoints(700, 5, 8, 54), 0.5, true},
      {"leaves of a hundred coincident points", coincident, 0.0025, false},
      {"uniform, 3-D, many blocks", UniformPoints(3000, 3, 55), 0.01, false},
      {"2-D dyadic, balls over whole subtrees", DyadicPoints(3000, 2, 64, 56), 1.0, true},
      {"3-D dyadic, balls over whole subtrees", DyadicPoints(3000, 3, 16, 57), 0.25, true},
  };
  // The thread count is a setting of the whole process, so it is kept here and put back after the
  // runs of each case.
  const int threads = omp_get_max_threads();
  unsigned seed = 61;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.points.Size());
    // The reference is computed once, and the result on each thread count must equal it, not
    // merely agree with the other counts.
    const Sampling expected = ReferenceSampling(n, c.sqDelta, EuclideanDistances(c.points), seed);
    for (int count : {1, 2, 3, 8}) {
      omp_set_num_threads(count);
      SCOPED_TRACE(testing::Message() << count << " threads");
      ExpectSame(Euclidean(c.points, c.sqDelta, seed), expected);
    }
    omp_set_num_threads(threads);
    EXPECT_GT(expected.landmarks.size(), 10u);
    const int ties = CheckSampling(expected, n, c.sqDelta, EuclideanDistances(c.points));
    if (c.ties) {
      EXPECT_GT(ties, 0);
    }
    ++seed;
  }
}

TEST(EuclideanSubsampling, SmallCases) {
  const std::vector<float> spot = {0.5f, -0.25f};
  struct Case {
    std::vector<std::vector<float>> rows;
    double sqDelta;
    std::size_t landmarks;
  };
  // The expected counts hold whichever point is drawn first. The square of side 0.5 has a squared
  // diagonal of 0.25 + 0.25 = 0.5, so one ball reaches all four corners. Two points at squared
  // distance 0.25 share a ball at that radius, and the next smaller double separates them.
  const Case cases[] = {
      {{spot}, 1.0, 1},
      {{spot, spot, spot}, 0.0, 1},
      {{{0, 0}, {0.5f, 0}, {0, 0.5f}, {0.5f, 0.5f}}, 0.5, 1},
      {{{0, 0}, {0.5f, 0}}, 0.25, 1},
      {{{0, 0}, {0.5f, 0}}, std::nextafter(0.25, 0.0), 2},
      {{{0, 0}, {8, 0}, {0, 8}}, 1.0, 3},
  };
  for (const Case& c : cases) {
    PointCloud points = MakePointCloud(c.rows, 2);
    const int n = static_cast<int>(c.rows.size());
    // Before any ball is taken, the member at position p is vertex p, so the first landmark is the
    // first draw of a generator with the same seed.
    int firstDraw = GlibcRandom(5).Below(n);
    Sampling s = Euclidean(points, c.sqDelta, 5);
    EXPECT_EQ(s.landmarks.size(), c.landmarks);
    EXPECT_EQ(s.landmarks.count(firstDraw), 1u);
    EXPECT_EQ(s.colours.size(), static_cast<std::size_t>(n));
    CheckSampling(s, n, c.sqDelta, EuclideanDistances(points));
  }
}

// With no points there is nothing to draw from, and a remainder by a size of 0 must not be taken.
TEST(EuclideanSubsampling, EmptyPointSetHasNoLandmarks) {
  PointCloud empty = MakePointCloud({}, 2);
  EXPECT_TRUE(Euclidean(empty, 1.0).landmarks.empty());
}

TEST(EuclideanSubsampling, BallWithoutItsOwnCentreEndsTheRun) {
  // The centre is at squared distance 0, which is more than -1, so the ball would claim nothing
  // and the set would never empty. The run has to stop with a message instead.
  PointCloud points = MakePointCloud({{1, 2}, {3, 4}}, 2);
  EXPECT_RUN_FAILS(Euclidean(points, -1.0), "isolated point !!!");
}

TEST(GraphSubsampling, MatchesTheReferenceAndKeepsItsPromises) {
  PointCloud cloud = UniformPoints(700, 3, 8);
  struct Case {
    SimpleGraph graph;
    float delta;
    bool ties;
  };
  // RipsGraph takes a squared length, so 0.04 joins points up to 0.2 apart. The cases that expect
  // ties must produce at least one; the others are not checked for it.
  const Case cases[] = {
      {RandomBlockGraph(5, 60, 1), 0.5f, true},
      {RandomBlockGraph(1, 400, 2), 0.25f, true},
      {RandomBlockGraph(3, 100, 3), 0.0f, false},
      {RipsGraph(cloud, 0.04), 0.4f, false},
  };
  unsigned seed = 31;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "delta " << c.delta);
    const int n = static_cast<int>(c.graph.nodes.size());
    Sampling actual = ByGraph(c.graph, c.delta, seed);
    ExpectSame(ByGraph(c.graph, c.delta, seed), actual);
    ExpectSame(actual, ReferenceSampling(n, c.delta, GraphDistances(c.graph), seed));
    // The weighted-graph road searches the graph renumbered in breadth-first order.
    GlibcRandom random(seed);
    // The call takes over the graph it is given, and the case's own graph is still needed for the
    // checks below. Despite the renumbering, landmarks and colours must come back in the original
    // vertex numbers.
    SimpleGraph copy = c.graph;
    ExpectSame(
        AsSampling(ColourWeightedGraph(std::move(copy), Scale(c.delta), false, random).subsample),
        actual);
    EXPECT_GT(actual.landmarks.size(), 10u);
    int ties = CheckSampling(actual, n, c.delta, GraphDistances(c.graph));
    if (c.ties) {
      EXPECT_GT(ties, 0);
    }
    ++seed;
  }
}

// With a radius beyond every path, each component is exactly one ball.
TEST(GraphSubsampling, EveryComponentGetsItsOwnLandmark) {
  SimpleGraph graph = RandomBlockGraph(6, 30, 4);
  Sampling s = ByGraph(graph, 1e30f);
  EXPECT_EQ(static_cast<int>(s.landmarks.size()), graph.CountComponents());
  // Landmarks of different components must be more than 1e30 apart, so this also needs the
  // distance for unreachable vertices to be larger than that radius.
  CheckSampling(s, static_cast<int>(graph.nodes.size()), 1e30, GraphDistances(graph));
}

TEST(GraphSubsampling, SmallCases) {
  struct Case {
    int vertices;
    std::vector<std::pair<int, int>> edges;
    float weight;
    float delta;
    std::size_t landmarks;
  };
  // Lengths are not squared here. The path of four edges of 0.125 is 0.5 long, so a ball of 0.5
  // covers it from either end. Loops join a vertex only to itself, so the last graph still needs
  // three landmarks.
  const Case cases[] = {
      {1, {}, 0, 1, 1},
      {4, {}, 0, 1, 4},
      {2, {{0, 1}}, 0.5f, 0.5f, 1},
      {2, {{0, 1}}, 0.5f, std::nextafter(0.5f, 0.0f), 2},
      {5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}, 0.125f, 0.5f, 1},
      {3, {{0, 0}, {1, 1}}, 2, 1, 3},
  };
  for (const Case& c : cases) {
    SimpleGraph graph;
    graph.InitNodes(c.vertices);
    for (auto [a, b] : c.edges) graph.AddEdge(a, b, c.weight);
    int firstDraw = GlibcRandom(6).Below(c.vertices);
    Sampling s = ByGraph(graph, c.delta, 6);
    EXPECT_EQ(s.landmarks.size(), c.landmarks);
    EXPECT_EQ(s.landmarks.count(firstDraw), 1u);
    CheckSampling(s, c.vertices, c.delta, GraphDistances(graph));
  }
}

TEST(GraphSubsampling, EmptyGraphHasNoLandmarks) {
  EXPECT_TRUE(ByGraph(SimpleGraph(), 1.0f).landmarks.empty());
}

// The point road searches its coded network in the tree's order, lengths made as the rows are
// read: its draws are those of the reference over the Rips graph's float lengths. Three
// dimensions take the vector-lane relaxations, two and five the one-at-a-time ones; the dyadic
// grids put equal distances to two landmarks, distances exactly at delta and, on a coarse grid,
// repeated points.
TEST(GraphSubsampling, ThePointRoadMatchesTheReference) {
  struct Case {
    const char* name;
    PointCloud points;
    float epsilon;
    float delta;
    bool ties;
  };
  // Each delta is larger than its epsilon, so a ball can reach beyond the direct neighbours of its
  // landmark, along paths of several edges.
  const Case cases[] = {
      {"uniform, 3-D", UniformPoints(600, 3, 21), 0.25f, 0.4f, false},
      {"dyadic grid, 3-D", DyadicPoints(500, 3, 8, 22), 0.25f, 0.5f, true},
      {"uniform, 2-D", UniformPoints(500, 2, 23), 0.1f, 0.25f, false},
      {"repeated points on a coarse dyadic grid, 3-D", DyadicPoints(900, 3, 6, 24), 0.125f, 0.25f,
       true},
      {"uniform, 5-D", UniformPoints(400, 5, 25), 0.6f, 0.9f, false},
  };
  unsigned seed = 41;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The graph is built with the squared epsilon, and the reference measures along its edges, not
    // straight through space.
    const SimpleGraph rips = RipsGraph(c.points, Scale(c.epsilon).Square());
    GlibcRandom random(seed);
    const Sampling actual = AsSampling(
        ColourPointCloud(c.points, Scale(c.epsilon), Scale(c.delta), true, random).subsample);
    ExpectSame(actual, ReferenceSampling(static_cast<int>(c.points.Size()), c.delta,
                                         GraphDistances(rips), seed));
    EXPECT_GT(actual.landmarks.size(), 10u);
    const int ties =
        CheckSampling(actual, static_cast<int>(c.points.Size()), c.delta, GraphDistances(rips));
    if (c.ties) {
      EXPECT_GT(ties, 0);
    }
    ++seed;
  }
}
