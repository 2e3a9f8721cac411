#ifndef CORVANE_KD_TREE_H
#define CORVANE_KD_TREE_H

#include <cstddef>
#include <vector>

#include "LargeTables.h"
#include "Parallel.h"
#include "io/Progress.h"
#include "points/PointCloud.h"

// An exact fixed-radius search structure over the points of a PointCloud.
//
// Squared distances are the double sums, in coordinate order, of the squared differences of
// the float coordinates widened to double; a point is within the radius when that sum is at
// most the squared radius, so boundary pairs are decided exactly as a brute-force scan
// decides them. Pruning uses box distances computed term by term the same way, which by the
// monotonicity of rounding never exceed the distance of any point inside the box, so no
// boundary point is ever pruned.
//
// Points are stored in leaf order (spatially coherent), which makes the self-join that
// builds the neighbourhood graph several times faster than a query per point in input order;
// work indexed by position instead of input index reads memory in that order too. The tree
// is built and joined on every core; its layout depends on the points alone.
//
// That leaf-order copy of the coordinates is the tree's own; the cloud it was built from is
// not read afterwards. Reading the cloud in place through pointIndex instead saves the copy
// (4 bytes a coordinate) but makes the join slower: on the 10^6-point torus with about 60
// neighbours, one thread, the neighbour stage took 3.25-3.35 s without the copy against
// 2.90-3.11 s with it, for 12 MB.
class KdTree {
 public:
  struct Node {
    int begin;  // range of positions [begin, end) in leaf order
    int end;
    int low;  // children; -1 for a leaf
    int high;
  };

  int dimension = 0;
  large_tables::Table<float> coordinates;  // point at position k: [k * dimension, ...)
  std::vector<int> pointIndex;             // position -> index of the point in the PointCloud
  large_tables::Table<Node> nodes;         // nodes[0] is the root when there is any point
  large_tables::Table<float> boxLow;       // bounding box of node k: [k * dimension, ...)
  large_tables::Table<float> boxHigh;

  static constexpr int kLeafSize = 12;

  // Copies the points in leaf order; `points` may go once the tree is built.
  explicit KdTree(const PointCloud& points);

  int Size() const { return static_cast<int>(pointIndex.size()); }
  const float* At(int position) const {
    return coordinates.data() + static_cast<std::size_t>(position) * dimension;
  }

  // Calls visit(position, squaredDistance) for every point within the radius of `query`
  // (dimension floats), the query's own point included when it is one of the points.
  template <typename Visit>
  void ForEachPositionWithin(const float* query, double sqRadius, Visit&& visit) const;
  // Calls visit(position) for every point whose squared distance to the box [low, high]
  // (dimension floats each), summed term by term as the box distances are, is within the
  // radius: every point within the radius of some point of the box is among them.
  template <typename Visit>
  void ForEachPositionNearBox(const float* low, const float* high, double sqRadius,
                              Visit&& visit) const;
  // The same with the points' PointCloud indices.
  template <typename Visit>
  void ForEachWithin(const float* query, double sqRadius, Visit&& visit) const {
    ForEachPositionWithin(query, sqRadius,
                          [&](int position, double d) { visit(pointIndex[position], d); });
  }

  // Calls visit(a, b) once for every unordered pair of positions a < b of points within the
  // radius of each other, on every core: calls for different pairs run concurrently.
  template <typename Visit>
  void ForEachPairWithin(double sqRadius, Visit&& visit) const;

  // Calls visit(position, neighbours) once for every position, on every core: `neighbours`
  // holds, ascending, the positions j of the other points within the radius for which
  // consider(position, j) holds. The test comes before the distance, so a caller that keeps
  // few of the pairs pays for few distances. Calls for different positions run concurrently,
  // each position's call on one thread.
  template <typename Consider, typename Visit>
  void ForEachNeighbourRow(double sqRadius, Consider&& consider, Visit&& visit) const;

  // The squared distance between the boxes [lowA, highA] and [lowB, highB] of `dimension`
  // coordinates (a point is a box whose corners coincide), term by term as SquaredDistance
  // sums: by the monotonicity of rounding never above that of a point of one and a point of
  // the other.
  static double SquaredBoxGap(const float* lowA, const float* highA, const float* lowB,
                              const float* highB, int dimension) {
    double sum = 0.0;
    for (int k = 0; k < dimension; ++k) {
      double t = 0.0;
      if (highA[k] < lowB[k]) {
        t = static_cast<double>(lowB[k]) - static_cast<double>(highA[k]);
      } else if (highB[k] < lowA[k]) {
        t = static_cast<double>(lowA[k]) - static_cast<double>(highB[k]);
      }
      sum += t * t;
    }
    return sum;
  }

  // The squared distance of two points of `dimension` coordinates, or a value above
  // `sqRadius` as soon as the partial sum exceeds it.
  static double SquaredDistance(const float* a, const float* b, int dimension, double sqRadius) {
    double sum = 0.0;
    for (int k = 0; k < dimension; ++k) {
      double t = static_cast<double>(a[k]) - static_cast<double>(b[k]);
      sum += t * t;
      if (sum > sqRadius) return sum;
    }
    return sum;
  }

 private:
  // A subtree built on one thread: its nodes, numbered from 0 in pre-order, are nodes[first]
  // to nodes[first + count - 1], with their boxes. The parts built on other threads are
  // numbered in pre-order when all are built, so the numbering is the same on any number of
  // threads.
  struct Subtree {
    int first = 0;
    int count = 0;
    int leafCount = 0;
  };

  // A subtree as the build leaves it: a large node with its two halves, built side by side,
  // or, without halves, a subtree built on one thread. Numbered in place once all is built.
  struct Part;
  struct PassStops;

  void BuildPart(Part& part, int begin, int end, int first, parallel::FirstFailure& failure);
  void Build(Subtree& tree, int begin, int end, std::vector<float>& cellLow,
             std::vector<float>& cellHigh);
  void BuildChildren(Subtree& tree, int node, int middle, int widest, float cut,
                     std::vector<float>& cellLow, std::vector<float>& cellHigh);
  void Number(const Part& root);
  void CopyWithRootCell(const PointCloud& points, std::vector<float>& low,
                        std::vector<float>& high);
  void BoundingBox(int begin, int end, float* low, float* high) const;
  void UniteChildBoxes(int node);
  void SwapPositions(int a, int b);
  void SelectNth(int begin, int end, int nth, int axis, bool shared);
  void TradeAcrossPivot(int begin, int end, int axis, float pivot, PassStops& stops, int& i,
                        int& j);
  double PointToBox(const float* query, int node) const;
  double BoxToBox(int a, int b) const;
  // Walks the tree from the root in position order, into the nodes for which enter(node)
  // holds, calling visitLeaf(leaf) for each leaf entered.
  template <typename Enter, typename VisitLeaf>
  void ForEachLeafEntered(Enter&& enter, VisitLeaf&& visitLeaf) const;
  // The leaves whose boxes come within the radius of the box of `leaf`, itself included, in
  // position order; with `laterOnly` only those not before it.
  void CollectPartners(int leaf, int node, double sqRadius, bool laterOnly,
                       std::vector<int>& partners) const;
  // ForEachNeighbourRow's rows of the leaves first..last-1, on the calling thread.
  template <typename Consider, typename Visit>
  void NeighbourRowsOfLeaves(std::ptrdiff_t first, std::ptrdiff_t last, double sqRadius,
                             Consider& consider, Visit& visit) const;

  std::vector<int> leaves_;  // the leaf nodes, in position order
};

template <typename Enter, typename VisitLeaf>
void KdTree::ForEachLeafEntered(Enter&& enter, VisitLeaf&& visitLeaf) const {
  if (nodes.empty()) return;
  int stack[128];
  int depth = 0;
  stack[depth++] = 0;
  while (depth > 0) {
    const int node = stack[--depth];
    if (!enter(node)) continue;
    const Node& n = nodes[node];
    if (n.low >= 0) {
      stack[depth++] = n.high;
      stack[depth++] = n.low;
    } else {
      visitLeaf(n);
    }
  }
}

template <typename Visit>
void KdTree::ForEachPositionWithin(const float* query, double sqRadius, Visit&& visit) const {
  ForEachLeafEntered([&](int node) { return PointToBox(query, node) <= sqRadius; },
                     [&](const Node& leaf) {
                       for (int k = leaf.begin; k < leaf.end; ++k) {
                         const double d = SquaredDistance(query, At(k), dimension, sqRadius);
                         if (d <= sqRadius) visit(k, d);
                       }
                     });
}

template <typename Visit>
void KdTree::ForEachPositionNearBox(const float* low, const float* high, double sqRadius,
                                    Visit&& visit) const {
  ForEachLeafEntered(
      [&](int node) {
        const std::size_t corner = static_cast<std::size_t>(node) * dimension;
        return SquaredBoxGap(low, high, &boxLow[corner], &boxHigh[corner], dimension) <= sqRadius;
      },
      [&](const Node& leaf) {
        for (int k = leaf.begin; k < leaf.end; ++k) {
          if (SquaredBoxGap(low, high, At(k), At(k), dimension) <= sqRadius) visit(k);
        }
      });
}

template <typename Visit>
void KdTree::ForEachPairWithin(double sqRadius, Visit&& visit) const {
  parallel::ForChunks(
      static_cast<std::ptrdiff_t>(leaves_.size()), 16,
      [&](std::ptrdiff_t first, std::ptrdiff_t last) {
        std::vector<int> partners;
        for (std::ptrdiff_t l = first; l < last; ++l) {
          const int leaf = leaves_[l];
          Progress::Advance(static_cast<std::uint64_t>(nodes[leaf].end - nodes[leaf].begin));
          partners.clear();
          CollectPartners(leaf, 0, sqRadius, true, partners);
          for (int other : partners) {
            for (int i = nodes[leaf].begin; i < nodes[leaf].end; ++i) {
              const float* p = At(i);
              if (other != leaf && PointToBox(p, other) > sqRadius) continue;
              for (int j = other == leaf ? i + 1 : nodes[other].begin; j < nodes[other].end; ++j) {
                if (SquaredDistance(p, At(j), dimension, sqRadius) <= sqRadius) {
                  visit(i, j);
                }
              }
            }
          }
        }
      });
}

template <typename Consider, typename Visit>
void KdTree::ForEachNeighbourRow(double sqRadius, Consider&& consider, Visit&& visit) const {
  parallel::ForChunks(static_cast<std::ptrdiff_t>(leaves_.size()), 16,
                      [&](std::ptrdiff_t first, std::ptrdiff_t last) {
                        NeighbourRowsOfLeaves(first, last, sqRadius, consider, visit);
                      });
}

template <typename Consider, typename Visit>
void KdTree::NeighbourRowsOfLeaves(std::ptrdiff_t first, std::ptrdiff_t last, double sqRadius,
                                   Consider& consider, Visit& visit) const {
  std::vector<int> partners;
  std::vector<int> neighbours;
  for (std::ptrdiff_t l = first; l < last; ++l) {
    const Node& a = nodes[leaves_[l]];
    Progress::Advance(static_cast<std::uint64_t>(a.end - a.begin));
    partners.clear();
    CollectPartners(leaves_[l], 0, sqRadius, false, partners);
    for (int i = a.begin; i < a.end; ++i) {
      const float* p = At(i);
      neighbours.clear();
      for (int other : partners) {
        if (PointToBox(p, other) > sqRadius) continue;
        for (int j = nodes[other].begin; j < nodes[other].end; ++j) {
          if (j != i && consider(i, j) &&
              SquaredDistance(p, At(j), dimension, sqRadius) <= sqRadius) {
            neighbours.push_back(j);
          }
        }
      }
      visit(i, static_cast<const std::vector<int>&>(neighbours));
    }
  }
}

#endif
