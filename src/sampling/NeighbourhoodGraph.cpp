#include "sampling/NeighbourhoodGraph.h"

#include <deque>
#include <vector>

#include "io/Progress.h"
#include "points/KdTree.h"

void BuildNeighbourhoodGraph(SimpleGraph& graph, const PointSet& points, double sqRadius) {
  Progress::Stage stage("neighbour search", points.points.size());
  graph.InitNodes(static_cast<int>(points.points.size()));
  std::deque<WeightedEdge> edges;
  KdTree(points).ForEachPairWithin(sqRadius, [&edges](int a, int b) {
    edges.push_back(WeightedEdge{a, b, 0.0f});
  });
  graph.BuildEdges(edges);
}

// The weights are `norm(points[i] - points[j])`, computed with the same operations in the
// same order, from one contiguous copy of the coordinates: the points' own arrays are
// scattered on the heap, a cache miss per edge end.
void ComputeEdgeWeights(const PointSet& points, SimpleGraph& graph) {
  Progress::Stage stage("edge weights");
  const std::size_t d = points.dimension;
  std::vector<float> coordinates;
  coordinates.reserve(points.points.size() * d);
  for (const LongVector& p : points.points) {
    coordinates.insert(coordinates.end(), p.values, p.values + d);
  }
  LongVector difference(static_cast<int>(d));
  for (SimpleGraphNode& node : graph.nodes) {
    const float* from = coordinates.data() + static_cast<std::size_t>(node.id) * d;
    for (auto& [j, weight] : node.adjacency) {
      const float* to = coordinates.data() + static_cast<std::size_t>(j) * d;
      for (std::size_t k = 0; k < d; ++k) difference[k] = from[k] - to[k];
      weight = norm(difference);
    }
  }
}
