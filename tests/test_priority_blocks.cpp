/*
 * Checks that sampling and colouring a point cloud in overlapping blocks gives the same landmarks,
 * colours and complex as doing it in one piece. SplitIntoSlabs() gives each block its own points
 * plus a halo of its neighbours' points. RunBlocks() then drives the rounds, with one array of
 * states by global index as the only link between blocks, and afterwards numbers the landmarks,
 * colours the points and merges the colour sets. That order matters, since each of these steps
 * needs the finished result of the one before.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "SamplingTestPoints.h"
#include "complex/InducedComplex.h"
#include "pipeline/Pipeline.h"
#include "pipeline/PriorityBlock.h"
#include "sampling/PriorityOrder.h"
#include "test_complex_support.h"

namespace {

// The three vectors run in parallel by block, and `members[b][k]` and `owned[b][k]` describe local
// point k of block b.
struct Split {
  std::vector<std::unique_ptr<PriorityBlock>> blocks;
  // Per block, its points' global indices and whether each is its own.
  std::vector<std::vector<GlobalIndex>> members;
  std::vector<std::vector<bool>> owned;
};

// Slabs of about equal counts along the first coordinate, each with the points within
// `halo` of it.
Split SplitIntoSlabs(const PointCloud& points, int count, float halo, float epsilon, float delta,
                     bool graphDistance, std::uint64_t seed) {
  std::vector<float> sorted;
  for (PointCount v = 0; v < points.Size(); ++v) sorted.push_back(points.Point(v)[0]);
  std::sort(sorted.begin(), sorted.end());
  Split split;
  for (int b = 0; b < count; ++b) {
    // Cuts are taken from the sorted first coordinates: with 3000 points and 2 blocks the cut is
    // sorted[1500]. One slab's `high` is the next one's `low`, and the outer slabs are open to
    // ±1e30, so no gap is left between them.
    const float low = b == 0 ? -1e30f : sorted[sorted.size() * b / count];
    const float high = b + 1 == count ? 1e30f : sorted[sorted.size() * (b + 1) / count];
    PointCloud local(points.Dimension());
    std::vector<GlobalIndex> members;
    std::vector<bool> owned;
    for (std::size_t v = 0; v < points.Size(); ++v) {
      const float x = points.Point(v)[0];
      if (x < low - halo || x > high + halo) continue;
      local.Append(points.Point(v));
      members.push_back(static_cast<GlobalIndex>(v));
      // The half-open range gives a point lying on a cut to the upper slab alone. Exactly one
      // block must own each point, since only owners write results back.
      owned.push_back(x >= low && x < high);
    }
    split.blocks.push_back(std::make_unique<PriorityBlock>(local, members, owned, Scale(epsilon),
                                                           Scale(delta), graphDistance, seed));
    split.members.push_back(members);
    split.owned.push_back(owned);
  }
  return split;
}

// Runs `step(block)` on every block, then copies each block's own states into `states`: the
// blocks of one round all see the states of the round before.
void RoundOnEveryBlock(Split& split, std::vector<std::uint8_t>& states,
                       const std::function<void(PriorityBlock&)>& step) {
  for (std::size_t b = 0; b < split.blocks.size(); ++b) {
    std::vector<std::uint8_t> local = split.blocks[b]->Rounds().States();
    for (std::size_t k = 0; k < local.size(); ++k) {
      if (split.owned[b][k]) continue;
      // A halo point keeps this block's own kSearched bit but takes its decision from the owner.
      // The mask clears the old decision first, and `states` holds only decision bits, so the OR
      // cannot mix two decisions.
      local[k] = (local[k] & PriorityRounds::kSearched) | states[split.members[b][k]];
    }
    split.blocks[b]->Rounds().SetStates(local);
    step(*split.blocks[b]);
  }
  // A separate loop, because writing back inside the first one would let later blocks see
  // decisions made in the same round.
  for (std::size_t b = 0; b < split.blocks.size(); ++b) {
    const std::vector<std::uint8_t> local = split.blocks[b]->Rounds().States();
    for (std::size_t k = 0; k < local.size(); ++k) {
      if (split.owned[b][k]) states[split.members[b][k]] = local[k] & PriorityRounds::kDecision;
    }
  }
}

// The driver of a cluster: the core's schedule over the blocks as participants, the states
// moved between them by hand, then colours and colour sets.
ColouredInput RunBlocks(Split& split, int n, int dim, std::uint64_t seed,
                        std::vector<ColourSetTable>& tables) {
  std::vector<std::uint8_t> states(static_cast<std::size_t>(n), PriorityRounds::kUndecided);
  PriorityParticipants blocks;
  blocks.count = split.blocks.size();
  blocks.undecided = [&](std::size_t most) {
    std::vector<std::uint64_t> undecided;
    for (auto& block : split.blocks) {
      std::vector<std::uint64_t> top = block->Rounds().UndecidedPriorities(most);
      undecided.insert(undecided.end(), top.begin(), top.end());
    }
    return undecided;
  };
  blocks.round = [&](std::uint64_t threshold) {
    std::size_t left = 0;
    RoundOnEveryBlock(split, states,
                      [&](PriorityBlock& b) { left += b.Rounds().Round(threshold); });
    return left;
  };
  blocks.landmarkCount = [&] {
    // Counted over the global states, where a point stands once, so landmarks repeated in halos
    // are not counted twice.
    return static_cast<std::size_t>(
        std::count(states.begin(), states.end(), PriorityRounds::kLandmark));
  };
  RunPrioritySchedule(blocks);
  ColouredInput result;
  for (int v = 0; v < n; ++v) {
    if (states[v] == PriorityRounds::kLandmark) result.subsample.landmarks.push_back(v);
  }
  const std::vector<std::uint64_t> priority = PointPriorities(seed, n);
  // Landmarks were gathered by index, but colours are ordinals in priority order, so they must be
  // sorted before `ordinal` is filled. For landmarks {7, 2}, ordinal[7] is 0, ordinal[2] is 1 and
  // the rest stay -1.
  std::sort(result.subsample.landmarks.begin(), result.subsample.landmarks.end(),
            [&](VertexIndex a, VertexIndex b) { return ComesFirst(priority, a, b); });
  std::vector<LandmarkOrdinal> ordinal(static_cast<std::size_t>(n), -1);
  for (std::size_t k = 0; k < result.subsample.landmarks.size(); ++k) {
    ordinal[result.subsample.landmarks[k]] = static_cast<LandmarkOrdinal>(k);
  }
  std::vector<LandmarkOrdinal>& colours = result.subsample.colours;
  colours.assign(static_cast<std::size_t>(n), -1);
  for (std::size_t b = 0; b < split.blocks.size(); ++b) {
    std::vector<LandmarkOrdinal> local;
    for (GlobalIndex v : split.members[b]) local.push_back(ordinal[v]);
    const std::vector<LandmarkOrdinal> found = split.blocks[b]->Rounds().Colours(local);
    for (std::size_t k = 0; k < found.size(); ++k) {
      // Halo colours are dropped: a point near the halo's outer edge may have its nearest landmark
      // outside this block.
      if (split.owned[b][k]) colours[split.members[b][k]] = found[k];
    }
  }
  std::vector<std::vector<BlockColourSets>> met;
  for (std::size_t b = 0; b < split.blocks.size(); ++b) {
    std::vector<LandmarkOrdinal> local;
    // Takes the owners' colours for halo points too, which is why this loop waits until every
    // block has been coloured.
    for (GlobalIndex v : split.members[b]) local.push_back(colours[v]);
    met.push_back(split.blocks[b]->ColourSets(local, dim));
  }
  tables = ReducedColourSets(met, dim);
  return result;
}

}  // namespace

// Blocks with halos of max(delta, dim * epsilon), exchanging only states between rounds, give
// the single machine's landmarks, colours and complex (numbering and walk included).
TEST(PriorityBlocks, AnySplitGivesTheSingleMachineResult) {
  struct Case {
    bool dyadic;
    int count;
    float epsilon;
    float delta;
    int dim;
    bool graphDistance;
  };
  const Case cases[] = {{false, 3000, 0.06f, 0.09f, 2, false},
                        {true, 2500, 0.2f, 0.25f, 3, false},
                        {false, 2000, 0.08f, 0.15f, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "graph distance " << c.graphDistance << " dim " << c.dim);
    PointCloud points = c.dyadic ? DyadicPoints(c.count, 2, 24, 8) : UniformPoints(c.count, 2, 12);
    ColouredInput single =
        ColourPointCloudByPriority(points, Scale(c.epsilon), Scale(c.delta), c.graphDistance, 4);
    const InducedComplex whole(c.dim, single.colouredGraph.colourCount,
                               ColouredGraph(single.colouredGraph));
    // The 1% margin keeps points at the limiting distance from being lost to float rounding. In
    // the first case this is max(0.09, 2 * 0.06) * 1.01 = 0.1212.
    const float halo = std::max(c.delta, c.dim * c.epsilon) * 1.01f;
    // With one block every point is owned and there is no halo, which tests the block code apart
    // from any exchange.
    for (int blocks : {1, 2, 5}) {
      SCOPED_TRACE(testing::Message() << blocks << " blocks");
      Split split = SplitIntoSlabs(points, blocks, halo, c.epsilon, c.delta, c.graphDistance, 4);
      std::vector<ColourSetTable> tables;
      ColouredInput split_result = RunBlocks(split, c.count, c.dim, 4, tables);
      EXPECT_EQ(split_result.subsample.landmarks, single.subsample.landmarks);
      EXPECT_EQ(split_result.subsample.colours, single.subsample.colours);
      // Built from the merged tables instead of a graph. The colour count comes from the single
      // run, which fits because the landmarks are expected to be equal.
      const InducedComplex rebuilt(c.dim, single.colouredGraph.colourCount, tables);
      for (int d = 1; d <= c.dim; ++d) {
        EXPECT_EQ(complex_support::Walk(rebuilt, d), complex_support::Walk(whole, d));
      }
    }
  }
}
