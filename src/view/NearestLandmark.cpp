/*
 * Finds the landmark nearest to a point without measuring them all. The constructor builds a tree
 * of boxes over a permutation of the ordinals, each node owning a range of it. Find then walks the
 * tree, nearer box first, and skips boxes that cannot hold a better answer. Distances stay squared
 * throughout, so they compare directly.
 */
#include "view/NearestLandmark.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace {

double SquaredDistance(const float* a, const float* b, int dimension) {
  double sum = 0.0;
  for (int k = 0; k < dimension; ++k) {
    double t = static_cast<double>(a[k]) - static_cast<double>(b[k]);
    sum += t * t;
  }
  return sum;
}

}  // namespace

// Keeps a reference to `landmarks`, so that vector must outlive this object and stay unchanged.
NearestLandmark::NearestLandmark(const std::vector<float>& landmarks, int dimension)
    : landmarks_(landmarks), dimension_(dimension), order_(landmarks.size() / dimension) {
  std::iota(order_.begin(), order_.end(), 0u);
  Build(0, static_cast<int>(order_.size()));
}

const float* NearestLandmark::Landmark(std::uint32_t ordinal) const {
  return landmarks_.data() + static_cast<std::size_t>(ordinal) * dimension_;
}

// Needs a range that is not empty, since the box starts from its first landmark. Returns the
// node's index.
int NearestLandmark::Build(int begin, int end) {
  Node node;
  node.begin = begin;
  node.end = end;
  node.boxLow.assign(Landmark(order_[begin]), Landmark(order_[begin]) + dimension_);
  node.boxHigh = node.boxLow;
  for (int i = begin + 1; i < end; ++i) {
    const float* p = Landmark(order_[i]);
    for (int k = 0; k < dimension_; ++k) {
      node.boxLow[k] = std::min(node.boxLow[k], p[k]);
      node.boxHigh[k] = std::max(node.boxHigh[k], p[k]);
    }
  }
  int axis = 0;
  for (int k = 1; k < dimension_; ++k) {
    if (node.boxHigh[k] - node.boxLow[k] > node.boxHigh[axis] - node.boxLow[axis]) axis = k;
  }
  int index = static_cast<int>(nodes_.size());
  nodes_.push_back(std::move(node));
  if (end - begin <= kLeafSize) return index;
  // Nine landmarks split into 4 and 5, so neither half is ever empty.
  int middle = begin + (end - begin) / 2;
  std::nth_element(
      order_.begin() + begin, order_.begin() + middle, order_.begin() + end,
      [&](std::uint32_t a, std::uint32_t b) { return Landmark(a)[axis] < Landmark(b)[axis]; });
  int low = Build(begin, middle);
  int high = Build(middle, end);
  // The children are linked by index because the recursive calls grow nodes_, which may move its
  // elements.
  nodes_[index].low = low;
  nodes_[index].high = high;
  return index;
}

double NearestLandmark::BoxDistance(const Node& node, const float* point) const {
  double sum = 0.0;
  for (int k = 0; k < dimension_; ++k) {
    double below = static_cast<double>(node.boxLow[k]) - point[k];
    double above = static_cast<double>(point[k]) - node.boxHigh[k];
    // Zero on an axis where the point lies within the box: for a side from 2 to 5, point 1 gives
    // gap 1 and point 3 gives 0.
    double gap = std::max({below, above, 0.0});
    sum += gap * gap;
  }
  return sum;
}

std::uint32_t NearestLandmark::Find(const float* point) const {
  double best = std::numeric_limits<double>::infinity();
  std::uint32_t bestOrdinal = 0;
  std::vector<int> stack{0};
  while (!stack.empty()) {
    const Node& node = nodes_[stack.back()];
    stack.pop_back();
    // Only a box strictly farther than the best is skipped: it may hold an equally near
    // landmark with a smaller ordinal.
    if (BoxDistance(node, point) > best) continue;
    if (node.low >= 0) {
      bool lowFirst = BoxDistance(nodes_[node.low], point) <= BoxDistance(nodes_[node.high], point);
      // The nearer child is pushed last and so popped first, which lowers `best` early and lets
      // more boxes be skipped.
      stack.push_back(lowFirst ? node.high : node.low);
      stack.push_back(lowFirst ? node.low : node.high);
      continue;
    }
    for (int i = node.begin; i < node.end; ++i) {
      std::uint32_t ordinal = order_[i];
      double d = SquaredDistance(point, Landmark(ordinal), dimension_);
      if (d < best || (d == best && ordinal < bestOrdinal)) {
        best = d;
        bestOrdinal = ordinal;
      }
    }
  }
  return bestOrdinal;
}
