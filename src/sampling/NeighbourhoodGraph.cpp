#include "sampling/NeighbourhoodGraph.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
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

// The rows of every point from the tree's neighbour rows: the neighbours with a larger
// PointCloud index for which keep(position, neighbourPosition) holds, ascending, packed into
// one table once all are made. Each vertex's row is written by the one thread that visits its
// point. Both tests are made before the distance: each pair is measured only at its smaller
// end, and on the coloured graph most pairs share a colour. The colour test goes first:
// neighbours in leaf order mostly share their colour, so it is a branch the processor guesses,
// where the index test in the input's random order is a coin toss. Each row is taken from the
// memory budget before it is made.
template <typename Keep>
CompressedRows KeptRowsAbove(const KdTree& tree, double sqRadius, Keep&& keep) {
  const auto above = [&](int position, int other) {
    return keep(position, other) && tree.pointIndex[other] > tree.pointIndex[position];
  };
  memory::Allowance allowance("the neighbour graph", "epsilon");
  std::atomic<std::uint64_t> rowsMade{0};
  const auto n = static_cast<std::uint64_t>(tree.Size());
  std::vector<std::vector<VertexIndex>> rows(n);
  tree.ForEachNeighbourRow(sqRadius, above, [&](int position, const std::vector<int>& neighbours) {
    const std::uint64_t made = rowsMade.fetch_add(1, std::memory_order_relaxed) + 1;
    if (!neighbours.empty()) {
      allowance.ChargePiece(2 * neighbours.size() * sizeof(VertexIndex) + kHeapBlockBytes, made, n);
    }
    std::vector<VertexIndex>& row = rows[tree.pointIndex[position]];
    row.reserve(neighbours.size());
    for (int other : neighbours) row.push_back(tree.pointIndex[other]);
    std::sort(row.begin(), row.end());
  });
  return PackedRows(rows);
}

}  // namespace

void BuildNeighbourhoodGraph(SimpleGraph& graph, const PointCloud& points, double sqRadius) {
  Progress::Stage stage("neighbour search", points.Size());
  ColouredGraph rows;
  rows.rowsAbove = KeptRowsAbove(KdTree(points), sqRadius, [](int, int) { return true; });
  rows.colours.assign(rows.rowsAbove.RowCount(), 0);
  graph = SimpleGraphOf(rows);
}

void BuildColouredNeighbourhoodGraph(const KdTree& tree, double sqRadius,
                                     const std::vector<LandmarkOrdinal>& colours,
                                     ColouredGraph& graph) {
  Progress::Stage stage("neighbour search", static_cast<std::uint64_t>(tree.Size()));
  const int n = tree.Size();
  std::vector<LandmarkOrdinal> colourAt = large_tables::Make<LandmarkOrdinal>(n);
  parallel::For(n, [&](std::ptrdiff_t k) { colourAt[k] = colours[tree.pointIndex[k]]; });
  graph.rowsAbove = KeptRowsAbove(tree, sqRadius, [&](int position, int other) {
    return colourAt[position] != colourAt[other];
  });
  graph.colours = colours;
}

namespace {

// Each point's row, gathered on the thread that visits it, then moved into one table: the
// join runs once, at the cost of holding the rows twice for a moment. Each row is taken from
// the memory budget before it is made.
std::vector<std::vector<VertexIndex>> RowsAbove(const KdTree& tree, double sqRadius,
                                                memory::Allowance& allowance) {
  const auto n = static_cast<std::uint64_t>(tree.Size());
  std::vector<std::vector<VertexIndex>> rows(n);
  const auto above = [&](int position, int other) {
    return tree.pointIndex[other] > tree.pointIndex[position];
  };
  std::atomic<std::uint64_t> rowsMade{0};
  tree.ForEachNeighbourRow(sqRadius, above, [&](int position, const std::vector<int>& neighbours) {
    const std::uint64_t made = rowsMade.fetch_add(1, std::memory_order_relaxed) + 1;
    if (!neighbours.empty()) {
      allowance.ChargePiece(neighbours.size() * sizeof(VertexIndex) + kHeapBlockBytes, made, n);
    }
    std::vector<VertexIndex>& row = rows[tree.pointIndex[position]];
    row.reserve(neighbours.size());
    for (int other : neighbours) row.push_back(tree.pointIndex[other]);
    std::sort(row.begin(), row.end());
  });
  return rows;
}

}  // namespace

NeighbourRows BuildNeighbourRows(const KdTree& tree, double sqRadius) {
  Progress::Stage stage("neighbour search", static_cast<std::uint64_t>(tree.Size()));
  memory::Allowance allowance("the neighbour rows", "epsilon");
  std::vector<std::vector<VertexIndex>> rows = RowsAbove(tree, sqRadius, allowance);
  const std::size_t n = rows.size();
  std::size_t pairs = 0;
  for (const std::vector<VertexIndex>& row : rows) pairs += row.size();
  allowance.Charge(pairs * sizeof(VertexIndex) + (n + 1) * sizeof(std::uint64_t));
  std::vector<std::uint64_t> rowStart = large_tables::Make<std::uint64_t>(n + 1, 0);
  for (std::size_t i = 0; i < n; ++i) rowStart[i + 1] = rowStart[i] + rows[i].size();
  std::vector<std::uint32_t> neighbours = large_tables::Make<std::uint32_t>(rowStart.back());
  parallel::For(static_cast<std::ptrdiff_t>(n), [&](std::ptrdiff_t i) {
    std::copy(rows[i].begin(), rows[i].end(), neighbours.begin() + rowStart[i]);
    std::vector<VertexIndex>().swap(rows[i]);
  });
  return NeighbourRows(std::move(rowStart), std::move(neighbours));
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
  for (std::size_t v = 0; v < n; ++v) rowStart[v + 1] += rowStart[v];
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
