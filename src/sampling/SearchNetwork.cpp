#include "sampling/SearchNetwork.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "LargeTables.h"
#include "Prefetch.h"
#include "io/Failure.h"
#include "io/Progress.h"
#include "memory/MemoryBudget.h"
#include "points/KdTree.h"

namespace {

// What the subsampling by graph distance holds per vertex beside the network (distances,
// heap, marks, colours), with room to spare: it is measured at 60 to 110 bytes.
constexpr std::uint64_t kSearchBytesPerVertex = 128;

[[noreturn]] void RefuseEdgeCount(std::uint64_t directedEdges) {
  Fail("Graph too large for the graph-distance search: " + std::to_string(directedEdges) +
       " directed edges");
}

// The float Euclidean distance: the differences squared and summed in a float in coordinate
// order, then the single-precision root.
float Length(const float* a, const float* b, std::size_t dimension) {
  float sum = 0.0f;
  for (std::size_t k = 0; k < dimension; ++k) {
    const float difference = a[k] - b[k];
    sum += difference * difference;
  }
  return std::sqrt(sum);
}

// Room for a row of `longest` edges, made once for the longest row.
void Reserve(ShorterEdges& found, std::size_t longest) {
  if (found.tails.size() < longest) {
    found.tails.resize(longest);
    found.keys.resize(longest);
  }
}
// `found` must have room.
void Add(ShorterEdges& found, std::uint32_t tail, double key) {
  found.tails[found.size] = tail;
  found.keys[found.size] = key;
  ++found.size;
}

// What a relaxation tests the edges from the point `from` against.
struct Relaxation {
  const float* from;
  double distance;
  const double* bound;
  double beyond;
};

// The edges of the run of tails first..first + count - 1 that pass, one tail at a time.
void RelaxRun(const Relaxation& relax, const float* coordinates, std::size_t dimension,
              std::uint32_t first, std::uint32_t count, ShorterEdges& found) {
  for (std::uint32_t tail = first; tail != first + count; ++tail) {
    if (!(relax.bound[tail] > relax.distance)) continue;
    const float length =
        Length(relax.from, coordinates + static_cast<std::size_t>(tail) * dimension, dimension);
    const double key = static_cast<double>(length) + relax.distance;
    if (key < std::min(relax.bound[tail], relax.beyond)) Add(found, tail, key);
  }
}

// Room a coded row's tails take in `found` beyond the row, as RowTailsInto writes them.
constexpr std::size_t kTailSlack = 16;

#if defined(__SSE2__)
// The tails of a row, run after run, into `tails` (room for the row and kTailSlack more), and
// then four copies of `head`; returns the row's size. A run is written sixteen tails at a time
// whatever its length, so that the loop over a run's tails has no branch to miss: on the torus
// at 60 neighbours a row is some 16 runs, nearly half of them single tails but one in eight
// longer than 8, and under one in a hundred longer than 16. What a run writes past its end,
// the next run or the copies write over.
template <typename ForEachRun>
std::size_t RowTailsInto(ForEachRun&& forEachRun, std::uint32_t head, std::uint32_t* tails) {
  std::size_t size = 0;
  const __m128i four = _mm_set1_epi32(4);
  forEachRun([&](std::uint32_t first, std::uint32_t count) {
    __m128i next =
        _mm_add_epi32(_mm_set1_epi32(static_cast<int>(first)), _mm_set_epi32(3, 2, 1, 0));
    std::uint32_t* out = tails + size;
    for (std::uint32_t written = 0; written < count; written += 16, out += 16) {
      for (int quarter = 0; quarter < 4; ++quarter) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * quarter), next);
        next = _mm_add_epi32(next, four);
      }
    }
    size += count;
  });
  _mm_storeu_si128(reinterpret_cast<__m128i*>(tails + size),
                   _mm_set1_epi32(static_cast<int>(head)));
  return size;
}

// The point's x and y as the low lanes of `into` (8 bytes read), or as its high lanes.
__m128 LoadXyLow(__m128 into, const float* point) {
  return _mm_loadl_pi(into, reinterpret_cast<const __m64*>(point));
}
__m128 LoadXyHigh(__m128 into, const float* point) {
  return _mm_loadh_pi(into, reinterpret_cast<const __m64*>(point));
}

// The edges whose tails RowTailsInto wrote into found.tails that pass, in three dimensions,
// four tails at a time in vector lanes, each lane making the operations of Length and of the
// key in their order (IEEE's root and sums are correctly rounded in either width). Every lane
// is a tail of the row but in the row's last group, whose lanes past the row (the head's
// copies) are masked out; each point is read as its own 12 bytes. The edges that pass are
// written over the tails already read: found.size never passes the lane being tested.
void RelaxTailsIn3d(const Relaxation& relax, const float* coordinates, std::size_t size,
                    ShorterEdges& found) {
  const __m128 fromX = _mm_set1_ps(relax.from[0]), fromY = _mm_set1_ps(relax.from[1]),
               fromZ = _mm_set1_ps(relax.from[2]);
  const __m128d distance = _mm_set1_pd(relax.distance), beyond = _mm_set1_pd(relax.beyond);
  for (std::size_t i = 0; i < size; i += 4) {
    std::uint32_t tails[4];
    std::copy_n(found.tails.data() + i, 4, tails);
    const float* const p0 = coordinates + 3 * static_cast<std::size_t>(tails[0]);
    const float* const p1 = coordinates + 3 * static_cast<std::size_t>(tails[1]);
    const float* const p2 = coordinates + 3 * static_cast<std::size_t>(tails[2]);
    const float* const p3 = coordinates + 3 * static_cast<std::size_t>(tails[3]);
    const __m128 xy01 = LoadXyHigh(LoadXyLow(_mm_setzero_ps(), p0), p1);
    const __m128 xy23 = LoadXyHigh(LoadXyLow(_mm_setzero_ps(), p2), p3);
    const __m128 x = _mm_shuffle_ps(xy01, xy23, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 y = _mm_shuffle_ps(xy01, xy23, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 z = _mm_movelh_ps(_mm_unpacklo_ps(_mm_load_ss(p0 + 2), _mm_load_ss(p1 + 2)),
                                   _mm_unpacklo_ps(_mm_load_ss(p2 + 2), _mm_load_ss(p3 + 2)));
    const __m128 dx = _mm_sub_ps(fromX, x), dy = _mm_sub_ps(fromY, y), dz = _mm_sub_ps(fromZ, z);
    const __m128 lengths = _mm_sqrt_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)));
    const __m128d lowKeys = _mm_add_pd(_mm_cvtps_pd(lengths), distance);
    const __m128d highKeys = _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(lengths, lengths)), distance);
    const __m128d lowBounds = _mm_min_pd(
        _mm_loadh_pd(_mm_load_sd(relax.bound + tails[0]), relax.bound + tails[1]), beyond);
    const __m128d highBounds = _mm_min_pd(
        _mm_loadh_pd(_mm_load_sd(relax.bound + tails[2]), relax.bound + tails[3]), beyond);
    int passing = _mm_movemask_pd(_mm_cmplt_pd(lowKeys, lowBounds)) |
                  _mm_movemask_pd(_mm_cmplt_pd(highKeys, highBounds)) << 2;
    if (size - i < 4) passing &= (1 << (size - i)) - 1;
    if (passing == 0) continue;
    alignas(16) double keys[4];
    _mm_store_pd(keys, lowKeys);
    _mm_store_pd(keys + 2, highKeys);
    for (; passing != 0; passing &= passing - 1) {
      const int lane = __builtin_ctz(static_cast<unsigned>(passing));
      Add(found, tails[lane], keys[lane]);
    }
  }
}
#endif

}  // namespace

SearchNetwork::SearchNetwork(const SimpleGraph& graph) : SearchNetwork(graph.BothWays(true)) {}

SearchNetwork::SearchNetwork(CompressedRows bothWays) : rows_(std::move(bothWays)) {
  if (rows_.EntryCount() > std::numeric_limits<std::uint32_t>::max()) {
    RefuseEdgeCount(rows_.EntryCount());
  }
}

// The first join sizes every row's code, the second writes it where the sizes put it: each
// row is made whole by the one thread that visits its point, so the bytes are the same on
// every schedule.
SearchNetwork SearchNetwork::OfNeighbours(KdTree& tree, double sqRadius) {
  Progress::Stage stage("neighbour search", 2 * static_cast<std::uint64_t>(tree.Size()));
  const std::size_t n = static_cast<std::size_t>(tree.Size());
  const auto everyPair = [](int, int) { return true; };
  std::vector<std::uint64_t> byteStart = large_tables::Make<std::uint64_t>(n + 1, 0);
  std::vector<std::uint32_t> rowSize = large_tables::Make<std::uint32_t>(n);
  tree.ForEachNeighbourRow(sqRadius, everyPair, [&](int position, const std::vector<int>& row) {
    byteStart[position + 1] = CodedRows::CodedSize(position, row.data(), row.size());
    rowSize[position] = static_cast<std::uint32_t>(row.size());
  });
  std::uint64_t directedEdges = 0;
  std::size_t longestRow = 0;
  for (std::size_t k = 0; k < n; ++k) {
    byteStart[k + 1] += byteStart[k];
    directedEdges += rowSize[k];
    longestRow = std::max<std::size_t>(longestRow, rowSize[k]);
  }
  std::vector<std::uint32_t>().swap(rowSize);
  if (directedEdges > std::numeric_limits<std::uint32_t>::max()) RefuseEdgeCount(directedEdges);
  // The codes, their row starts, and the graph-distance search's state per vertex that
  // follows the network.
  memory::Allowance("the neighbour graph", "epsilon")
      .Charge(byteStart.back() + n * (sizeof(std::uint64_t) + kSearchBytesPerVertex));
  CodedRows rows(std::move(byteStart));
  tree.ForEachNeighbourRow(sqRadius, everyPair, [&](int position, const std::vector<int>& row) {
    rows.Code(position, row.data(), row.size());
  });
  return SearchNetwork(std::move(rows), std::move(tree.coordinates), tree.dimension, longestRow);
}

void SearchNetwork::ShorterEdgesInto(VertexIndex head, double distance, const double* bound,
                                     double beyond, ShorterEdges& found) const {
  found.size = 0;
  if (IsCoded()) {
    CodedShorterEdgesInto(head, distance, bound, beyond, found);
  } else {
    StoredShorterEdgesInto(head, distance, bound, beyond, found);
  }
}

void SearchNetwork::StoredShorterEdgesInto(VertexIndex head, double distance, const double* bound,
                                           double beyond, ShorterEdges& found) const {
  const std::uint64_t begin = rows_.RowBegin(head);
  const std::size_t size = rows_.RowSize(head);
  const std::uint32_t* const tails = rows_.Columns() + begin;
  const float* const lengths = rows_.Values() + begin;
  Reserve(found, size);
  for (std::size_t i = 0; i < size; ++i) {
    const double key = static_cast<double>(lengths[i]) + distance;
    if (key < std::min(bound[tails[i]], beyond)) Add(found, tails[i], key);
  }
}

void SearchNetwork::CodedShorterEdgesInto(VertexIndex head, double distance, const double* bound,
                                          double beyond, ShorterEdges& found) const {
  Reserve(found, longestRow_ + kTailSlack);
  const float* const coordinates = coordinates_.data();
  const auto dimension = static_cast<std::size_t>(dimension_);
  const Relaxation relax{coordinates + static_cast<std::size_t>(head) * dimension, distance, bound,
                         beyond};
#if defined(__SSE2__)
  if (dimension == 3) {
    const std::size_t size = RowTailsInto([&](auto&& visit) { codedRows_.ForEachRun(head, visit); },
                                          static_cast<std::uint32_t>(head), found.tails.data());
    RelaxTailsIn3d(relax, coordinates, size, found);
    return;
  }
#endif
  codedRows_.ForEachRun(head, [&](std::uint32_t first, std::uint32_t count) {
    RelaxRun(relax, coordinates, dimension, first, count, found);
  });
}
