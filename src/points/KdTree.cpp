#include "points/KdTree.h"

#include <algorithm>
#include <numeric>

KdTree::KdTree(const PointSet& points) : dimension(static_cast<int>(points.dimension)) {
  const int n = static_cast<int>(points.points.size());
  if (n == 0) return;
  coordinates.resize(static_cast<std::size_t>(n) * dimension);
  for (int i = 0; i < n; ++i) {
    const LongVector& p = points.points[i];
    std::copy(p.values, p.values + dimension, coordinates.begin() + std::size_t(i) * dimension);
  }
  pointIndex.resize(n);
  std::iota(pointIndex.begin(), pointIndex.end(), 0);
  nodes.reserve(static_cast<std::size_t>(2 * (n / kLeafSize + 1)));
  std::vector<float> cellLow(dimension), cellHigh(dimension);
  BoundingBox(0, n, cellLow.data(), cellHigh.data());
  Build(0, n, cellLow, cellHigh);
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
// points, made from its children's boxes. Returns the node index.
int KdTree::Build(int begin, int end, std::vector<float>& cellLow, std::vector<float>& cellHigh) {
  int node = static_cast<int>(nodes.size());
  nodes.push_back(Node{begin, end, -1, -1});
  boxLow.resize(boxLow.size() + dimension);
  boxHigh.resize(boxHigh.size() + dimension);
  int widest = 0;
  for (int k = 1; k < dimension; ++k) {
    if (cellHigh[k] - cellLow[k] > cellHigh[widest] - cellLow[widest]) widest = k;
  }
  if (end - begin <= kLeafSize || !(cellHigh[widest] - cellLow[widest] > 0.0f)) {
    BoundingBox(begin, end, boxLow.data() + std::size_t(node) * dimension,
                boxHigh.data() + std::size_t(node) * dimension);
    return node;
  }
  int middle = begin + (end - begin) / 2;
  SelectNth(begin, end, middle, widest);
  float cut = At(middle)[widest];
  float savedHigh = cellHigh[widest], savedLow = cellLow[widest];
  cellHigh[widest] = cut;
  int lowChild = Build(begin, middle, cellLow, cellHigh);
  cellHigh[widest] = savedHigh;
  cellLow[widest] = cut;
  int highChild = Build(middle, end, cellLow, cellHigh);
  cellLow[widest] = savedLow;
  nodes[node].low = lowChild;
  nodes[node].high = highChild;
  UniteChildBoxes(node);
  return node;
}

void KdTree::UniteChildBoxes(int node) {
  std::size_t base = std::size_t(node) * dimension;
  std::size_t a = std::size_t(nodes[node].low) * dimension;
  std::size_t b = std::size_t(nodes[node].high) * dimension;
  for (int k = 0; k < dimension; ++k) {
    boxLow[base + k] = std::min(boxLow[a + k], boxLow[b + k]);
    boxHigh[base + k] = std::max(boxHigh[a + k], boxHigh[b + k]);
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

// Leaves at or after `leaf` in leaf order whose boxes come within the radius of its box.
void KdTree::CollectPartners(int leaf, int node, double sqRadius,
                             std::vector<int>& partners) const {
  const Node& n = nodes[node];
  if (n.end <= nodes[leaf].begin || BoxToBox(leaf, node) > sqRadius) return;
  if (n.low < 0) {
    partners.push_back(node);
    return;
  }
  CollectPartners(leaf, n.low, sqRadius, partners);
  CollectPartners(leaf, n.high, sqRadius, partners);
}
