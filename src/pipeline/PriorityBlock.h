#ifndef CORVANE_PRIORITY_BLOCK_H
#define CORVANE_PRIORITY_BLOCK_H

#include <cstdint>
#include <memory>
#include <vector>

#include "Scale.h"
#include "Vocabulary.h"
#include "complex/ColourSets.h"
#include "points/KdTree.h"
#include "points/PointCloud.h"
#include "sampling/DijkstraSearch.h"
#include "sampling/PriorityRounds.h"
#include "sampling/SearchNetwork.h"

// The index of a point in a cluster's whole input, 64 bits: the input may hold more points
// than a VertexIndex numbers; a block's own rows are few enough for one.
using GlobalIndex = std::int64_t;

// A block's colour sets of one dimension. The table's firstMet holds only each set's place in
// the list of its first clique's largest vertex (WalkKey.h), that vertex's global index is in
// `vertex`: a walk key of 64-bit global indices would not fit in 64 bits.
struct BlockColourSets {
  ColourSetTable table;
  std::vector<GlobalIndex> vertex;
};

// Every block's sets (per block, dimensions 1 to dim) reduced to each set once, with its least
// (vertex, place) as a walk key whose vertex is the rank of the global index among all the
// sets' vertices: ranks keep the order of the indices, so the keys order the sets as the
// single machine's walk does, and they fit the key's 32 bits (one per set at most).
std::vector<ColourSetTable> ReducedColourSets(
    const std::vector<std::vector<BlockColourSets>>& perBlock, int dim);

// One block of a point cloud split in space for the priority order: its own points and a
// halo of the points of other blocks within max(delta, dim * epsilon) of it, in ascending
// global index. It decides its own points in rounds, given the halo's states between rounds,
// colours them, and lists the colour sets of the cliques that end in them (ColourSets.h).
// Blocks whose own points cover the cloud, each with such a halo, together give exactly the
// single-machine priority order's landmarks, colours and complex.
//
// A block lives through many rounds, so it keeps only what they search: the kd-tree (its
// coloured graph is joined from the tree when the colours are known) or, for graph
// distance, the search network joined straight from a tree, in the tree's order. The points
// are not kept.
class PriorityBlock {
 public:
  PriorityBlock(const PointCloud& points, std::vector<GlobalIndex> globalIndex,
                std::vector<bool> owned, Scale epsilon, Scale delta, bool useGraphDistance,
                std::uint64_t seed);

  // The halo's radius, max(delta, dim * epsilon), taken a little wide so that no point within
  // it is missed by a box distance computed in another precision.
  static double HaloRadius(Scale epsilon, Scale delta, int dim);

  std::size_t Size() const { return globalIndex_.size(); }
  PriorityRounds& Rounds() { return *rounds_; }
  const PriorityRounds& Rounds() const { return *rounds_; }

  // The colour sets of the cliques ending in own points, up to dimension `dim`, given the
  // colour of every point of the block. With `births`, the block's points, the tables carry
  // the births of a run with births (squared lengths, SetSquaredEdgeLengths).
  std::vector<BlockColourSets> ColourSets(const std::vector<LandmarkOrdinal>& colours, int dim,
                                          const PointCloud* births = nullptr) const;

 private:
  PriorityRounds::BallSearch TreeBalls(const PointCloud& points, Scale delta);
  PriorityRounds::BallSearch NetworkBalls(const PointCloud& points, Scale epsilon, Scale delta);

  std::vector<GlobalIndex> globalIndex_;
  std::vector<bool> owned_;
  Scale epsilon_;
  std::unique_ptr<KdTree> tree_;
  // The tree (or network) position of each point, for the ball of a point.
  std::vector<int> positionOf_;
  std::unique_ptr<SearchNetwork> network_;
  // The point at each network position.
  std::vector<VertexIndex> inputOf_;
  std::vector<DijkstraSearch> searches_;
  std::unique_ptr<PriorityRounds> rounds_;
};

#endif
