#ifndef CORVANE_SUBSAMPLING_H
#define CORVANE_SUBSAMPLING_H

#include <cstdint>
#include <map>
#include <vector>

#include "points/PointSet.h"
#include "graph/SimpleGraph.h"


// The vertices of 0..n-1 that no landmark's ball has reached yet: one bit per vertex in
// 64-bit words, and a Fenwick tree of the words' member counts. Selecting the member at a
// position and removing a member both cost O(log n), so drawing thousands of landmarks from
// millions of vertices stays cheap; the tree is 64 times smaller than one over the vertices,
// so a removal touches cached memory.
class UnclaimedSet {
 public:
  std::vector<std::uint64_t> words;  // bit v % 64 of word v / 64: v is a member
  std::vector<int> counts;           // Fenwick tree over the words' member counts, 1-based
  int size = 0;
  int highestStep = 0;  // largest power of two not above the number of words

  // Holds every vertex 0..n-1.
  explicit UnclaimedSet(int n);
  bool Empty() const { return size == 0; }
  int Size() const { return size; }
  // The member at `position` (from 0) in ascending order; 0 <= position < Size().
  int Select(int position) const;
  // `v` must be a member.
  void Remove(int v);
};

// The member at position rand() % Size() in ascending order; the set must not be empty.
int RandomSelect(const UnclaimedSet& unclaimed);

// The neighbourhood graph: one vertex per point and an edge of weight 0 between every two
// distinct points whose squared distance is at most `sqRadius`. Coincident points are
// neighbours at distance 0.
void BuildNeighbourhoodGraph(SimpleGraph& graph, const PointSet& points, double sqRadius);

// The vertices of `graph` with their colours, and only the edges between different colours.
// Leaves `colouredGraph.colorCount` as it was.
void SetColorMappingAndExtractColoredGraph(const std::vector<int>& colours,
                                           const SimpleGraph& graph, SimpleGraph& colouredGraph);

// Landmarks pairwise farther apart than the radius, drawn at random from the vertices not yet
// claimed; every vertex is coloured with the ordinal of its nearest landmark, ties going to
// the landmark chosen first. `colours` must hold at least one entry per vertex.
void Subsampling_EuclideanDistance(double sqDelta, const PointSet& points,
                                   std::map<int, int>& landmarks, std::vector<int>& colours);
// The same by shortest-path distance over the edge weights; `delta` must not be negative and
// `landmarks` is expected empty.
void Subsampling_GraphDistance(float delta, const SimpleGraph& graph, std::map<int, int>& landmarks,
                               std::vector<int>& colours);


#endif
