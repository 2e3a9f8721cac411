#include "sampling/Subsampling.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "LargeTables.h"
#include "Parallel.h"
#include "io/Failure.h"
#include "io/Progress.h"
#include "points/KdTree.h"
#include "sampling/ImprovingSearch.h"
#include "sampling/SearchNetwork.h"

VertexIndex RandomSelect(const UnclaimedSet& unclaimed, GlibcRandom& random) {
  return unclaimed.Select(random.Below(unclaimed.Size()));
}

namespace {

// Where the ball searches number the vertices otherwise than the input does: slot k holds
// input vertex inputOf[k]. Empty tables mean the input's own numbering.
class SlotOrder {
 public:
  explicit SlotOrder(const std::vector<VertexIndex>& inputOf) : inputOf_(inputOf) {
    if (inputOf_.empty()) return;
    slotOf_ = large_tables::Unwritten<int>(inputOf_.size());
    parallel::For(static_cast<std::ptrdiff_t>(inputOf_.size()),
                  [&](std::ptrdiff_t k) { slotOf_[inputOf_[k]] = static_cast<VertexIndex>(k); });
  }
  bool IsInputOrder() const { return inputOf_.empty(); }
  VertexIndex InputOf(int slot) const { return inputOf_.empty() ? slot : inputOf_[slot]; }
  int SlotOf(VertexIndex v) const { return slotOf_.empty() ? v : slotOf_[v]; }

 private:
  const std::vector<VertexIndex>& inputOf_;
  large_tables::Table<int> slotOf_;  // every slot written: inputOf_ is a permutation
};

// The subsampling loop over any ball search: draws an unclaimed vertex at random, gives the
// new landmark every vertex of its ball strictly nearer to it than to every landmark before
// (so ties stay with the landmark drawn first; an unclaimed vertex is infinitely far), records
// the landmark, until every vertex is claimed. `claimBall(centreSlot, take)` calls take(slot)
// once for each such vertex; the search keeps the distances. The draws are made in input
// order; the colours are kept by slot, the search's memory order.
template <typename ClaimBall>
Subsample SubsampleByBalls(int vertexCount, const SlotOrder& order, ClaimBall&& claimBall,
                           GlibcRandom& random) {
  Subsample subsample;
  subsample.colours =
      large_tables::Make<LandmarkOrdinal>(static_cast<std::size_t>(vertexCount), -1);
  UnclaimedSet unclaimed(vertexCount);
  std::vector<VertexIndex> claimedByBall;  // input indices, until the ball's search is done
  Progress::Stage stage("subsampling", static_cast<std::uint64_t>(vertexCount));
  while (!unclaimed.Empty()) {
    Progress::Reached(static_cast<std::uint64_t>(vertexCount - unclaimed.Size()));
    const LandmarkOrdinal ordinal = static_cast<LandmarkOrdinal>(subsample.landmarks.size());
    const VertexIndex landmark = RandomSelect(unclaimed, random);
    claimBall(order.SlotOf(landmark), [&](int slot) {
      LandmarkOrdinal& owner = subsample.colours[slot];
      if (owner < 0) claimedByBall.push_back(order.InputOf(slot));
      owner = ordinal;
    });
    // The removals lie all over the input order: in one tight loop their misses overlap.
    for (VertexIndex v : claimedByBall) unclaimed.Remove(v);
    claimedByBall.clear();
    // Only a negative radius leaves the centre outside its own ball; the loop would not end.
    if (unclaimed.Contains(landmark)) Fail("isolated point !!!");
    subsample.landmarks.push_back(landmark);
  }
  return subsample;
}

// The colours put from slot order into input order.
void InInputOrder(const SlotOrder& order, std::vector<LandmarkOrdinal>& colours) {
  if (order.IsInputOrder()) return;
  std::vector<LandmarkOrdinal> byInput = large_tables::Make<LandmarkOrdinal>(colours.size());
  parallel::For(static_cast<std::ptrdiff_t>(colours.size()), [&](std::ptrdiff_t k) {
    byInput[order.InputOf(static_cast<int>(k))] = colours[k];
  });
  colours.swap(byInput);
}

// The points no ball has claimed yet, in the tree's order: a bit per position and a count per
// node (exact in every node whose ancestors all hold an unclaimed point: a node found empty is
// not entered again), beside the unclaimed set the draws select from in input order.
class BallCover {
 public:
  BallCover(const KdTree& tree, const SlotOrder& order, double squaredDelta)
      : tree_(tree),
        order_(order),
        squaredDelta_(squaredDelta),
        unclaimedIn_(large_tables::Unwritten<int>(tree.nodes.size())),
        claimed_(
            large_tables::Make<std::uint64_t>((static_cast<std::size_t>(tree.Size()) + 63) / 64)),
        unclaimed_(tree.Size()) {
    parallel::For(static_cast<std::ptrdiff_t>(tree.nodes.size()), [&](std::ptrdiff_t node) {
      unclaimedIn_[node] = tree.nodes[node].end - tree.nodes[node].begin;
    });
  }

  const UnclaimedSet& Unclaimed() const { return unclaimed_; }

  // Claims the unclaimed points within delta of the point at position `centre`. They leave
  // the unclaimed set once the search is done, in one tight loop: from 10^7 points on each
  // removal misses the cache, and there the misses overlap (5 * 10^7 points: 4.1-5.0 s a draw
  // stage against 5.3-5.5 s removing each point as it is found).
  void ClaimBall(int centre) {
    if (tree_.nodes.empty()) return;
    ClaimWithin(0, tree_.At(centre));
    for (VertexIndex v : claimedByBall_) unclaimed_.Remove(v);
    claimedByBall_.clear();
  }

 private:
  // The unclaimed points of the node within delta of `centre`, claimed; returns their count.
  // A node whose box lies wholly within delta is claimed without reading its points or its
  // subtree's boxes (10^6 torus points, 3,886 balls: 0.42 million distances instead of 1.21,
  // 0.52 million boxes instead of 0.68; one thread, 0.036 s a covering against 0.043). Its
  // descendants' counts go stale, but it is empty then and not entered again.
  int ClaimWithin(int node, const float* centre) {
    if (unclaimedIn_[node] == 0) return 0;
    const int dimension = tree_.dimension;
    const std::size_t corner = static_cast<std::size_t>(node) * dimension;
    const float* low = &tree_.boxLow[corner];
    const float* high = &tree_.boxHigh[corner];
    if (KdTree::SquaredBoxGap(centre, centre, low, high, dimension) > squaredDelta_) return 0;
    const KdTree::Node& n = tree_.nodes[node];
    int claimed = 0;
    if (SquaredFarthestCorner(centre, low, high, dimension) <= squaredDelta_) {
      claimed = ClaimAll(n.begin, n.end);
    } else if (n.low >= 0) {
      Prefetch(n.high);
      claimed = ClaimWithin(n.low, centre) + ClaimWithin(n.high, centre);
    } else {
      for (int slot = n.begin; slot < n.end; ++slot) {
        if (!IsClaimed(slot) && KdTree::SquaredDistance(centre, tree_.At(slot), dimension,
                                                        squaredDelta_) <= squaredDelta_) {
          Claim(slot);
          ++claimed;
        }
      }
    }
    unclaimedIn_[node] -= claimed;
    return claimed;
  }

  // The squared distance from `point` to the farthest corner of the box [low, high], term by
  // term as KdTree::SquaredDistance sums: by the monotonicity of rounding no point of the box
  // is found farther, so a box within the radius holds only points within it.
  static double SquaredFarthestCorner(const float* point, const float* low, const float* high,
                                      int dimension) {
    double sum = 0.0;
    for (int k = 0; k < dimension; ++k) {
      const double x = static_cast<double>(point[k]);
      const double t = std::max(x - static_cast<double>(low[k]), static_cast<double>(high[k]) - x);
      sum += t * t;
    }
    return sum;
  }

  // Claims the unclaimed points at positions [begin, end), a word of bits at a time; returns
  // their count.
  int ClaimAll(int begin, int end) {
    int claimed = 0;
    for (int word = begin / 64; word <= (end - 1) / 64; ++word) {
      const int first = std::max(begin, word * 64), last = std::min(end, word * 64 + 64);
      const std::uint64_t range = (~std::uint64_t{0} >> (64 - (last - first))) << (first % 64);
      std::uint64_t taken = range & ~claimed_[static_cast<std::size_t>(word)];
      claimed_[static_cast<std::size_t>(word)] |= taken;
      claimed += __builtin_popcountll(taken);
      for (; taken != 0; taken &= taken - 1) {
        claimedByBall_.push_back(order_.InputOf(word * 64 + __builtin_ctzll(taken)));
      }
    }
    return claimed;
  }

  // What ClaimWithin reads of a node, asked for while the sibling before it is searched: at
  // 10^7 points the draws took 0.82 s against 0.88 s without (the best of 7 runs each).
  void Prefetch(int node) const {
    const std::size_t corner = static_cast<std::size_t>(node) * tree_.dimension;
    __builtin_prefetch(&unclaimedIn_[node]);
    __builtin_prefetch(&tree_.nodes[node]);
    __builtin_prefetch(&tree_.boxLow[corner]);
    __builtin_prefetch(&tree_.boxHigh[corner]);
  }
  bool IsClaimed(int slot) const {
    return (claimed_[static_cast<std::size_t>(slot) / 64] >> (slot % 64)) & 1;
  }
  void Claim(int slot) {
    claimed_[static_cast<std::size_t>(slot) / 64] |= std::uint64_t{1} << (slot % 64);
    claimedByBall_.push_back(order_.InputOf(slot));
  }

  const KdTree& tree_;
  const SlotOrder& order_;
  const double squaredDelta_;
  large_tables::Table<int> unclaimedIn_;
  std::vector<std::uint64_t> claimed_;
  UnclaimedSet unclaimed_;
  std::vector<VertexIndex> claimedByBall_;  // input indices, until the ball's search is done
};

// The landmarks drawn as their balls claim the points, on one thread: a draw claims the still
// unclaimed points of its ball. Nothing of the distances is kept; the colours come afterwards,
// on every core (NearestLandmarkColouring). Returns the landmarks' positions in the tree, by
// ordinal; `landmarks` gets their input indices.
std::vector<int> DrawLandmarks(const KdTree& tree, const SlotOrder& order, double squaredDelta,
                               GlibcRandom& random, std::vector<VertexIndex>& landmarks) {
  BallCover cover(tree, order, squaredDelta);
  const UnclaimedSet& unclaimed = cover.Unclaimed();
  std::vector<int> landmarkSlots;
  while (!unclaimed.Empty()) {
    Progress::Reached(static_cast<std::uint64_t>(tree.Size() - unclaimed.Size()));
    const VertexIndex landmark = RandomSelect(unclaimed, random);
    const int centre = order.SlotOf(landmark);
    cover.ClaimBall(centre);
    // Only a negative radius leaves the centre outside its own ball; the loop would not end.
    if (unclaimed.Contains(landmark)) Fail("isolated point !!!");
    landmarks.push_back(landmark);
    landmarkSlots.push_back(centre);
  }
  return landmarkSlots;
}

// The landmarks' points, by ordinal, in a tree of their own.
KdTree LandmarkTree(const KdTree& tree, const std::vector<int>& landmarkSlots) {
  PointCloud points(static_cast<PointDimension>(tree.dimension),
                    static_cast<PointCount>(landmarkSlots.size()));
  for (std::size_t ordinal = 0; ordinal < landmarkSlots.size(); ++ordinal) {
    std::copy_n(tree.At(landmarkSlots[ordinal]), tree.dimension,
                points.MutablePoint(static_cast<PointCount>(ordinal)));
  }
  return KdTree(points);
}

// Each point's colour, by input index, from the landmarks drawn, on every core: a block of
// the tree at a time, the landmarks whose ball may reach the block's box, then those that may
// reach each leaf's, then each point's owner among these.
//
// The draws' rule gives a point, landmark after landmark in draw order, to each one within
// delta strictly nearer to it than the one it has. That depends on nothing but the point's
// squared distances to the landmarks, and a landmark beyond delta changes nothing; so folding
// the same rule over the landmarks near the leaf, in ordinal order, with the distances the
// balls computed (the same float operations, the landmark's coordinates first), gives the same
// owner: the first landmark at the least distance among those within delta. Every landmark
// within delta of a point is near the boxes around it, box distances being no greater.
class NearestLandmarkColouring {
 public:
  NearestLandmarkColouring(const KdTree& tree, const std::vector<int>& landmarkSlots,
                           double squaredDelta)
      : tree_(tree), landmarks_(LandmarkTree(tree, landmarkSlots)), squaredDelta_(squaredDelta) {}

  std::vector<LandmarkOrdinal> Colours() const {
    std::vector<LandmarkOrdinal> colours =
        large_tables::Make<LandmarkOrdinal>(static_cast<std::size_t>(tree_.Size()), -1);
    if (tree_.nodes.empty()) return colours;
    if (IsBlock(0)) {
      Scratch scratch;
      ColourBlock(0, scratch, colours);
    }
    parallel::ForChunks(static_cast<std::ptrdiff_t>(tree_.nodes.size()), 1024,
                        [&](std::ptrdiff_t first, std::ptrdiff_t last) {
                          Scratch scratch;
                          for (std::ptrdiff_t node = first; node < last; ++node) {
                            if (IsBlock(static_cast<int>(node))) continue;
                            const KdTree::Node& n = tree_.nodes[node];
                            if (IsBlock(n.low)) ColourBlock(n.low, scratch, colours);
                            if (IsBlock(n.high)) ColourBlock(n.high, scratch, colours);
                          }
                        });
    return colours;
  }

 private:
  // A landmark near a box: its ordinal and its coordinates.
  struct Near {
    LandmarkOrdinal ordinal;
    const float* at;
  };
  // The landmarks near the block being coloured, and near its leaf being coloured.
  struct Scratch {
    std::vector<Near> nearBlock, nearLeaf;
  };
  // The subtrees of at most this many points and the leaves (of coincident points, they may
  // hold more), each the root or under a node that is neither, ask the landmarks' tree once.
  static constexpr int kBlockPoints = 64;

  bool IsBlock(int node) const {
    const KdTree::Node& n = tree_.nodes[node];
    return n.low < 0 || n.end - n.begin <= kBlockPoints;
  }
  const float* Low(int node) const {
    return &tree_.boxLow[static_cast<std::size_t>(node) * tree_.dimension];
  }
  const float* High(int node) const {
    return &tree_.boxHigh[static_cast<std::size_t>(node) * tree_.dimension];
  }

  void ColourBlock(int block, Scratch& scratch, std::vector<LandmarkOrdinal>& colours) const {
    std::vector<Near>& near = scratch.nearBlock;
    near.clear();
    landmarks_.ForEachPositionNearBox(Low(block), High(block), squaredDelta_, [&](int position) {
      near.push_back({landmarks_.pointIndex[position], landmarks_.At(position)});
    });
    std::sort(near.begin(), near.end(),
              [](const Near& a, const Near& b) { return a.ordinal < b.ordinal; });
    ColourLeavesOf(block, scratch, colours);
  }

  void ColourLeavesOf(int node, Scratch& scratch, std::vector<LandmarkOrdinal>& colours) const {
    const KdTree::Node& n = tree_.nodes[node];
    if (n.low >= 0) {
      ColourLeavesOf(n.low, scratch, colours);
      ColourLeavesOf(n.high, scratch, colours);
      return;
    }
    std::vector<Near>& nearLeaf = scratch.nearLeaf;
    nearLeaf.clear();
    for (const Near& landmark : scratch.nearBlock) {
      if (KdTree::SquaredBoxGap(landmark.at, landmark.at, Low(node), High(node), tree_.dimension) <=
          squaredDelta_) {
        nearLeaf.push_back(landmark);
      }
    }
    for (int slot = n.begin; slot < n.end; ++slot) {
      colours[tree_.pointIndex[slot]] = Owner(tree_.At(slot), nearLeaf);
    }
  }

  // The draws' rule over the landmarks near the point, in ordinal order.
  LandmarkOrdinal Owner(const float* point, const std::vector<Near>& near) const {
    double nearest = std::numeric_limits<double>::infinity();
    LandmarkOrdinal owner = -1;
    for (const Near& landmark : near) {
      const double d = KdTree::SquaredDistance(landmark.at, point, tree_.dimension, squaredDelta_);
      if (d <= squaredDelta_ && d < nearest) {
        nearest = d;
        owner = landmark.ordinal;
      }
    }
    return owner;
  }

  const KdTree& tree_;
  const KdTree landmarks_;
  const double squaredDelta_;
};

}  // namespace

Subsample DeltaSparseSamplingByEuclideanDistance(const PointCloud& points, double squaredDelta,
                                                 GlibcRandom& random) {
  return DeltaSparseSamplingByEuclideanDistance(KdTree(points), squaredDelta, random);
}

Subsample DeltaSparseSamplingByEuclideanDistance(const KdTree& tree, double squaredDelta,
                                                 GlibcRandom& random) {
  Subsample subsample;
  Progress::Stage stage("subsampling", static_cast<std::uint64_t>(tree.Size()));
  std::vector<int> landmarkSlots;
  {
    const SlotOrder order(tree.pointIndex);
    landmarkSlots = DrawLandmarks(tree, order, squaredDelta, random, subsample.landmarks);
  }
  subsample.colours = NearestLandmarkColouring(tree, landmarkSlots, squaredDelta).Colours();
  return subsample;
}

Subsample DeltaSparseSamplingByGraphDistance(const SimpleGraph& graph, float delta,
                                             GlibcRandom& random) {
  return DeltaSparseSamplingByGraphDistance(SearchNetwork(graph), {}, delta, random);
}

Subsample DeltaSparseSamplingByGraphDistance(const SearchNetwork& network,
                                             const std::vector<VertexIndex>& inputOf, float delta,
                                             GlibcRandom& random) {
  const SlotOrder order(inputOf);
  // A path through a vertex that keeps its landmark L, at distance best <= d from the centre,
  // goes on at least as far from the centre as the same steps from L: every vertex it reaches
  // is L's (when within delta of L) at a distance no greater, or beyond delta from the centre.
  // So the ball's search goes on only through the vertices it improves, and finds each of them
  // at its distance: the colours are those of the whole ball.
  Subsample subsample;
  {
    ImprovingSearch search(network);
    subsample = SubsampleByBalls(
        network.VertexCount(), order,
        [&](int centre, auto&& take) { search.Improve(centre, static_cast<double>(delta), take); },
        random);
  }
  InInputOrder(order, subsample.colours);
  return subsample;
}
