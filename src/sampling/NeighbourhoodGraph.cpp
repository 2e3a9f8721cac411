#include "sampling/NeighbourhoodGraph.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "Parallel.h"
#include "io/Failure.h"
#include "io/Progress.h"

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

// Fills the adjacency of every point from the tree's neighbour rows: the neighbours with a
// larger PointSet index for which keep(position, neighbourPosition) holds, ascending, with
// weight 0. Each vertex's row is written by the one thread that visits its point.
template <typename Keep>
void FillRowsAbove(const KdTree& tree, double sqRadius, SimpleGraph& graph, Keep&& keep) {
  tree.ForEachNeighbourRow(sqRadius, [&](int position, const std::vector<int>& neighbours) {
    const int vertex = tree.pointIndex[position];
    AdjacencyMap::sequence_type row;
    for (int other : neighbours) {
      if (tree.pointIndex[other] > vertex && keep(position, other)) {
        row.emplace_back(tree.pointIndex[other], 0.0f);
      }
    }
    std::sort(row.begin(), row.end());
    graph.nodes[vertex].adjacency.adopt_sequence(boost::container::ordered_unique_range,
                                                 std::move(row));
  });
}

}  // namespace

void BuildNeighbourhoodGraph(SimpleGraph& graph, const PointSet& points, double sqRadius) {
  Progress::Stage stage("neighbour search", points.points.size());
  graph.InitNodes(static_cast<int>(points.points.size()));
  FillRowsAbove(KdTree(points), sqRadius, graph, [](int, int) { return true; });
}

void BuildColouredNeighbourhoodGraph(const KdTree& tree, double sqRadius,
                                     const std::vector<LandmarkOrdinal>& colours,
                                     SimpleGraph& graph) {
  Progress::Stage stage("neighbour search", static_cast<std::uint64_t>(tree.Size()));
  const int n = tree.Size();
  graph.InitNodes(n);
  std::vector<LandmarkOrdinal> colourAt(static_cast<std::size_t>(n));
  parallel::For(n, [&](std::ptrdiff_t k) {
    colourAt[k] = colours[tree.pointIndex[k]];
    graph.nodes[tree.pointIndex[k]].color = colourAt[k];
  });
  FillRowsAbove(tree, sqRadius, graph,
                [&](int position, int other) { return colourAt[position] != colourAt[other]; });
}

// Two passes over the join, one counting each row and one filling it, so the rows go
// straight to their place without a second copy of the edges.
SearchNetwork BuildNeighbourhoodNetwork(const KdTree& tree, double sqRadius) {
  Progress::Stage stage("neighbour search", 2 * static_cast<std::uint64_t>(tree.Size()));
  const std::size_t n = static_cast<std::size_t>(tree.Size());
  std::vector<std::size_t> rowStart(n + 1, 0);
  tree.ForEachNeighbourRow(sqRadius, [&](int position, const std::vector<int>& neighbours) {
    rowStart[position + 1] = neighbours.size();
  });
  for (std::size_t k = 0; k < n; ++k) rowStart[k + 1] += rowStart[k];
  if (rowStart.back() > std::numeric_limits<std::uint32_t>::max()) {
    Fail("Graph too large for the graph-distance search: " + std::to_string(rowStart.back()) +
         " directed edges");
  }
  std::vector<std::uint32_t> tails(rowStart.back());
  std::vector<float> lengths(rowStart.back());
  tree.ForEachNeighbourRow(sqRadius, [&](int position, const std::vector<int>& neighbours) {
    std::size_t e = rowStart[position];
    for (int other : neighbours) {
      tails[e] = static_cast<std::uint32_t>(other);
      lengths[e] = EuclideanLength(tree.At(position), tree.At(other), tree.dimension);
      ++e;
    }
  });
  return SearchNetwork(std::move(rowStart), std::move(tails), std::move(lengths));
}

// The weights are `norm(points[i] - points[j])`, computed with the same operations in the
// same order, from one contiguous copy of the coordinates: the points' own arrays are
// scattered on the heap, a cache miss per edge end.
void ComputeEdgeWeights(const PointSet& points, SimpleGraph& graph) {
  Progress::Stage stage("edge weights");
  const std::size_t d = points.dimension;
  std::vector<float> coordinates(points.points.size() * d);
  parallel::For(static_cast<std::ptrdiff_t>(points.points.size()), [&](std::ptrdiff_t i) {
    std::copy_n(points.points[i].values, d, coordinates.begin() + i * d);
  });
  parallel::For(static_cast<std::ptrdiff_t>(graph.nodes.size()), [&](std::ptrdiff_t v) {
    SimpleGraphNode& node = graph.nodes[v];
    const float* from = coordinates.data() + static_cast<std::size_t>(node.id) * d;
    for (auto& [j, weight] : node.adjacency) {
      weight = EuclideanLength(from, coordinates.data() + static_cast<std::size_t>(j) * d,
                               static_cast<int>(d));
    }
  });
}
