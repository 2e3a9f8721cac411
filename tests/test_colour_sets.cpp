/*
 * Checks that a complex can be rebuilt from colour sets gathered on overlapping pieces of a graph.
 * Points are coloured and turned into one SimpleGraph; BlockwiseColourSets cuts it into slabs,
 * lists the colour sets of each with MetColourSets and reduces them with MergeColourSets. The
 * InducedComplex built from those tables must then match the one built from the whole graph, in
 * counts, walk order and births. Small tables written by hand pin down the merge rules and the
 * failure on a missing face.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "SamplingTestPoints.h"
#include "complex/ColourSets.h"
#include "complex/InducedComplex.h"
#include "io/Failure.h"
#include "pipeline/Pipeline.h"
#include "sampling/NeighbourhoodGraph.h"
#include "test_complex_support.h"

namespace {

// The vertices `keep` (ascending) of `graph` with their colours and the edges among them.
SimpleGraph InducedSubgraph(const SimpleGraph& graph, const std::vector<VertexIndex>& keep) {
  // Maps a vertex of the whole graph to its position in `keep`, or -1 if it is left out. Since
  // `keep` ascends, the renumbering preserves order: with {2, 5, 9}, the edge 5-9 becomes 1-2.
  std::vector<int> local(graph.nodes.size(), -1);
  for (std::size_t k = 0; k < keep.size(); ++k) local[keep[k]] = static_cast<int>(k);
  SimpleGraph sub;
  sub.InitNodes(static_cast<int>(keep.size()));
  std::deque<WeightedEdge> edges;
  for (std::size_t k = 0; k < keep.size(); ++k) {
    sub.nodes[k].colour = graph.nodes[keep[k]].colour;
    for (auto [w, weight] : graph.nodes[keep[k]].adjacency) {
      if (local[w] >= 0) edges.push_back({static_cast<int>(k), local[w], weight});
    }
  }
  sub.BuildEdges(edges);
  return sub;
}

// The colour sets of `graph` listed block by block: `blocks` slabs of about equal counts
// along the first coordinate, each holding the points within `halo` of it as well, and
// listing the cliques that end in its own points, with births when asked.
std::vector<ColourSetTable> BlockwiseColourSets(const PointCloud& points, SimpleGraph& graph,
                                                int blocks, float halo, int dim,
                                                bool withBirths = false) {
  std::vector<float> x;
  for (PointCount v = 0; v < points.Size(); ++v) x.push_back(points.Point(v)[0]);
  std::vector<float> sorted = x;
  std::sort(sorted.begin(), sorted.end());
  std::vector<ColourSetTable> tables;
  for (int b = 0; b < blocks; ++b) {
    // The cuts are sorted coordinates at equal ranks: 700 points in 3 blocks are cut at ranks 233
    // and 466. A block's `high` is computed just like the next block's `low`, and the outer bounds
    // are huge, so no point falls between blocks.
    const float low = b == 0 ? -1e30f : sorted[sorted.size() * b / blocks];
    const float high = b + 1 == blocks ? 1e30f : sorted[sorted.size() * (b + 1) / blocks];
    std::vector<VertexIndex> keep;
    std::vector<bool> owned;
    for (std::size_t v = 0; v < x.size(); ++v) {
      // Halo points stay in the subgraph so that cliques reaching over a cut are whole in the
      // block that owns their end.
      if (x[v] < low - halo || x[v] > high + halo) continue;
      keep.push_back(static_cast<VertexIndex>(v));
      // Half-open, so a point lying exactly on a cut belongs to the upper block alone. The entries
      // run parallel to `keep`.
      owned.push_back(x[v] >= low && x[v] < high);
    }
    SimpleGraph local = InducedSubgraph(graph, keep);
    // `keep` goes along because the subgraph's vertices carry local numbers; it leads back to the
    // vertices of the whole graph.
    std::vector<ColourSetTable> met = MetColourSets(local, keep, owned, dim, withBirths);
    if (tables.empty()) {
      tables = met;
    } else {
      MergeColourSets(tables, met);
    }
  }
  return tables;
}

}  // namespace

// The blocks' colour sets, reduced, give the whole graph's complex: the same simplices, the
// same numbering and the same walk, so the same files.
TEST(ColourSets, BlocksRebuildTheWholeComplex) {
  struct Case {
    bool dyadic;
    int count;
    unsigned int dimension;
    float epsilon;
    float delta;
    int dim;
    bool graphDistance;
  };
  const Case cases[] = {{false, 700, 2, 0.12f, 0.1f, 2, false},
                        {true, 600, 2, 0.2f, 0.15f, 3, false},
                        {false, 500, 3, 0.3f, 0.25f, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dimension " << c.dimension << " dim " << c.dim);
    PointCloud points = c.dyadic ? DyadicPoints(c.count, c.dimension, 12, 4)
                                 : UniformPoints(c.count, c.dimension, 6);
    ColouredInput coloured =
        ColourPointCloudByPriority(points, Scale(c.epsilon), Scale(c.delta), c.graphDistance, 2);
    SimpleGraph graph = SimpleGraphOf(coloured.colouredGraph);
    // Builds from a copy, as the blocks below still read `graph`.
    const InducedComplex whole(c.dim, graph.colourCount, SimpleGraph(graph));
    // Without a simplex in the top dimension the comparison there would hold trivially.
    ASSERT_GT(whole.simplexCount[c.dim], 0);
    for (int blocks : {1, 3, 7}) {
      SCOPED_TRACE(testing::Message() << blocks << " blocks");
      // The halo is dim * epsilon with one percent added, 2 * 0.12 * 1.01 = 0.2424 in the first
      // case. Too narrow a halo would cut vertices off cliques that a block has to list.
      const InducedComplex rebuilt(
          c.dim, graph.colourCount,
          BlockwiseColourSets(points, graph, blocks, c.dim * c.epsilon * 1.01f, c.dim));
      EXPECT_EQ(rebuilt.simplexCount, whole.simplexCount);
      for (int d = 1; d <= c.dim; ++d) {
        EXPECT_EQ(complex_support::Walk(rebuilt, d), complex_support::Walk(whole, d));
      }
    }
  }
}

// The births of each simplex in walk order, "labels:birth".
std::vector<std::string> WalkWithBirths(const InducedComplex& complex, int d) {
  // Births are compared as std::to_string prints them, with six decimals.
  std::vector<std::string> walk;
  complex.ForEachSimplex(d, [&](NodeHandle simplex) {
    walk.push_back(complex_support::Labels(complex, simplex) + ":" +
                   std::to_string(complex.Birth(simplex)));
  });
  return walk;
}

// The blocks' births, reduced like the keys, are the whole graph's, on any split.
TEST(ColourSets, BlocksRebuildTheWholeComplexsBirths) {
  PointCloud points = DyadicPoints(600, 2, 12, 4);
  ColouredInput coloured = ColourPointCloudByPriority(points, Scale(0.2f), Scale(0.15f), false, 2);
  SimpleGraph graph = SimpleGraphOf(coloured.colouredGraph);
  // Must come before both builds: the whole complex and the subgraphs of the blocks take their
  // weights from this graph.
  SetSquaredEdgeLengths(points, graph);
  const InducedComplex whole(3, graph.colourCount, SimpleGraph(graph), true);
  for (int blocks : {1, 3, 7}) {
    SCOPED_TRACE(testing::Message() << blocks << " blocks");
    // The halo 0.61 lies just above 3 * 0.2 * 1.01 = 0.606, the width the test above would use.
    const InducedComplex rebuilt(3, graph.colourCount,
                                 BlockwiseColourSets(points, graph, blocks, 0.61f, 3, true));
    ASSERT_TRUE(rebuilt.HasBirths());
    for (int d = 1; d <= 3; ++d) EXPECT_EQ(WalkWithBirths(rebuilt, d), WalkWithBirths(whole, d));
  }
}

TEST(ColourSets, MergeKeepsTheLeastKeyAndBirthOfEachSet) {
  ColourSetTable a{1, {0, 1, 0, 2}, {9, 4}, {0.5f, 0.25f}};
  ColourSetTable b{1, {0, 2, 1, 2, 0, 1}, {7, 3, 2}, {0.125f, 1.0f, 0.75f}};
  std::vector<ColourSetTable> into{a};
  MergeColourSets(into, {b});
  EXPECT_EQ(into[0].firstMet, (std::vector<std::uint64_t>{2, 4, 3}));
  EXPECT_EQ(into[0].births, (std::vector<float>{0.5f, 0.125f, 1.0f}));
}

TEST(ColourSets, MergeKeepsTheLeastKeyOfEachSet) {
  ColourSetTable a{1, {0, 1, 0, 2}, {9, 4}};
  ColourSetTable b{1, {0, 2, 1, 2, 0, 1}, {7, 3, 2}};
  std::vector<ColourSetTable> into{a};
  MergeColourSets(into, {b});
  // Sets already present keep their places and new ones are appended, so {1, 2} comes last
  // although its key 3 is less than the 4 of {0, 2}.
  EXPECT_EQ(into[0].colours, (std::vector<LandmarkOrdinal>{0, 1, 0, 2, 1, 2}));
  EXPECT_EQ(into[0].firstMet, (std::vector<std::uint64_t>{2, 4, 3}));
}

// The triangle {0, 2, 3} needs the edges {0, 2}, {0, 3} and {2, 3}, but the table of dimension 1
// has just {2, 3} of them.
TEST(ColourSets, ASetWithoutItsFaceFails) {
  const std::vector<ColourSetTable> tables{{1, {0, 1, 2, 3}, {1, 2}}, {2, {0, 2, 3}, {5}}};
  EXPECT_THROW(InducedComplex(2, 4, tables), RunError);
}
