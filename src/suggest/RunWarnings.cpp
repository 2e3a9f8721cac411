#include "suggest/RunWarnings.h"

#include <cstdint>
#include <cstdio>

#include "Parallel.h"
#include "suggest/Suggestion.h"

namespace suggest {

namespace {

constexpr std::size_t kSample = 300;
// A Rips graph's edge lies on many triangles (about half the neighbours of its ends); the
// edge graph of a closed triangle mesh puts each on two.
constexpr double kLeastTrianglesPerEdge = 6;
constexpr int kGraphSampleStride = 97;

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

}  // namespace

std::vector<std::string> PointCloudWarnings(const PointCloud& points, const KdTree& tree,
                                            float epsilon, float delta) {
  std::vector<std::string> warnings;
  // A delta of 0 makes every point a landmark: the Rips complex itself, which is sound.
  if (delta > 0 && delta < epsilon) {
    warnings.push_back("WARNING: delta " + Number(delta) + " is below epsilon " + Number(epsilon) +
                       ": landmarks this close give simplices of no feature of the shape");
  }
  const SparseNeighbours sparse = NeighboursOfTheSparsestTenth(points, tree, epsilon, kSample);
  if (sparse.target > 0 && sparse.lowTenth < sparse.target) {
    warnings.push_back("WARNING: the sparsest tenth of the points have " + Number(sparse.lowTenth) +
                       " neighbours or fewer within epsilon; a " +
                       std::to_string(sparse.dimension) + "-dimensional shape needs about " +
                       std::to_string(sparse.target) +
                       " or its complex has holes there (corvane-suggest reads a scale)");
  }
  return warnings;
}

namespace {

// The distinct columns of row v from v up: the edges a graph stores at v.
std::vector<VertexIndex> StoredAt(const CompressedRows& bothWays, std::size_t v) {
  std::vector<VertexIndex> above;
  bothWays.ForEachColumn(v, [&](VertexIndex u) {
    if (u >= static_cast<VertexIndex>(v) && (above.empty() || above.back() != u)) {
      above.push_back(u);
    }
  });
  return above;
}

// The stored edges of sampled vertex a and the triangles a < b < c among them: whole numbers,
// so their sums do not depend on the order they are added in.
struct TriangleSample {
  std::uint64_t edges = 0;
  std::uint64_t triangles = 0;
};

TriangleSample SampleAt(const CompressedRows& bothWays, std::size_t a) {
  const std::vector<VertexIndex> above = StoredAt(bothWays, a);
  TriangleSample sample;
  sample.edges = above.size();
  for (VertexIndex b : above) {
    for (VertexIndex c : above) {
      if (b < c && bothWays.EntryOf(b, c) != bothWays.RowEnd(b)) ++sample.triangles;
    }
  }
  return sample;
}

}  // namespace

std::vector<std::string> WeightedGraphWarnings(const SimpleGraph& graph) {
  return WeightedGraphWarnings(graph.BothWays(false));
}

std::vector<std::string> WeightedGraphWarnings(const CompressedRows& bothWays) {
  // Each triangle a < b < c is seen once, at a, among the edges a stores (those to larger
  // indices); a sample of every kGraphSampleStride-th vertex, on every core: its bisections
  // miss the cache at nearly every step.
  const std::size_t samples = (bothWays.RowCount() + kGraphSampleStride - 1) / kGraphSampleStride;
  std::vector<TriangleSample> counts(samples);
  parallel::ForChunks(static_cast<std::ptrdiff_t>(samples), 64,
                      [&](std::ptrdiff_t first, std::ptrdiff_t last) {
                        for (std::ptrdiff_t k = first; k < last; ++k) {
                          counts[k] = SampleAt(bothWays, k * kGraphSampleStride);
                        }
                      });
  TriangleSample total;
  for (const TriangleSample& sample : counts) {
    total.edges += sample.edges;
    total.triangles += sample.triangles;
  }
  const double edges = static_cast<double>(total.edges);
  const double triangles = static_cast<double>(total.triangles);
  std::vector<std::string> warnings;
  // Every triangle holds three edges.
  const double perEdge = edges == 0 ? 0 : 3 * triangles / edges;
  if (edges > 0 && perEdge < kLeastTrianglesPerEdge) {
    warnings.push_back("WARNING: the graph's edges lie on " + Number(perEdge) +
                       " triangles each on average; a Rips-like graph has many more, and without "
                       "them hollow simplices stay unfilled (a mesh's own edges give false voids)");
  }
  return warnings;
}

}  // namespace suggest
