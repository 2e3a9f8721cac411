#include "points/KdTree.h"

#include <algorithm>
#include <numeric>

#include "LargeTables.h"

namespace {

// Below this many points a subtree is built on the thread that reached it.
constexpr int kParallelBuildPoints = 1 << 15;

}  // namespace

KdTree::KdTree(const PointCloud& points) : dimension(static_cast<int>(points.Dimension())) {
  const int n = static_cast<int>(points.Size());
  if (n == 0) return;
  coordinates = large_tables::Make<float>(static_cast<std::size_t>(n) * dimension);
  parallel::For(n, [&](std::ptrdiff_t i) {
    std::copy_n(points.Point(static_cast<PointCount>(i)), dimension,
                coordinates.begin() + std::size_t(i) * dimension);
  });
  pointIndex = large_tables::Make<int>(n);
  std::iota(pointIndex.begin(), pointIndex.end(), 0);
  std::vector<float> cellLow(dimension), cellHigh(dimension);
  BoundingBox(0, n, cellLow.data(), cellHigh.data());
  Subtree tree;
  parallel::FirstFailure failure;
#pragma omp parallel
#pragma omp single
  failure.Run([&] { Build(tree, 0, n, cellLow, cellHigh); });
  failure.Rethrow();
  nodes = std::move(tree.nodes);
  boxLow = std::move(tree.boxLow);
  boxHigh = std::move(tree.boxHigh);
  for (int node = 0; node < static_cast<int>(nodes.size()); ++node) {
    if (nodes[node].low < 0) leaves_.push_back(node);
  }
}

void KdTree::BoundingBox(int begin, int end, float* low, float* high) const {
  std::copy_n(At(begin), dimension, low);
  std::copy_n(At(begin), dimension, high);
  for (int i = begin + 1; i < end; ++i) {
    const float* p = At(i);
    for (int k = 0; k < dimension; ++k) {
      low[k] = std::min(low[k], p[k]);
      high[k] = std::max(high[k], p[k]);
    }
  }
}

void KdTree::SwapPositions(int a, int b) {
  std::swap_ranges(coordinates.begin() + std::size_t(a) * dimension,
                   coordinates.begin() + std::size_t(a + 1) * dimension,
                   coordinates.begin() + std::size_t(b) * dimension);
  std::swap(pointIndex[a], pointIndex[b]);
}

// Quickselect on the stored rows themselves, so every pass reads memory in order: afterwards
// no position before `nth` has a larger coordinate `axis` and none after it a smaller one.
void KdTree::SelectNth(int begin, int end, int nth, int axis) {
  auto key = [&](int position) { return At(position)[axis]; };
  while (end - begin > 2) {
    int middle = begin + (end - begin) / 2;
    float a = key(begin), b = key(middle), c = key(end - 1);
    float pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
    int i = begin, j = end - 1;
    while (i <= j) {
      while (key(i) < pivot) ++i;
      while (key(j) > pivot) --j;
      if (i <= j) SwapPositions(i++, j--);
    }
    if (nth <= j) {
      end = j + 1;
    } else if (nth >= i) {
      begin = i;
    } else {
      return;
    }
  }
  if (end - begin == 2 && key(begin) > key(begin + 1)) SwapPositions(begin, begin + 1);
}

// Splits the cell at the median along its widest side; a node's box is the tight box of its
// points, made from its children's boxes. Appends the subtree to `tree` in pre-order.
void KdTree::Build(Subtree& tree, int begin, int end, std::vector<float>& cellLow,
                   std::vector<float>& cellHigh) {
  int node = static_cast<int>(tree.nodes.size());
  tree.nodes.push_back(Node{begin, end, -1, -1});
  tree.boxLow.resize(tree.boxLow.size() + dimension);
  tree.boxHigh.resize(tree.boxHigh.size() + dimension);
  int widest = 0;
  for (int k = 1; k < dimension; ++k) {
    if (cellHigh[k] - cellLow[k] > cellHigh[widest] - cellLow[widest]) widest = k;
  }
  if (end - begin <= kLeafSize || !(cellHigh[widest] - cellLow[widest] > 0.0f)) {
    BoundingBox(begin, end, tree.boxLow.data() + std::size_t(node) * dimension,
                tree.boxHigh.data() + std::size_t(node) * dimension);
    return;
  }
  int middle = begin + (end - begin) / 2;
  SelectNth(begin, end, middle, widest);
  BuildChildren(tree, node, middle, widest, At(middle)[widest], cellLow, cellHigh);
  UniteChildBoxes(tree, node);
}

// A large node's halves are built as two tasks into subtrees of their own and spliced after
// it, low half first, which is the order the sequential recursion gives.
void KdTree::BuildChildren(Subtree& tree, int node, int middle, int widest, float cut,
                           std::vector<float>& cellLow, std::vector<float>& cellHigh) {
  const int begin = tree.nodes[node].begin, end = tree.nodes[node].end;
  if (end - begin < kParallelBuildPoints) {
    const float savedHigh = cellHigh[widest], savedLow = cellLow[widest];
    cellHigh[widest] = cut;
    tree.nodes[node].low = static_cast<int>(tree.nodes.size());
    Build(tree, begin, middle, cellLow, cellHigh);
    cellHigh[widest] = savedHigh;
    cellLow[widest] = cut;
    tree.nodes[node].high = static_cast<int>(tree.nodes.size());
    Build(tree, middle, end, cellLow, cellHigh);
    cellLow[widest] = savedLow;
    return;
  }
  std::vector<float> lowCellLow = cellLow, lowCellHigh = cellHigh;
  std::vector<float> highCellLow = cellLow, highCellHigh = cellHigh;
  lowCellHigh[widest] = cut;
  highCellLow[widest] = cut;
  Subtree low, high;
  parallel::FirstFailure failure;
#pragma omp task shared(low, lowCellLow, lowCellHigh, failure)
  failure.Run([&] { Build(low, begin, middle, lowCellLow, lowCellHigh); });
#pragma omp task shared(high, highCellLow, highCellHigh, failure)
  failure.Run([&] { Build(high, middle, end, highCellLow, highCellHigh); });
#pragma omp taskwait
  failure.Rethrow();
  tree.nodes[node].low = static_cast<int>(tree.nodes.size());
  Splice(tree, low);
  tree.nodes[node].high = static_cast<int>(tree.nodes.size());
  Splice(tree, high);
}

void KdTree::Splice(Subtree& tree, const Subtree& child) const {
  const int offset = static_cast<int>(tree.nodes.size());
  for (Node n : child.nodes) {
    if (n.low >= 0) {
      n.low += offset;
      n.high += offset;
    }
    tree.nodes.push_back(n);
  }
  tree.boxLow.insert(tree.boxLow.end(), child.boxLow.begin(), child.boxLow.end());
  tree.boxHigh.insert(tree.boxHigh.end(), child.boxHigh.begin(), child.boxHigh.end());
}

void KdTree::UniteChildBoxes(Subtree& tree, int node) const {
  std::size_t base = std::size_t(node) * dimension;
  std::size_t a = std::size_t(tree.nodes[node].low) * dimension;
  std::size_t b = std::size_t(tree.nodes[node].high) * dimension;
  for (int k = 0; k < dimension; ++k) {
    tree.boxLow[base + k] = std::min(tree.boxLow[a + k], tree.boxLow[b + k]);
    tree.boxHigh[base + k] = std::max(tree.boxHigh[a + k], tree.boxHigh[b + k]);
  }
}

double KdTree::PointToBox(const float* query, int node) const {
  const float* low = boxLow.data() + std::size_t(node) * dimension;
  const float* high = boxHigh.data() + std::size_t(node) * dimension;
  double sum = 0.0;
  for (int k = 0; k < dimension; ++k) {
    double t = 0.0;
    if (query[k] < low[k]) {
      t = static_cast<double>(low[k]) - static_cast<double>(query[k]);
    } else if (query[k] > high[k]) {
      t = static_cast<double>(query[k]) - static_cast<double>(high[k]);
    }
    sum += t * t;
  }
  return sum;
}

double KdTree::BoxToBox(int a, int b) const {
  const float* lowA = boxLow.data() + std::size_t(a) * dimension;
  const float* highA = boxHigh.data() + std::size_t(a) * dimension;
  const float* lowB = boxLow.data() + std::size_t(b) * dimension;
  const float* highB = boxHigh.data() + std::size_t(b) * dimension;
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

void KdTree::CollectPartners(int leaf, int node, double sqRadius, bool laterOnly,
                             std::vector<int>& partners) const {
  const Node& n = nodes[node];
  if ((laterOnly && n.end <= nodes[leaf].begin) || BoxToBox(leaf, node) > sqRadius) return;
  if (n.low < 0) {
    partners.push_back(node);
    return;
  }
  CollectPartners(leaf, n.low, sqRadius, laterOnly, partners);
  CollectPartners(leaf, n.high, sqRadius, laterOnly, partners);
}
