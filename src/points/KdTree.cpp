#include "points/KdTree.h"

#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "LargeTables.h"

namespace {

// Below this many points a subtree is built on the thread that reached it.
constexpr int kParallelBuildPoints = 1 << 12;
// A selection pass over this many points or more, in a node built as a part, is shared by the
// team, in blocks of kPassBlockPoints points: the passes over the top nodes would otherwise
// keep the other threads waiting, the root's for a whole pass over the points. A shared pass
// costs less than the plain one even on a single thread, its stops found without a branch a
// key to mispredict (on the 10^6-point torus, one thread, a selection over 500,000 points took
// about 6 ms against 10), so every such node shares, on any number of threads.
constexpr int kParallelPassPoints = 1 << 15;
constexpr int kPassBlockPoints = 1 << 13;

// Calls body(k) for every k in [0, count) in a few tasks a thread of the running team, and
// waits for them: a task for each k spends more time in the team's task queue, which every
// thread locks, than in the work.
template <typename Body>
void EachInTasks(int count, Body& body) {
  constexpr int kTasksPerThread = 2;
  const int tasks = std::max(1, std::min(count, kTasksPerThread * omp_get_num_threads()));
#pragma omp taskloop num_tasks(tasks) shared(body)
  for (int k = 0; k < count; ++k) body(k);
}

int WidestSide(const std::vector<float>& low, const std::vector<float>& high) {
  int widest = 0;
  for (std::size_t k = 1; k < low.size(); ++k) {
    if (high[k] - low[k] > high[widest] - low[widest]) widest = static_cast<int>(k);
  }
  return widest;
}

// The nodes of subtrees of `points` and of points + 1 points (at least one) when no cell on
// the way down has zero width, the most they can have: the halves of both have `points` / 2
// or `points` / 2 + 1 points, so one pair a level gives both. O(log points).
struct MostNodesPair {
  std::size_t of, ofNext;
};
MostNodesPair MostNodesOf(int points) {
  constexpr int kLeaf = KdTree::kLeafSize;
  if (points + 1 <= kLeaf) return {1, 1};
  const MostNodesPair half = MostNodesOf(points / 2);
  const bool even = points % 2 == 0;
  const std::size_t of = points <= kLeaf ? 1 : 1 + half.of + (even ? half.of : half.ofNext);
  const std::size_t ofNext = 1 + (even ? half.of + half.ofNext : 2 * half.ofNext);
  return {of, ofNext};
}
std::size_t MostNodes(int points) {
  return MostNodesOf(points).of;
}

// A shared pass's stops: bit q % 64 of word q / 64 for the q-th position of the pass. A pass
// writes every word it reads.
using StopBits = large_tables::Table<std::uint64_t>;

int WordsFor(int bits) {
  return (bits + 63) / 64;
}
int BitCount(std::uint64_t word) {
  return __builtin_popcountll(word);
}
int LowestBit(std::uint64_t word) {
  return __builtin_ctzll(word);
}
int HighestBit(std::uint64_t word) {
  return 63 - __builtin_clzll(word);
}

// The k-th set bit (from 0) counting up from word `firstWord`, which must exist.
int NthBitUpward(const StopBits& bits, int firstWord, int k) {
  int word = firstWord;
  for (; k >= BitCount(bits[word]); ++word) k -= BitCount(bits[word]);
  std::uint64_t rest = bits[word];
  for (; k > 0; --k) rest &= rest - 1;
  return word * 64 + LowestBit(rest);
}

// The k-th set bit (from 0) counting down from the word before `endWord`, which must exist.
int NthBitDownward(const StopBits& bits, int endWord, int k) {
  int word = endWord - 1;
  for (; k >= BitCount(bits[word]); --word) k -= BitCount(bits[word]);
  std::uint64_t rest = bits[word];
  for (; k > 0; --k) rest &= ~(std::uint64_t{1} << HighestBit(rest));
  return word * 64 + HighestBit(rest);
}

// The set bits from bit `from` on, ascending; there must be as many as are asked for.
class BitsUpward {
 public:
  BitsUpward(const StopBits& bits, int from)
      : bits_(bits),
        word_(from / 64),
        rest_(bits[from / 64] & (~std::uint64_t{0} << (from % 64))) {}
  int Next() {
    while (rest_ == 0) rest_ = bits_[++word_];
    const int bit = LowestBit(rest_);
    rest_ &= rest_ - 1;
    return word_ * 64 + bit;
  }

 private:
  const StopBits& bits_;
  int word_;
  std::uint64_t rest_;
};

// The set bits from bit `from` down, descending; there must be as many as are asked for.
class BitsDownward {
 public:
  BitsDownward(const StopBits& bits, int from)
      : bits_(bits),
        word_(from / 64),
        rest_(bits[from / 64] & (~std::uint64_t{0} >> (63 - from % 64))) {}
  int Next() {
    while (rest_ == 0) rest_ = bits_[--word_];
    const int bit = HighestBit(rest_);
    rest_ &= ~(std::uint64_t{1} << bit);
    return word_ * 64 + bit;
  }

 private:
  const StopBits& bits_;
  int word_;
  std::uint64_t rest_;
};

}  // namespace

// The stops of a selection's shared passes, kept from pass to pass: the first is the longest.
struct KdTree::PassStops {
  StopBits leftBits, rightBits;  // bit q: position begin + q is a stop of that scan
  // Stops of the left scan before each block, of the right scan from each block on.
  std::vector<int> leftBefore, rightFrom;

  void Fit(int count, int blocks) {
    if (leftBits.size() < static_cast<std::size_t>(WordsFor(count))) {
      leftBits.resize(WordsFor(count));
      rightBits.resize(WordsFor(count));
    }
    leftBefore.assign(blocks + 1, 0);
    rightFrom.assign(blocks + 1, 0);
  }
};

struct KdTree::Part {
  std::vector<float> cellLow, cellHigh;  // the cell to split, until the part is built
  Node node{};
  std::unique_ptr<Part> lowHalf, highHalf;
  Subtree built;  // without halves: the whole subtree

  bool Halved() const { return lowHalf != nullptr; }
};

// The nodes and boxes are written in place, each part of the build in the room its most nodes
// take, where its nodes lie in the tree when no cell has zero width; the parts are moved
// together afterwards when some cell has.
KdTree::KdTree(const PointCloud& points) : dimension(static_cast<int>(points.Dimension())) {
  const int n = static_cast<int>(points.Size());
  if (n == 0) return;
  coordinates = large_tables::Unwritten<float>(static_cast<std::size_t>(n) * dimension);
  pointIndex = large_tables::Make<int>(n);
  nodes = large_tables::Unwritten<Node>(MostNodes(n));
  boxLow = large_tables::Unwritten<float>(nodes.size() * dimension);
  boxHigh = large_tables::Unwritten<float>(nodes.size() * dimension);
  std::vector<float> cellLow, cellHigh;
  CopyWithRootCell(points, cellLow, cellHigh);
  Part root{std::move(cellLow), std::move(cellHigh), {}, {}, {}, {}};
  parallel::FirstFailure failure;
  // A tree too small to be built in parts, such as the landmarks' own, wakes no team.
#pragma omp parallel if (n >= kParallelBuildPoints)
#pragma omp single
  failure.Run([&] { BuildPart(root, 0, n, 0, failure); });
  failure.Rethrow();
  Number(root);
}

// The points copied in input order with their bounding box, block by block on every thread,
// in one pass over them. Each block's fold starts from the first point, as the fold over all
// points does, so the box is the same whatever the blocks.
void KdTree::CopyWithRootCell(const PointCloud& points, std::vector<float>& low,
                              std::vector<float>& high) {
  const BlockSplit blocks(static_cast<std::size_t>(Size()), kPassBlockPoints);
  std::vector<float> blockLow(blocks.size() * dimension), blockHigh(blocks.size() * dimension);
  const float* const first = points.Point(0);
  ForEachBlockInParallel(blocks, [&](std::size_t block) {
    std::vector<float> low(first, first + dimension), high = low;
    for (std::size_t i = blocks.Begin(block); i < blocks.End(block); ++i) {
      const float* p = points.Point(static_cast<PointCount>(i));
      std::copy_n(p, dimension, coordinates.begin() + i * dimension);
      pointIndex[i] = static_cast<int>(i);
      for (int k = 0; k < dimension; ++k) {
        low[k] = std::min(low[k], p[k]);
        high[k] = std::max(high[k], p[k]);
      }
    }
    std::copy(low.begin(), low.end(), blockLow.begin() + block * dimension);
    std::copy(high.begin(), high.end(), blockHigh.begin() + block * dimension);
  });
  low.assign(first, first + dimension);
  high.assign(first, first + dimension);
  for (std::size_t block = 0; block < blocks.size(); ++block) {
    for (int k = 0; k < dimension; ++k) {
      low[k] = std::min(low[k], blockLow[block * dimension + k]);
      high[k] = std::max(high[k], blockHigh[block * dimension + k]);
    }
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
// With `shared`, the long passes are shared by the team.
void KdTree::SelectNth(int begin, int end, int nth, int axis, bool shared) {
  auto key = [&](int position) { return At(position)[axis]; };
  PassStops stops;
  while (end - begin > 2) {
    int middle = begin + (end - begin) / 2;
    float a = key(begin), b = key(middle), c = key(end - 1);
    float pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
    int i = begin, j = end - 1;
    if (shared && end - begin >= kParallelPassPoints)
      TradeAcrossPivot(begin, end, axis, pivot, stops, i, j);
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

// The swaps of a pass up to where its two scans near each other, made by the team: the scan
// from the left stops at the keys not below the pivot, the one from the right at the keys not
// above it, and the k-th stop of the first trades with the k-th of the second for as long as
// it lies before it. Those swaps touch no position that either scan has still to read, so
// they are the pass's own, in the same places; i and j are left where the scans then stand,
// for the pass to go on from there. The k-th stops lie before each other exactly when some
// position has k stops of the first scan before it and k of the second from it on.
// One pass over the keys marks both scans' stops in bits, which the trades then read instead
// of the keys.
void KdTree::TradeAcrossPivot(int begin, int end, int axis, float pivot, PassStops& stops, int& i,
                              int& j) {
  const auto stopsLeft = [&](int p) { return !(At(p)[axis] < pivot); };
  const auto stopsRight = [&](int p) { return !(At(p)[axis] > pivot); };
  const int count = end - begin;
  const int blocks = (count + kPassBlockPoints - 1) / kPassBlockPoints;
  const auto blockBegin = [&](int block) {
    return static_cast<int>(std::min<std::int64_t>(count, std::int64_t{block} * kPassBlockPoints));
  };
  stops.Fit(count, blocks);
  StopBits& leftBits = stops.leftBits;
  StopBits& rightBits = stops.rightBits;
  std::vector<int>& leftBefore = stops.leftBefore;
  std::vector<int>& rightFrom = stops.rightFrom;
  auto mark = [&](int block) {
    int left = 0, right = 0;
    for (int word = blockBegin(block) / 64; word < WordsFor(blockBegin(block + 1)); ++word) {
      std::uint64_t leftWord = 0, rightWord = 0;
      const int last = std::min(count, (word + 1) * 64);
      for (int q = word * 64; q < last; ++q) {
        leftWord |= std::uint64_t{stopsLeft(begin + q)} << (q % 64);
        rightWord |= std::uint64_t{stopsRight(begin + q)} << (q % 64);
      }
      leftBits[word] = leftWord;
      rightBits[word] = rightWord;
      left += BitCount(leftWord);
      right += BitCount(rightWord);
    }
    leftBefore[block + 1] = left;
    rightFrom[block] = right;
  };
  EachInTasks(blocks, mark);
  for (int block = 0; block < blocks; ++block) leftBefore[block + 1] += leftBefore[block];
  for (int block = blocks; block > 0; --block) rightFrom[block - 1] += rightFrom[block];
  // The most trades, min(stops before p, stops from p) at its largest, where the two counts
  // cross: in the block before the first boundary with as many stops before it as from it.
  int crossing = 0;
  while (leftBefore[crossing] < rightFrom[crossing]) ++crossing;
  int trades = rightFrom[crossing];
  if (crossing > 0) {
    int before = leftBefore[crossing - 1], from = rightFrom[crossing - 1];
    trades = std::max(trades, before);
    for (int p = begin + blockBegin(crossing - 1); p < begin + blockBegin(crossing); ++p) {
      before += stopsLeft(p);
      from -= stopsRight(p);
      trades = std::max(trades, std::min(before, from));
    }
  }
  if (trades == 0) return;
  // Bit q of the k-th stop of the left scan, and of the right one, found in their blocks.
  const auto leftStop = [&](int k) {
    const int block = static_cast<int>(std::upper_bound(leftBefore.begin(), leftBefore.end(), k) -
                                       leftBefore.begin() - 1);
    return NthBitUpward(leftBits, blockBegin(block) / 64, k - leftBefore[block]);
  };
  const auto rightStop = [&](int k) {
    const int block = static_cast<int>(std::partition_point(rightFrom.begin(), rightFrom.end(),
                                                            [&](int from) { return from > k; }) -
                                       rightFrom.begin() - 1);
    return NthBitDownward(rightBits, WordsFor(blockBegin(block + 1)), k - rightFrom[block + 1]);
  };
  auto trade = [&](int part) {
    const int first = part * kPassBlockPoints;
    const int last =
        static_cast<int>(std::min<std::int64_t>(trades, std::int64_t{first} + kPassBlockPoints));
    BitsUpward left(leftBits, leftStop(first));
    BitsDownward right(rightBits, rightStop(first));
    for (int k = first; k < last; ++k) SwapPositions(begin + left.Next(), begin + right.Next());
  };
  EachInTasks((trades + kPassBlockPoints - 1) / kPassBlockPoints, trade);
  i = begin + leftStop(trades - 1) + 1;
  j = begin + rightStop(trades - 1) - 1;
}

// A large node's halves are built as two tasks, each a part of its own, which the node does
// not wait for: a thread that waits takes no task but its own children's, so the threads of
// the top nodes would sit idle once their halves were taken. The part's nodes go from node
// `first` on.
void KdTree::BuildPart(Part& part, int begin, int end, int first, parallel::FirstFailure& failure) {
  std::vector<float> cellLow = std::move(part.cellLow), cellHigh = std::move(part.cellHigh);
  const int widest = WidestSide(cellLow, cellHigh);
  if (end - begin < kParallelBuildPoints || !(cellHigh[widest] - cellLow[widest] > 0.0f)) {
    part.built.first = first;
    Build(part.built, begin, end, cellLow, cellHigh);
    return;
  }
  const int middle = begin + (end - begin) / 2;
  SelectNth(begin, end, middle, widest, true);
  const float cut = At(middle)[widest];
  part.node = Node{begin, end, -1, -1};
  part.lowHalf = std::make_unique<Part>(Part{cellLow, cellHigh, {}, {}, {}, {}});
  part.highHalf =
      std::make_unique<Part>(Part{std::move(cellLow), std::move(cellHigh), {}, {}, {}, {}});
  part.lowHalf->cellHigh[widest] = cut;
  part.highHalf->cellLow[widest] = cut;
  Part* const low = part.lowHalf.get();
  Part* const high = part.highHalf.get();
  const int lowFirst = first + 1;
  const int highFirst = lowFirst + static_cast<int>(MostNodes(middle - begin));
#pragma omp task firstprivate(low, begin, middle, lowFirst) shared(failure)
  failure.Run([&] { BuildPart(*low, begin, middle, lowFirst, failure); });
#pragma omp task firstprivate(high, middle, end, highFirst) shared(failure)
  failure.Run([&] { BuildPart(*high, middle, end, highFirst, failure); });
}

// Splits the cell at the median along its widest side; a node's box is the tight box of its
// points, made from its children's boxes. Adds the subtree to `tree`'s nodes in pre-order.
void KdTree::Build(Subtree& tree, int begin, int end, std::vector<float>& cellLow,
                   std::vector<float>& cellHigh) {
  const int node = tree.first + tree.count++;
  nodes[node] = Node{begin, end, -1, -1};
  const int widest = WidestSide(cellLow, cellHigh);
  if (end - begin <= kLeafSize || !(cellHigh[widest] - cellLow[widest] > 0.0f)) {
    BoundingBox(begin, end, boxLow.data() + std::size_t(node) * dimension,
                boxHigh.data() + std::size_t(node) * dimension);
    ++tree.leafCount;
    return;
  }
  int middle = begin + (end - begin) / 2;
  SelectNth(begin, end, middle, widest, false);
  BuildChildren(tree, node, middle, widest, At(middle)[widest], cellLow, cellHigh);
  UniteChildBoxes(node);
}

void KdTree::BuildChildren(Subtree& tree, int node, int middle, int widest, float cut,
                           std::vector<float>& cellLow, std::vector<float>& cellHigh) {
  const int begin = nodes[node].begin, end = nodes[node].end;
  const float savedHigh = cellHigh[widest], savedLow = cellLow[widest];
  cellHigh[widest] = cut;
  nodes[node].low = tree.first + tree.count;
  Build(tree, begin, middle, cellLow, cellHigh);
  cellHigh[widest] = savedHigh;
  cellLow[widest] = cut;
  nodes[node].high = tree.first + tree.count;
  Build(tree, middle, end, cellLow, cellHigh);
  cellLow[widest] = savedLow;
}

// The parts' nodes numbered in pre-order, low half first, which is the order the recursion
// on one thread gives. Every part was built where its nodes lie when all cells have width; it
// starts earlier once a part before it has fewer nodes than it has room for, and then the parts
// move, each to its place in new tables, on every thread. Then the leaves are listed and the
// halved nodes placed with their boxes.
void KdTree::Number(const Part& root) {
  struct Placed {
    const Part* part;
    int firstNode;
    Node node;  // a halved part's node, numbered
  };
  struct Walk {
    std::vector<Placed> whole, halved;
    int nodeCount = 0;
    int Place(const Part& part) {
      const int index = nodeCount;
      if (!part.Halved()) {
        whole.push_back(Placed{&part, index, Node{}});
        nodeCount += part.built.count;
        return index;
      }
      ++nodeCount;
      Node node = part.node;
      node.low = Place(*part.lowHalf);
      node.high = Place(*part.highHalf);
      halved.push_back(Placed{&part, index, node});
      return index;
    }
  } walk;
  walk.Place(root);
  const bool inPlace = static_cast<std::size_t>(walk.nodeCount) == nodes.size();
  large_tables::Table<Node> movedNodes;
  large_tables::Table<float> movedLow, movedHigh;
  if (!inPlace) {
    movedNodes = large_tables::Unwritten<Node>(static_cast<std::size_t>(walk.nodeCount));
    movedLow = large_tables::Unwritten<float>(movedNodes.size() * dimension);
    movedHigh = large_tables::Unwritten<float>(movedNodes.size() * dimension);
  }
  large_tables::Table<Node>& placedNodes = inPlace ? nodes : movedNodes;
  const std::ptrdiff_t parts = static_cast<std::ptrdiff_t>(walk.whole.size());
  std::vector<int> firstLeaf(walk.whole.size() + 1, 0);
  for (std::size_t k = 0; k < walk.whole.size(); ++k) {
    firstLeaf[k + 1] = firstLeaf[k] + walk.whole[k].part->built.leafCount;
  }
  leaves_.resize(static_cast<std::size_t>(firstLeaf.back()));
  parallel::ForEachPiece(parts, [&](std::ptrdiff_t k) {
    const Subtree& built = walk.whole[k].part->built;
    const int offset = walk.whole[k].firstNode;
    const int shift = offset - built.first;
    int leaf = firstLeaf[k];
    for (int local = 0; local < built.count; ++local) {
      Node n = nodes[built.first + local];
      if (n.low >= 0) {
        n.low += shift;
        n.high += shift;
      } else {
        leaves_[leaf++] = offset + local;
      }
      placedNodes[offset + local] = n;
    }
    if (inPlace) return;
    const std::size_t from = std::size_t(built.first) * dimension;
    const std::size_t to = std::size_t(offset) * dimension;
    const std::size_t length = std::size_t(built.count) * dimension;
    std::copy_n(boxLow.begin() + from, length, movedLow.begin() + to);
    std::copy_n(boxHigh.begin() + from, length, movedHigh.begin() + to);
  });
  if (!inPlace) {
    nodes = std::move(movedNodes);
    boxLow = std::move(movedLow);
    boxHigh = std::move(movedHigh);
  }
  // Children come before their parents in the walk's list.
  for (const Placed& placed : walk.halved) {
    nodes[placed.firstNode] = placed.node;
    UniteChildBoxes(placed.firstNode);
  }
}

void KdTree::UniteChildBoxes(int node) {
  const std::size_t base = std::size_t(node) * dimension;
  const std::size_t a = std::size_t(nodes[node].low) * dimension;
  const std::size_t b = std::size_t(nodes[node].high) * dimension;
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
  const std::size_t cornerA = std::size_t(a) * dimension, cornerB = std::size_t(b) * dimension;
  return SquaredBoxGap(boxLow.data() + cornerA, boxHigh.data() + cornerA, boxLow.data() + cornerB,
                       boxHigh.data() + cornerB, dimension);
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
