#ifndef CORVANE_KD_TREE_H
#define CORVANE_KD_TREE_H

#include <cstddef>
#include <vector>

#include "io/Progress.h"
#include "points/PointSet.h"

// An exact fixed-radius search structure over the points of a PointSet.
//
// Squared distances are the double sums, in coordinate order, of the squared differences of
// the float coordinates widened to double; a point is within the radius when that sum is at
// most the squared radius, so boundary pairs are decided exactly as a brute-force scan
// decides them. Pruning uses box distances computed term by term the same way, which by the
// monotonicity of rounding never exceed the distance of any point inside the box, so no
// boundary point is ever pruned.
//
// Points are stored in leaf order (spatially coherent), which makes the self-join that
// builds the neighbourhood graph several times faster than a query per point in input order.
class KdTree {
 public:
  struct Node {
    int begin;  // range of positions [begin, end) in leaf order
    int end;
    int low;  // children; -1 for a leaf
    int high;
  };

  int dimension = 0;
  std::vector<float> coordinates;  // point at position k: [k * dimension, (k + 1) * dimension)
  std::vector<int> pointIndex;     // position -> index of the point in the PointSet
  std::vector<Node> nodes;         // nodes[0] is the root when there is any point
  std::vector<float> boxLow;       // bounding box of node k: [k * dimension, ...)
  std::vector<float> boxHigh;

  static constexpr int kLeafSize = 12;

  explicit KdTree(const PointSet& points);

  // Calls visit(pointIndex, squaredDistance) for every point within the radius of `query`
  // (dimension floats), the query's own point included when it is one of the points.
  template <typename Visit>
  void ForEachWithin(const float* query, double sqRadius, Visit&& visit) const;

  // Calls visit(a, b) once for every unordered pair of distinct points within the radius of
  // each other; a and b are PointSet indices in no particular order.
  template <typename Visit>
  void ForEachPairWithin(double sqRadius, Visit&& visit) const;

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
  int Build(int begin, int end, std::vector<float>& cellLow, std::vector<float>& cellHigh);
  void BoundingBox(int begin, int end, float* low, float* high) const;
  void UniteChildBoxes(int node);
  void SwapPositions(int a, int b);
  void SelectNth(int begin, int end, int nth, int axis);
  double PointToBox(const float* query, int node) const;
  double BoxToBox(int a, int b) const;
  void CollectPartners(int leaf, int node, double sqRadius, std::vector<int>& partners) const;
  const float* At(int position) const {
    return coordinates.data() + static_cast<std::size_t>(position) * dimension;
  }
};

template <typename Visit>
void KdTree::ForEachWithin(const float* query, double sqRadius, Visit&& visit) const {
  if (nodes.empty()) return;
  int stack[128];
  int depth = 0;
  stack[depth++] = 0;
  while (depth > 0) {
    int node = stack[--depth];
    if (PointToBox(query, node) > sqRadius) continue;
    const Node& n = nodes[node];
    if (n.low >= 0) {
      stack[depth++] = n.high;
      stack[depth++] = n.low;
      continue;
    }
    for (int k = n.begin; k < n.end; ++k) {
      double d = SquaredDistance(query, At(k), dimension, sqRadius);
      if (d <= sqRadius) visit(pointIndex[k], d);
    }
  }
}

template <typename Visit>
void KdTree::ForEachPairWithin(double sqRadius, Visit&& visit) const {
  std::vector<int> partners;
  for (int leaf = 0; leaf < static_cast<int>(nodes.size()); ++leaf) {
    const Node& a = nodes[leaf];
    if (a.low >= 0) continue;
    Progress::Advance(static_cast<std::uint64_t>(a.end - a.begin));
    partners.clear();
    CollectPartners(leaf, 0, sqRadius, partners);
    for (int other : partners) {
      const Node& b = nodes[other];
      for (int i = a.begin; i < a.end; ++i) {
        const float* p = At(i);
        if (other != leaf && PointToBox(p, other) > sqRadius) continue;
        for (int j = other == leaf ? i + 1 : b.begin; j < b.end; ++j) {
          if (SquaredDistance(p, At(j), dimension, sqRadius) <= sqRadius) {
            visit(pointIndex[i], pointIndex[j]);
          }
        }
      }
    }
  }
}

#endif
