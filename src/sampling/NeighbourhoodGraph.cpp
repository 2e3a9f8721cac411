#include "sampling/NeighbourhoodGraph.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "LargeTables.h"
#include "Parallel.h"
#include "io/Progress.h"
#include "memory/MemoryBudget.h"

namespace {

// `norm(a - b)`: the differences squared and summed in a float in coordinate order, then the
// single-precision root. The same for (a, b) and (b, a).
float EuclideanLength(const float* a, const float* b, int dimension) {
  float sum = 0.0f;
  for (int k = 0; k < dimension; ++k) {
    float difference = a[k] - b[k];
    sum += difference * difference;
  }
  return sqrtf(sum);
}

// The heap's own share of a block, charged with each row.
constexpr std::uint64_t kHeapBlockBytes = 32;

// Room for rows made on many threads at once: each thread fills blocks of its own, which never
// move, so a row stays where it was written until the blocks go; a block's memory is first
// written by the rows. A row longer than a block gets a block of its own size. Each thread's
// state has a cache line of its own: the threads write it at every row.
class RowBlocks {
 public:
  explicit RowBlocks(int threads) : threads_(static_cast<std::size_t>(threads)) {}

  // Room for `size` entries, for the calling thread alone.
  VertexIndex* Room(std::size_t size) {
    ThreadBlocks& mine = threads_[static_cast<std::size_t>(omp_get_thread_num())];
    if (mine.capacity - mine.used < size) {
      const std::size_t capacity = std::max(kBlockEntries, size);
      mine.blocks.emplace_back(new VertexIndex[capacity]);
      mine.used = 0;
      mine.capacity = capacity;
    }
    VertexIndex* room = mine.blocks.back().get() + mine.used;
    mine.used += size;
    return room;
  }

 private:
  static constexpr std::size_t kBlockEntries = std::size_t{1} << 18;
  struct alignas(64) ThreadBlocks {
    std::vector<std::unique_ptr<VertexIndex[]>> blocks;
    std::size_t used = 0, capacity = 0;  // of the last block
  };
  std::vector<ThreadBlocks> threads_;
};

// The rows a thread made and the bytes they take, charged to the budget a few dozen rows at a
// time: two shared counters bumped at every row by every thread held the join to a few times
// one thread's speed.
class RowCharges {
 public:
  RowCharges(memory::Allowance& allowance, std::uint64_t total, int threads)
      : allowance_(allowance), total_(total), threads_(static_cast<std::size_t>(threads)) {}

  // A row of `bytes` made on the calling thread (0 for an empty row).
  void Made(std::uint64_t bytes) {
    Pending& mine = threads_[static_cast<std::size_t>(omp_get_thread_num())];
    ++mine.rows;
    mine.bytes += bytes;
    if (mine.rows == kRowsPerCharge) Charge(mine);
  }
  // Charges what every thread has left; once the rows are all made.
  void Finish() {
    for (Pending& pending : threads_) Charge(pending);
  }

 private:
  static constexpr std::uint64_t kRowsPerCharge = 64;
  struct alignas(64) Pending {
    std::uint64_t rows = 0, bytes = 0;
  };
  void Charge(Pending& pending) {
    const std::uint64_t made =
        rowsMade_.fetch_add(pending.rows, std::memory_order_relaxed) + pending.rows;
    if (pending.bytes > 0) allowance_.ChargePiece(pending.bytes, made, total_);
    pending = Pending();
  }

  memory::Allowance& allowance_;
  const std::uint64_t total_;
  std::atomic<std::uint64_t> rowsMade_{0};
  std::vector<Pending> threads_;
};

// Every point's neighbours with a larger PointCloud index for which keep(position,
// neighbourPosition) holds, ascending, by PointCloud index: each position's row is gathered
// on the thread that visits it, into that thread's blocks, then all are copied into one
// table, which holds the rows twice for a moment. Both tests are made before the distance:
// each pair is measured only at its smaller end, and on the coloured graph most pairs share a
// colour. The colour test goes first: neighbours in leaf order mostly share their colour, so
// it is a branch the processor guesses, where the index test in the input's random order is a
// coin toss. Each row of n neighbours is taken from the memory budget, n * bytesPerNeighbour
// plus a heap block's share, with the thread's other rows of its batch (RowCharges), before
// the batch's last row is made; with `tableApart`, the table is taken from it too before it
// is made.
template <typename Keep>
CompressedRows KeptRowsAbove(const KdTree& tree, double sqRadius, Keep&& keep,
                             memory::Allowance& allowance, std::uint64_t bytesPerNeighbour,
                             bool tableApart) {
  const auto above = [&](int position, int other) {
    return keep(position, other) && tree.pointIndex[other] > tree.pointIndex[position];
  };
  const auto n = static_cast<std::size_t>(tree.Size());
  // The rows by position, each written by the visit of its position, their lengths by
  // PointCloud index, summed into the row starts.
  large_tables::Table<const VertexIndex*> rowAt = large_tables::Unwritten<const VertexIndex*>(n);
  std::vector<std::uint64_t> rowStart = large_tables::Make<std::uint64_t>(n + 1, 0);
  RowBlocks blocks(omp_get_max_threads());
  RowCharges charges(allowance, n, omp_get_max_threads());
  tree.ForEachNeighbourRow(sqRadius, above, [&](int position, const std::vector<int>& neighbours) {
    if (neighbours.empty()) {
      charges.Made(0);
      rowAt[position] = nullptr;
      return;
    }
    charges.Made(bytesPerNeighbour * neighbours.size() + kHeapBlockBytes);
    VertexIndex* row = blocks.Room(neighbours.size());
    for (std::size_t k = 0; k < neighbours.size(); ++k) row[k] = tree.pointIndex[neighbours[k]];
    std::sort(row, row + neighbours.size());
    rowAt[position] = row;
    rowStart[tree.pointIndex[position] + 1] = neighbours.size();
  });
  charges.Finish();
  parallel::PrefixSums(rowStart);
  if (tableApart) {
    allowance.Charge(rowStart.back() * sizeof(VertexIndex) + (n + 1) * sizeof(std::uint64_t));
  }
  std::vector<std::uint32_t> columns = large_tables::Make<std::uint32_t>(rowStart.back());
  parallel::For(static_cast<std::ptrdiff_t>(n), [&](std::ptrdiff_t position) {
    const std::size_t vertex = static_cast<std::size_t>(tree.pointIndex[position]);
    std::copy(rowAt[position], rowAt[position] + (rowStart[vertex + 1] - rowStart[vertex]),
              columns.begin() + static_cast<std::ptrdiff_t>(rowStart[vertex]));
  });
  return CompressedRows(std::move(rowStart), std::move(columns));
}

}  // namespace

void BuildNeighbourhoodGraph(SimpleGraph& graph, const PointCloud& points, double sqRadius) {
  Progress::Stage stage("neighbour search", points.Size());
  ColouredGraph rows;
  memory::Allowance allowance("the neighbour graph", "epsilon");
  rows.rowsAbove = KeptRowsAbove(
      KdTree(points), sqRadius, [](int, int) { return true; }, allowance, 2 * sizeof(VertexIndex),
      false);
  rows.colours.assign(rows.rowsAbove.RowCount(), 0);
  graph = SimpleGraphOf(rows);
}

void BuildColouredNeighbourhoodGraph(const KdTree& tree, double sqRadius,
                                     const std::vector<LandmarkOrdinal>& colours,
                                     ColouredGraph& graph) {
  Progress::Stage stage("neighbour search", static_cast<std::uint64_t>(tree.Size()));
  const int n = tree.Size();
  large_tables::Table<LandmarkOrdinal> colourAt = large_tables::Unwritten<LandmarkOrdinal>(n);
  parallel::For(n, [&](std::ptrdiff_t k) { colourAt[k] = colours[tree.pointIndex[k]]; });
  memory::Allowance allowance("the neighbour graph", "epsilon");
  graph.rowsAbove = KeptRowsAbove(
      tree, sqRadius,
      [&](int position, int other) { return colourAt[position] != colourAt[other]; }, allowance,
      2 * sizeof(VertexIndex), false);
  graph.colours = colours;
}

NeighbourRows BuildNeighbourRows(const KdTree& tree, double sqRadius) {
  Progress::Stage stage("neighbour search", static_cast<std::uint64_t>(tree.Size()));
  memory::Allowance allowance("the neighbour rows", "epsilon");
  return KeptRowsAbove(
      tree, sqRadius, [](int, int) { return true; }, allowance, sizeof(VertexIndex), true);
}

// Two passes over the rows, one counting each coloured row and one filling it in place.
void BuildColouredNeighbourhoodGraph(const NeighbourRows& rows,
                                     const std::vector<LandmarkOrdinal>& colours,
                                     ColouredGraph& graph) {
  const std::size_t n = rows.RowCount();
  const auto differ = [&](std::size_t vertex, VertexIndex other) {
    return colours[other] != colours[vertex];
  };
  std::vector<std::uint64_t> rowStart = large_tables::Make<std::uint64_t>(n + 1, 0);
  parallel::For(static_cast<std::ptrdiff_t>(n), [&](std::ptrdiff_t vertex) {
    std::uint64_t count = 0;
    rows.ForEachColumn(vertex, [&](VertexIndex other) { count += differ(vertex, other); });
    rowStart[vertex + 1] = count;
  });
  parallel::PrefixSums(rowStart);
  memory::Allowance("the neighbour graph", "epsilon")
      .Charge(rowStart.back() * sizeof(std::uint32_t) + (n + 1) * sizeof(std::uint64_t));
  std::vector<std::uint32_t> columns = large_tables::Make<std::uint32_t>(rowStart.back());
  parallel::For(static_cast<std::ptrdiff_t>(n), [&](std::ptrdiff_t vertex) {
    std::uint64_t place = rowStart[vertex];
    rows.ForEachColumn(vertex, [&](VertexIndex other) {
      if (differ(vertex, other)) columns[place++] = static_cast<std::uint32_t>(other);
    });
  });
  graph.rowsAbove = CompressedRows(std::move(rowStart), std::move(columns));
  graph.colours = colours;
}

// The weights are `norm(points[i] - points[j])`, computed with the same operations in the
// same order, from the cloud's contiguous coordinates.
void ComputeEdgeWeights(const PointCloud& points, SimpleGraph& graph) {
  Progress::Stage stage("edge weights");
  // Without points there are no edges; the dimension line alone may announce any dimension,
  // which no buffer should be sized by.
  if (points.Empty()) return;
  const std::size_t d = points.Dimension();
  parallel::For(static_cast<std::ptrdiff_t>(graph.nodes.size()), [&](std::ptrdiff_t v) {
    SimpleGraphNode& node = graph.nodes[v];
    const float* from = points.Point(static_cast<PointCount>(node.id));
    for (auto& [j, weight] : node.adjacency) {
      weight = EuclideanLength(from, points.Point(static_cast<PointCount>(j)), static_cast<int>(d));
    }
  });
}

float RoundedUpSquare(double square) {
  const float rounded = static_cast<float>(square);
  return static_cast<double>(rounded) < square
             ? std::nextafter(rounded, std::numeric_limits<float>::infinity())
             : rounded;
}

void SetSquaredEdgeLengths(const PointCloud& points, ColouredGraph& graph) {
  const CompressedRows& rows = graph.rowsAbove;
  std::vector<float> weights = large_tables::Make<float>(rows.EntryCount());
  if (!points.Empty()) {
    const int d = static_cast<int>(points.Dimension());
    const double noBound = std::numeric_limits<double>::infinity();
    parallel::For(static_cast<std::ptrdiff_t>(rows.RowCount()), [&](std::ptrdiff_t v) {
      const float* from = points.Point(static_cast<PointCount>(v));
      for (std::uint64_t e = rows.RowBegin(v); e < rows.RowEnd(v); ++e) {
        const float* to = points.Point(static_cast<PointCount>(rows.Column(e)));
        weights[e] = RoundedUpSquare(KdTree::SquaredDistance(from, to, d, noBound));
      }
    });
  }
  graph.rowsAbove.SetValues(std::move(weights));
}

void SetSquaredEdgeLengths(const PointCloud& points, SimpleGraph& graph) {
  if (points.Empty()) return;
  const std::size_t d = points.Dimension();
  const double noBound = std::numeric_limits<double>::infinity();
  parallel::For(static_cast<std::ptrdiff_t>(graph.nodes.size()), [&](std::ptrdiff_t v) {
    const float* from = points.Point(static_cast<PointCount>(v));
    for (auto& [j, weight] : graph.nodes[v].adjacency) {
      const float* to = points.Point(static_cast<PointCount>(j));
      weight = RoundedUpSquare(KdTree::SquaredDistance(from, to, static_cast<int>(d), noBound));
    }
  });
}
