#include "memory/ComplexEstimate.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "Parallel.h"
#include "Prefetch.h"
#include "memory/MemoryBudget.h"

namespace memory {
namespace {

// Bytes per vertex the passes hold throughout: where its row of lower neighbours starts (8),
// its colour (4) and its label by number (4).
constexpr double kVertexBytes = 16;
// Bytes per edge in the rows of lower neighbours: its label and its number.
constexpr double kRowBytes = 8;
// Bytes per colour set kept: its tree node (24) and its share of the lists' heads.
constexpr double kColourSetBytes = 32;
// Bytes per edge for its birth.
constexpr double kBirthBytes = 4;
// Bytes per colour set for its birth in the tree: its own, and its copy as it is made.
constexpr double kSetBirthBytes = 8;

// C(n, k) in floating point: an upper bound's arithmetic, never exact, never overflowing.
double Binomial(double n, int k) {
  if (n < k) return 0;
  double value = 1;
  for (int i = 0; i < k; ++i) value = value * (n - i) / (i + 1);
  return value;
}

// The elementary symmetric sums e_1..e_maxDim of the multiplicities of the values in
// `colours` (sorted), added to `bounds`: the ways to pick d of them of pairwise different
// colours.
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

// What one piece of the vertices adds: its clique bounds, and the pairs of colours (smaller
// in the high half) that its edges join, each once.
struct PieceCounts {
  std::vector<double> cliques;
  std::vector<std::uint64_t> colourPairs;
};

// The vertices are cut into pieces of a fixed size and their sums added in piece order, so
// the bounds are the same on any number of threads. Neighbours' colours are read from a
// compact copy: they are scattered reads.
constexpr std::ptrdiff_t kPieceVertices = 8192;

// Rows read this many vertices ahead have their neighbours' colours fetched into the cache.
constexpr std::ptrdiff_t kFetchAhead = 8;

// The colours of v's larger neighbours, ascending, into `colours`. A row holds a few dozen
// colours at most: an insertion sort.
void SortedColoursAbove(const ColouredGraph& graph, const std::vector<int>& colourOf,
                        std::ptrdiff_t v, std::vector<int>& colours) {
  colours.clear();
  graph.rowsAbove.ForEachColumn(v, [&](VertexIndex u) {
    const int colour = colourOf[u];
    colours.push_back(colour);
    std::size_t at = colours.size() - 1;
    for (; at > 0 && colours[at - 1] > colour; --at) colours[at] = colours[at - 1];
    colours[at] = colour;
  });
}

// Counted in a piece of the task's own, moved to the caller's once whole: the pieces lie side by
// side, and writing their vectors in place would pass the lines between the threads' cores.
PieceCounts CountPiece(const ColouredGraph& graph, const std::vector<int>& colourOf,
                       int colourCount, int maxDim, std::ptrdiff_t begin, std::ptrdiff_t end) {
  PieceCounts piece;
  piece.cliques.assign(static_cast<std::size_t>(maxDim) + 1, 0.0);
  std::vector<double> sums(piece.cliques.size());
  std::vector<int> colours;
  for (std::ptrdiff_t v = begin; v < end; ++v) {
    if (v + kFetchAhead < end) {
      graph.rowsAbove.ForEachColumn(v + kFetchAhead,
                                    [&](VertexIndex u) { Prefetch(&colourOf[u]); });
    }
    SortedColoursAbove(graph, colourOf, v, colours);
    AddDistinctColourChoices(colours, sums, piece.cliques);
    const int own = colourOf[v];
    for (std::size_t k = 0; k < colours.size(); ++k) {
      const int other = colours[k];
      if (k > 0 && other == colours[k - 1]) continue;
      if (own < 0 || other < 0 || own >= colourCount || other >= colourCount || own == other) {
        continue;
      }
      const auto low = static_cast<std::uint64_t>(std::min(own, other));
      piece.colourPairs.push_back(low << 32 | static_cast<std::uint32_t>(std::max(own, other)));
    }
  }
  std::sort(piece.colourPairs.begin(), piece.colourPairs.end());
  piece.colourPairs.erase(std::unique(piece.colourPairs.begin(), piece.colourPairs.end()),
                          piece.colourPairs.end());
  return piece;
}

// Colours a task of ColourGraphCliqueBounds takes: a range of smaller colours of the pairs.
// A few hundred ranges share out the sorting over the threads; each range also costs two
// bisections per piece, which bounds how small a range is. The counts do not depend on it.
constexpr int kRangesSought = 256;
constexpr int kLeastColoursPerRange = 64;
constexpr int kMostColoursPerRange = 1024;

int ColoursPerRange(int colourCount) {
  return std::clamp(colourCount / kRangesSought, kLeastColoursPerRange, kMostColoursPerRange);
}

// Per colour, how many distinct larger colours the pieces' pairs join it to. Each range of
// smaller colours is one task: it gathers its part of every piece's sorted pairs, sorts and
// counts them, so no pass over all the pairs runs on one thread and only the ranges being
// counted are copied.
std::vector<int> LargerColourCounts(const std::vector<PieceCounts>& pieces, int colourCount) {
  std::vector<int> larger(static_cast<std::size_t>(std::max(colourCount, 0)), 0);
  const int perRange = ColoursPerRange(colourCount);
  const int ranges = (colourCount + perRange - 1) / perRange;
  parallel::ForEachPiece(ranges, [&](std::ptrdiff_t range) {
    const std::uint64_t low = static_cast<std::uint64_t>(range * perRange) << 32;
    const std::uint64_t high = static_cast<std::uint64_t>((range + 1) * perRange) << 32;
    std::vector<std::uint64_t> pairs;
    for (const PieceCounts& piece : pieces) {
      const auto& own = piece.colourPairs;
      pairs.insert(pairs.end(), std::lower_bound(own.begin(), own.end(), low),
                   std::lower_bound(own.begin(), own.end(), high));
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    for (const std::uint64_t pair : pairs) ++larger[pair >> 32];
  });
  return larger;
}

// C(g, d) summed over the colours in ascending order, g a colour's count of distinct larger
// colours it is joined to: the clique bound on the graph of colours, where every colour
// differs from the others.
std::vector<double> ColourGraphCliqueBounds(const std::vector<PieceCounts>& pieces, int maxDim,
                                            int colourCount) {
  std::vector<double> bounds(static_cast<std::size_t>(maxDim) + 1, 0.0);
  bounds[0] = colourCount;
  for (const int count : LargerColourCounts(pieces, colourCount)) {
    const auto larger = static_cast<double>(count);
    for (int d = 1; d <= maxDim && larger >= d; ++d) bounds[d] += Binomial(larger, d);
  }
  return bounds;
}

}  // namespace

CountBounds BoundCounts(const ColouredGraph& graph, int maxDim, int colourCount) {
  const auto n = static_cast<std::ptrdiff_t>(graph.VertexCount());
  const std::vector<int>& colourOf = graph.colours;
  std::vector<PieceCounts> pieces(
      static_cast<std::size_t>((n + kPieceVertices - 1) / kPieceVertices));
  parallel::ForEachPiece(static_cast<std::ptrdiff_t>(pieces.size()), [&](std::ptrdiff_t k) {
    pieces[k] = CountPiece(graph, colourOf, colourCount, maxDim, k * kPieceVertices,
                           std::min(n, (k + 1) * kPieceVertices));
  });
  CountBounds counts;
  counts.cliques.assign(static_cast<std::size_t>(maxDim) + 1, 0.0);
  counts.cliques[0] = static_cast<double>(n);
  for (const PieceCounts& piece : pieces) {
    for (int d = 1; d <= maxDim; ++d) counts.cliques[d] += piece.cliques[d];
  }
  counts.colourSets = ColourGraphCliqueBounds(pieces, maxDim, colourCount);
  for (int d = 0; d <= maxDim; ++d) {
    counts.colourSets[d] = std::min(counts.colourSets[d], counts.cliques[d]);
  }
  return counts;
}

namespace {

std::uint64_t WholeBytes(double bytes) {
  return bytes >= 1.8e19 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(bytes);
}

}  // namespace

ComplexEstimate::ComplexEstimate(const ColouredGraph& graph, int maxDim, int colourCount,
                                 bool births)
    : births_(births), vertices_(0), edges_(0), sets_() {
  CountBounds counts = BoundCounts(graph, maxDim, colourCount);
  vertices_ = counts.cliques[0];
  if (maxDim >= 1) edges_ = counts.cliques[1];
  sets_ = std::move(counts.colourSets);
  Allowance("the clique complex up to dimension " + std::to_string(maxDim), "epsilon or dim")
      .Charge(WholeBytes(LastingBytes()));
}

double ComplexEstimate::LastingBytes() const {
  const double edgeBytes = kRowBytes + (births_ ? kBirthBytes : 0);
  const double setBytes = kColourSetBytes + (births_ ? kSetBirthBytes : 0);
  double bytes = vertices_ * kVertexBytes + edges_ * edgeBytes;
  for (std::size_t d = 1; d < sets_.size(); ++d) {
    bytes += sets_[d] * setBytes;
  }
  return bytes;
}

PassAllowance::PassAllowance(int maxDim, int threads)
    : allowance_(std::make_unique<Allowance>(
          "the complex up to dimension " + std::to_string(maxDim), "epsilon or dim")),
      held_(static_cast<std::size_t>(threads), 0) {}

PassAllowance::~PassAllowance() = default;

void PassAllowance::Hold(int thread, std::size_t bytes) {
  std::size_t& held = held_[static_cast<std::size_t>(thread)];
  if (bytes <= held) return;
  allowance_->Charge(bytes - held);
  held = bytes;
}

void PassAllowance::Charge(double bytes) {
  allowance_->Charge(WholeBytes(bytes));
}

}  // namespace memory
