#include "memory/ComplexEstimate.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "memory/MemoryBudget.h"

namespace memory {
namespace {

// Bytes per clique of the clique complex: its node (8), its place in the walk order (4) and
// in the bucket copy of the walk's sort (8), its new node in a thread's list of cofaces (8),
// with room for the tables' growth.
constexpr double kCliqueBytes = 32;
// Bytes per edge of the clique complex's copy of the graph's rows.
constexpr double kRowBytes = 8;
// Bytes per clique in the mapping: the images of a pass's cliques and of its faces.
constexpr double kImageBytes = 8;
// Bytes per colour set kept: its tree node (24) and its share of the lists' heads.
constexpr double kColourSetBytes = 32;
// Bytes per set a part of a pass meets (one set may be met by every part): a slot of 24
// bytes in an open table at most half full, the old table beside the new one while it
// grows (6 slots in all), then its copy by number and its merged place (20).
constexpr double kMeetingBytes = 6 * 24 + 20;
// Bytes per new set of a pass: the pass's own table of first meetings (as above), the list of
// new sets (24) and its two orders (8).
constexpr double kNewSetBytes = 6 * 24 + 16 + 24 + 8;
// The cliques of a pass are cut into at most one part per thread, of at least this many.
constexpr double kMinimumPart = 2048;

// C(n, k) in floating point: an upper bound's arithmetic, never exact, never overflowing.
double Binomial(double n, int k) {
  if (n < k) return 0;
  double value = 1;
  for (int i = 0; i < k; ++i) value = value * (n - i) / (i + 1);
  return value;
}

// Adds to `bounds[d]` the number of ways to pick d of `colours` (sorted) with pairwise
// different colours: the elementary symmetric sums of the colours' multiplicities.
void AddDistinctColourChoices(const std::vector<int>& colours, std::vector<double>& sums,
                              std::vector<double>& bounds) {
  std::fill(sums.begin(), sums.end(), 0.0);
  sums[0] = 1;
  const int maxDim = static_cast<int>(sums.size()) - 1;
  for (std::size_t k = 0; k < colours.size();) {
    std::size_t end = k;
    while (end < colours.size() && colours[end] == colours[k]) ++end;
    const double multiplicity = static_cast<double>(end - k);
    for (int d = maxDim; d >= 1; --d) sums[d] += sums[d - 1] * multiplicity;
    k = end;
  }
  for (int d = 1; d <= maxDim; ++d) bounds[d] += sums[d];
}

}  // namespace

// A clique is its smallest vertex and d of its larger neighbours, of pairwise different
// colours since the graph joins only different colours.
std::vector<double> CliqueCountBounds(const SimpleGraph& graph, int maxDim) {
  std::vector<double> bounds(static_cast<std::size_t>(maxDim) + 1, 0.0);
  bounds[0] = static_cast<double>(graph.nodes.size());
  std::vector<double> sums(bounds.size());
  std::vector<int> colours;
  for (const SimpleGraphNode& vertex : graph.nodes) {
    colours.clear();
    for (const auto& edge : vertex.adjacency) colours.push_back(graph.nodes[edge.first].color);
    std::sort(colours.begin(), colours.end());
    AddDistinctColourChoices(colours, sums, bounds);
  }
  return bounds;
}

// Upper bounds of the colour-set counts per dimension: the cliques of the graph of colours
// that an edge joins, bounded as CliqueCountBounds bounds a graph's (without the colour
// test: in this graph every vertex is a colour of its own), and by the graph's own cliques.
std::vector<double> ColourSetBounds(const SimpleGraph& graph, int maxDim, int colourCount,
                                    const std::vector<double>& cliques) {
  std::vector<std::vector<int>> largerColours(static_cast<std::size_t>(colourCount));
  for (const SimpleGraphNode& vertex : graph.nodes) {
    for (const auto& edge : vertex.adjacency) {
      const int a = vertex.color, b = graph.nodes[edge.first].color;
      if (a >= 0 && b >= 0 && a < colourCount && b < colourCount && a != b) {
        largerColours[std::min(a, b)].push_back(std::max(a, b));
      }
    }
  }
  std::vector<double> bounds(static_cast<std::size_t>(maxDim) + 1, 0.0);
  bounds[0] = colourCount;
  for (std::vector<int>& larger : largerColours) {
    std::sort(larger.begin(), larger.end());
    const auto distinct =
        static_cast<double>(std::unique(larger.begin(), larger.end()) - larger.begin());
    std::vector<int>().swap(larger);
    for (int d = 1; d <= maxDim && distinct >= d; ++d) bounds[d] += Binomial(distinct, d);
  }
  for (int d = 0; d <= maxDim; ++d) bounds[d] = std::min(bounds[d], cliques[d]);
  return bounds;
}

namespace {

std::uint64_t WholeBytes(double bytes) {
  return bytes >= 1.8e19 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(bytes);
}

}  // namespace

ComplexEstimate::ComplexEstimate(const SimpleGraph& graph, int maxDim, int colourCount)
    : maxDim_(maxDim),
      edges_(0),
      cliques_(CliqueCountBounds(graph, maxDim)),
      sets_(ColourSetBounds(graph, maxDim, colourCount, cliques_)) {
  if (maxDim >= 1) edges_ = cliques_[1];
  Allowance("the clique complex up to dimension " + std::to_string(maxDim), "epsilon or dim")
      .Charge(WholeBytes(CliqueComplexBytes()));
}

double ComplexEstimate::CliqueComplexBytes() const {
  double bytes = edges_ * kRowBytes;
  for (double count : cliques_) bytes += count * kCliqueBytes;
  return bytes;
}

// The tree is held to the end, the tables of one pass at a time, with at most one entry per
// part for every set.
double ComplexEstimate::MappingBytes(const std::vector<int>& cliqueCounts) const {
  const double threads = omp_get_max_threads();
  double tree = 0, largestPass = 0;
  for (int d = 0; d <= maxDim_; ++d) {
    const double cliques = cliqueCounts[d];
    const double sets = std::min(sets_[d], cliques);
    tree += sets * kColourSetBytes;
    const double parts = std::max(1.0, std::min(threads, std::floor(cliques / kMinimumPart)));
    const double meetings = std::min(cliques, parts * sets);
    largestPass = std::max(largestPass,
                           cliques * kImageBytes + meetings * kMeetingBytes + sets * kNewSetBytes);
  }
  return tree + largestPass;
}

void ComplexEstimate::RequireForMapping(const std::vector<int>& cliqueCounts) const {
  Allowance("the complex up to dimension " + std::to_string(maxDim_), "epsilon or dim")
      .Charge(WholeBytes(MappingBytes(cliqueCounts)));
}

}  // namespace memory
