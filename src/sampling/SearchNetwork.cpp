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

// A row's buffers hold this many entries past its end, for the last group of four.
constexpr std::size_t kRowSlack = 4;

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

// Writes the columns first..first + count - 1 to `tails` and their lengths from `from` to
// `lengths`, one at a time.
void RunOfLengths(const float* coordinates, std::size_t dimension, const float* from,
                  std::uint32_t first, std::uint32_t count, std::uint32_t* tails, float* lengths) {
  for (std::uint32_t k = 0; k < count; ++k) {
    tails[k] = first + k;
    lengths[k] =
        Length(from, coordinates + static_cast<std::size_t>(first + k) * dimension, dimension);
  }
}

#if defined(__SSE2__)
// The same in three dimensions four points at a time, each lane making the operations of Length
// in its order (IEEE's root is correctly rounded in either width). The four points' twelve
// coordinates lie together, a run's points being consecutive; a group that would read past the
// last point goes one at a time. Writes up to three entries past the run.
void RunOfLengthsIn3d(const float* coordinates, std::size_t pointCount, const float* from,
                      std::uint32_t first, std::uint32_t count, std::uint32_t* tails,
                      float* lengths) {
  const __m128 fromX = _mm_set1_ps(from[0]), fromY = _mm_set1_ps(from[1]),
               fromZ = _mm_set1_ps(from[2]);
  const __m128i steps = _mm_set_epi32(3, 2, 1, 0);
  std::uint32_t k = 0;
  for (; k < count && first + k + 4 <= pointCount; k += 4) {
    const float* point = coordinates + 3 * static_cast<std::size_t>(first + k);
    const __m128 a = _mm_loadu_ps(point), b = _mm_loadu_ps(point + 4), c = _mm_loadu_ps(point + 8);
    const __m128 x =
        _mm_shuffle_ps(a, _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 3, 0));
    const __m128 y =
        _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)),
                       _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 z =
        _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)), c, _MM_SHUFFLE(3, 0, 2, 0));
    const __m128 dx = _mm_sub_ps(fromX, x), dy = _mm_sub_ps(fromY, y), dz = _mm_sub_ps(fromZ, z);
    const __m128 sum =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
    _mm_storeu_ps(lengths + k, _mm_sqrt_ps(sum));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(tails + k),
                     _mm_add_epi32(_mm_set1_epi32(static_cast<int>(first + k)), steps));
  }
  if (k < count) {
    RunOfLengths(coordinates, 3, from, first + k, count - k, tails + k, lengths + k);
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

// Row by row, run by run: the lengths of a run are made together, before the search reads any.
EdgeRow SearchNetwork::DecodedEdgesInto(VertexIndex head, EdgeRowBuffer& buffer) const {
  if (buffer.tails.size() < longestRow_ + kRowSlack) {
    buffer.tails.assign(longestRow_ + kRowSlack, 0);
    buffer.lengths.assign(longestRow_ + kRowSlack, 0.0f);
  }
  std::uint32_t* const tails = buffer.tails.data();
  float* const lengths = buffer.lengths.data();
  const float* const coordinates = coordinates_.data();
  const auto dimension = static_cast<std::size_t>(dimension_);
  const float* const from = coordinates + static_cast<std::size_t>(head) * dimension;
  std::size_t size = 0;
#if defined(__SSE2__)
  if (dimension == 3) {
    const std::size_t pointCount = codedRows_.RowCount();
    codedRows_.ForEachRun(head, [&](std::uint32_t first, std::uint32_t count) {
      RunOfLengthsIn3d(coordinates, pointCount, from, first, count, tails + size, lengths + size);
      size += count;
    });
    return EdgeRow{tails, lengths, size};
  }
#endif
  codedRows_.ForEachRun(head, [&](std::uint32_t first, std::uint32_t count) {
    RunOfLengths(coordinates, dimension, from, first, count, tails + size, lengths + size);
    size += count;
  });
  return EdgeRow{tails, lengths, size};
}
