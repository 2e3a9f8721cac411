#include "complex/CliqueSearch.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "LargeTables.h"
#include "Parallel.h"
#include "Prefetch.h"

namespace {

// A column rewritten as no edge: an entry not above its row (a self-loop).
constexpr std::uint32_t kNoEdge = ~std::uint32_t{0};
// Entries whose numbers are fetched ahead of their turn in the counting pass.
constexpr std::uint64_t kNumbersAhead = 16;

// The first `count` labels of a and b are the same. A few labels: a loop, where std::equal
// calls memcmp.
bool SameLabels(const int* a, const int* b, int count) {
  for (int k = 0; k < count; ++k) {
    if (a[k] != b[k]) return false;
  }
  return true;
}

// The number of the vertex labelled `label`: its label when there is no numbering.
int NumberOf(const std::vector<int>& numberOf, int label) {
  return numberOf.empty() ? label : numberOf[static_cast<std::size_t>(label)];
}

// The labels of the vertices by number, the inverse of `numberOf`; by label without it.
large_tables::HeapTable<int> LabelsByNumber(const std::vector<int>& numberOf, std::size_t count) {
  large_tables::HeapTable<int> labelOf = large_tables::UnwrittenOnHeap<int>(count);
  parallel::For(static_cast<std::ptrdiff_t>(count), [&](std::ptrdiff_t label) {
    labelOf[static_cast<std::size_t>(NumberOf(numberOf, static_cast<int>(label)))] =
        static_cast<int>(label);
  });
  return labelOf;
}

// 1 when a <= b, else 0, for labels (non-negative, so b - a does not overflow) from the sign of
// b - a: the compiler turns the plain comparison into a branch here.
std::ptrdiff_t StepUnlessAbove(int a, int b) {
  return 1 + ((b - a) >> 31);
}

}  // namespace

// The edges {v, w} stored at v move to the row of w's number in three passes, none of which
// shares a counter between threads: each block of source rows counts its edges per chunk of
// destination rows, rewriting each column as the number of its row (the only read of the
// scattered numbers); then it copies them, in source order, into its own range of each chunk's
// part of the numbers, each number with its destination's place in the chunk; last each chunk
// sorts its part by destination with a counting sort, which keeps the source order, so every
// row ascends without a sort and the chunk's row starts fall out of the counts, and reads its
// labels from the numbers, which lie in a few ranges. The writes of the second pass go to one
// stream per chunk rather than to every row, and each chunk's sort stays in the core's cache.
// The labels are made once `rowsAbove` is freed, so the rows never hold more than it and the
// numbers with their places. The rows do not depend on the blocks, so the blocks may follow
// the thread count.
LowerNeighbourRows::LowerNeighbourRows(CompressedRows&& rowsAbove, bool withLengths,
                                       std::vector<int> numberOf)
    : labelOf_(LabelsByNumber(numberOf, rowsAbove.RowCount())) {
  const RowChunks chunks(rowsAbove.RowCount());
  const BlockSplit blocks = BlockSplit::IntoParts(
      rowsAbove.RowCount(), 4 * static_cast<std::size_t>(omp_get_max_threads()),
      kParallelLoopMinimum);
  std::vector<std::size_t> cursors = ChunkCounts(rowsAbove, numberOf, blocks, chunks);
  const std::uint32_t* rows = rowsAbove.Columns();
  const std::vector<std::size_t> chunkStart = StartsOfBlockRanges(cursors, blocks.size(), chunks);
  const std::size_t edgeCount = chunkStart.back();
  numbers_ = large_tables::UnwrittenOnHeap<int>(edgeCount);
  if (withLengths) lengths_ = large_tables::UnwrittenOnHeap<float>(edgeCount);
  large_tables::HeapTable<std::uint16_t> places =
      large_tables::UnwrittenOnHeap<std::uint16_t>(edgeCount);
  ForEachBlockInParallel(blocks, [&](std::size_t block) {
    std::size_t* cursor = &cursors[block * chunks.Count()];
    for (std::size_t v = blocks.Begin(block); v < blocks.End(block); ++v) {
      const int number = NumberOf(numberOf, static_cast<int>(v));
      for (std::uint64_t e = rowsAbove.RowBegin(v); e < rowsAbove.RowEnd(v); ++e) {
        if (rows[e] == kNoEdge) continue;
        const std::size_t row = rows[e];
        const std::size_t at = cursor[chunks.Of(row)]++;
        numbers_[at] = number;
        places[at] = static_cast<std::uint16_t>(chunks.PlaceIn(row));
        if (withLengths) lengths_[at] = rowsAbove.Value(e);
      }
    }
  });
  std::vector<std::size_t>().swap(cursors);
  std::vector<int>().swap(numberOf);
  const std::size_t rowCount = rowsAbove.RowCount();
  rowsAbove = CompressedRows();
  labels_ = large_tables::UnwrittenOnHeap<int>(edgeCount);
  rowStart_ = large_tables::UnwrittenOnHeap<std::size_t>(rowCount + 1);
  SortChunks(chunks, chunkStart, places);
  rowStart_.back() = edgeCount;
}

// Per block and chunk (block-major), how many of the block's edges end in the chunk; each
// column becomes the number of its vertex, or kNoEdge. The numbers are scattered reads, so
// each is fetched a few entries ahead.
std::vector<std::size_t> LowerNeighbourRows::ChunkCounts(CompressedRows& rowsAbove,
                                                         const std::vector<int>& numberOf,
                                                         const BlockSplit& blocks,
                                                         const RowChunks& chunks) {
  std::vector<std::size_t> counts(blocks.size() * chunks.Count(), 0);
  std::uint32_t* columns = rowsAbove.MutableColumns();
  ForEachBlockInParallel(blocks, [&](std::size_t block) {
    std::size_t* count = &counts[block * chunks.Count()];
    const std::uint64_t lastEntry = rowsAbove.RowBegin(blocks.End(block));
    for (std::size_t v = blocks.Begin(block); v < blocks.End(block); ++v) {
      for (std::uint64_t e = rowsAbove.RowBegin(v); e < rowsAbove.RowEnd(v); ++e) {
        if (!numberOf.empty() && e + kNumbersAhead < lastEntry) {
          Prefetch(&numberOf[columns[e + kNumbersAhead]]);
        }
        const auto label = static_cast<int>(columns[e]);
        if (label <= static_cast<int>(v)) {
          columns[e] = kNoEdge;
          continue;
        }
        const int number = NumberOf(numberOf, label);
        columns[e] = static_cast<std::uint32_t>(number);
        ++count[chunks.Of(static_cast<std::size_t>(number))];
      }
    }
  });
  return counts;
}

// Turns the counts into where each block's range of each chunk starts (chunk by chunk, the
// blocks in order within a chunk); returns where each chunk's part starts, and the edge count
// last.
std::vector<std::size_t> LowerNeighbourRows::StartsOfBlockRanges(std::vector<std::size_t>& counts,
                                                                 std::size_t blockCount,
                                                                 const RowChunks& chunks) {
  std::vector<std::size_t> chunkStart(chunks.Count() + 1, 0);
  std::size_t start = 0;
  for (std::size_t chunk = 0; chunk < chunks.Count(); ++chunk) {
    chunkStart[chunk] = start;
    for (std::size_t block = 0; block < blockCount; ++block) {
      std::size_t& count = counts[block * chunks.Count() + chunk];
      const std::size_t blockStart = start;
      start += count;
      count = blockStart;
    }
  }
  chunkStart.back() = start;
  return chunkStart;
}

// One chunk at a time per thread, in a buffer of the thread's own that is kept from chunk to
// chunk.
void LowerNeighbourRows::SortChunks(const RowChunks& chunks,
                                    const std::vector<std::size_t>& chunkStart,
                                    const large_tables::HeapTable<std::uint16_t>& places) {
  struct Buffers {
    std::vector<std::size_t> next;
    std::vector<int> numbers;
    std::vector<float> lengths;
  };
  const int threads = omp_get_max_threads();
  std::vector<Buffers> buffers(static_cast<std::size_t>(threads));
  parallel::ForEachOnThreads(threads, chunks.Count(), 1, [&](int thread, std::size_t chunk) {
    Buffers& own = buffers[static_cast<std::size_t>(thread)];
    const std::size_t first = chunks.FirstRow(chunk);
    const std::size_t rows = chunks.RowsIn(chunk, VertexCount());
    const std::size_t begin = chunkStart[chunk];
    const std::size_t end = chunkStart[chunk + 1];
    own.next.assign(rows, 0);
    for (std::size_t at = begin; at < end; ++at) ++own.next[places[at]];
    std::size_t start = begin;
    for (std::size_t row = 0; row < rows; ++row) {
      rowStart_[first + row] = start;
      start += own.next[row];
      own.next[row] = rowStart_[first + row] - begin;
    }
    const bool withLengths = !lengths_.empty();
    own.numbers.resize(end - begin);
    own.lengths.resize(withLengths ? end - begin : 0);
    for (std::size_t at = begin; at < end; ++at) {
      const std::size_t to = own.next[places[at]]++;
      own.numbers[to] = numbers_[at];
      if (withLengths) own.lengths[to] = lengths_[at];
    }
    std::copy(own.numbers.begin(), own.numbers.end(), numbers_.begin() + begin);
    for (std::size_t at = begin; at < end; ++at) labels_[at] = LabelOf(numbers_[at]);
    std::copy(own.lengths.begin(), own.lengths.end(), lengths_.begin() + begin);
  });
}

void LowerNeighbourRows::FetchAhead(const std::vector<int>& order, std::size_t k,
                                    bool neighbourRows) const {
  const auto ahead = [&](std::size_t steps) {
    return k + steps < order.size() ? order[k + steps] : -1;
  };
  if (const int n = ahead(8); n >= 0) Prefetch(&rowStart_[static_cast<std::size_t>(n)]);
  if (const int n = ahead(4); n >= 0) {
    Prefetch(begin(n));
    Prefetch(numbers_.data() + rowStart_[static_cast<std::size_t>(n)]);
  }
  if (!neighbourRows) return;
  if (const int n = ahead(2); n >= 0) FetchNeighbourRows(n, false);
  if (const int n = ahead(1); n >= 0) FetchNeighbourRows(n, true);
}

// Where the rows of the lower neighbours of the vertex numbered n start (`labels` false) or
// their first labels (true, once their starts are fetched).
void LowerNeighbourRows::FetchNeighbourRows(int n, bool labels) const {
  for (const int* u = begin(n); u != end(n); ++u) {
    const auto number = static_cast<std::size_t>(NumberAt(u));
    if (labels) {
      Prefetch(begin(static_cast<int>(number)));
    } else {
      Prefetch(&rowStart_[number]);
    }
  }
}

CliqueWalkOrder::CliqueWalkOrder(const LowerNeighbourRows& rows, int maxDim)
    : rows_(rows), maxDim_(maxDim), entryFaces_(static_cast<std::size_t>(std::max(maxDim, 0))) {}

double CliqueWalkOrder::EntryBytes(int k) const {
  return static_cast<double>(rows_.VertexCount()) * k * sizeof(int);
}

void CliqueWalkOrder::Keep(int k) {
  entryFaces_[k] = large_tables::Make<int>(static_cast<std::size_t>(rows_.VertexCount()) * k, -1);
}

void CliqueWalkOrder::SetEntryPoint(int k, int n, const int* face) {
  std::copy(face, face + k, &entryFaces_[k][static_cast<std::size_t>(n) * k]);
}

const int* CliqueWalkOrder::EntryFace(int k, int n) const {
  return k == 1 ? rows_.begin(n) : &entryFaces_[k][static_cast<std::size_t>(n) * k];
}

bool CliqueWalkOrder::Before(int k, const int* a, const int* aNumbers, const int* b,
                             const int* bNumbers) const {
  for (;; --k) {
    if (a[k] != b[k]) return a[k] < b[k];
    if (k == 0 || SameLabels(a, b, k)) return false;
    const int* entry = EntryFace(k, aNumbers[k]);
    if (SameLabels(a, entry, k)) return true;
    if (SameLabels(b, entry, k)) return false;
    std::swap(a, b);
    std::swap(aNumbers, bNumbers);
  }
}

CliqueSearch::CliqueSearch(const LowerNeighbourRows& rows, bool withBirths)
    : rows_(rows), withBirths_(withBirths) {}

std::size_t CliqueSearch::HeldBytes() const {
  std::size_t bytes = linkRows_.capacity() * sizeof(linkRows_[0]) +
                      linkStart_.capacity() * sizeof(std::size_t) +
                      linkPlace_.capacity() * sizeof(int) + linkLength_.capacity() * sizeof(float) +
                      chosen_.capacity() * sizeof(int) + vertices_.capacity() * sizeof(int) +
                      numbers_.capacity() * sizeof(int) + births_.capacity() * sizeof(float) +
                      order_.capacity() * sizeof(std::uint32_t);
  for (const std::vector<Candidate>& level : candidates_) {
    bytes += level.capacity() * sizeof(Candidate);
  }
  return bytes;
}

void CliqueSearch::Find(int n, int d, const CliqueWalkOrder& walk) {
  n_ = n;
  v_ = rows_.LabelOf(n);
  d_ = d;
  vertices_.clear();
  numbers_.clear();
  births_.clear();
  const int* row = rows_.begin(n);
  const int degree = static_cast<int>(rows_.end(n) - row);
  if (degree >= d) {
    if (d > 1) LinkNeighbours();
    if (candidates_.size() < static_cast<std::size_t>(d)) candidates_.resize(d);
    chosen_.resize(d);
    std::vector<Candidate>& all = candidates_[0];
    all.clear();
    for (int place = 0; place < degree; ++place) {
      all.push_back({place, withBirths_ ? rows_.LengthAt(row + place) : 0.0f});
    }
    Grow(0, 0.0f);
  }
  SortInWalkOrder(walk);
}

// Both rows ascend and hold only labels below their vertex: one merge per neighbour. The
// neighbours' rows are scattered reads, so where they lie is read for all of them first, and
// their labels fetched before the merges meet them; the merges step without branches, which
// the labels' order would mispredict.
void CliqueSearch::LinkNeighbours() {
  const int* row = rows_.begin(n_);
  const int degree = static_cast<int>(rows_.end(n_) - row);
  linkRows_.clear();
  for (int place = 0; place < degree; ++place) {
    const int number = rows_.NumberAt(row + place);
    linkRows_.push_back({rows_.begin(number), rows_.end(number)});
    Prefetch(linkRows_.back().first);
  }
  linkStart_.assign(1, 0);
  linkPlace_.clear();
  linkLength_.clear();
  for (int place = 0; place < degree; ++place) {
    const auto [label, lastLabel] = linkRows_[place];
    const std::size_t linked = linkPlace_.size();
    // One slot more than the links can fill: the merge writes a slot before it knows.
    const std::size_t most =
        std::min(static_cast<std::size_t>(lastLabel - label), static_cast<std::size_t>(place)) + 1;
    linkPlace_.resize(linked + most);
    std::size_t found = 0;
    if (withBirths_) {
      linkLength_.resize(linked + most);
      found = MergeLinks<true>(label, lastLabel, row, row + place, &linkPlace_[linked],
                               &linkLength_[linked]);
      linkLength_.resize(linked + found);
    } else {
      found = MergeLinks<false>(label, lastLabel, row, row + place, &linkPlace_[linked], nullptr);
    }
    linkPlace_.resize(linked + found);
    linkStart_.push_back(linked + found);
  }
}

// Each step writes the place of `below` (and the label's length) at the next slot and keeps it
// when the labels meet; the steps are arithmetic on comparisons, so no branch depends on the
// labels' order, which a predictor would miss about every other step.
template <bool kLengths>
std::size_t CliqueSearch::MergeLinks(const int* label, const int* lastLabel, const int* row,
                                     const int* rowEnd, int* places, float* lengths) const {
  const int* below = row;
  std::size_t found = 0;
  while (label != lastLabel && below != rowEnd) {
    const int a = *label;
    const int b = *below;
    places[found] = static_cast<int>(below - row);
    if constexpr (kLengths) lengths[found] = rows_.LengthAt(label);
    found += static_cast<std::size_t>(a == b);
    label += StepUnlessAbove(a, b);
    below += StepUnlessAbove(b, a);
  }
  return found;
}

// Chooses the clique's vertices below v from the largest down: the candidates at a depth are
// the neighbours of every vertex chosen so far, so the one chosen there leaves those below it
// that are its own neighbours. A choice that leaves too few candidates is not made.
void CliqueSearch::Grow(int depth, float birth) {
  const std::size_t stillNeeded = static_cast<std::size_t>(d_ - depth - 1);
  for (std::size_t c = stillNeeded; c < candidates_[depth].size(); ++c) {
    const Candidate chosen = candidates_[depth][c];
    chosen_[depth] = chosen.local;
    const float reached = std::max(birth, chosen.length);
    if (stillNeeded == 0) {
      Record(reached);
      continue;
    }
    const std::vector<Candidate>& left = candidates_[depth];
    std::vector<Candidate>& next = candidates_[depth + 1];
    if (depth == 0) {
      LinkedBelow(chosen.local, left, next);
    } else {
      CommonBelow(chosen.local, left, c, next);
    }
    if (next.size() >= stillNeeded) Grow(depth + 1, reached);
  }
}

// At the first depth every neighbour below the chosen one is a candidate, so the candidates
// left are the chosen one's links.
void CliqueSearch::LinkedBelow(int chosen, const std::vector<Candidate>& left,
                               std::vector<Candidate>& next) const {
  next.clear();
  for (std::size_t link = linkStart_[chosen]; link != linkStart_[chosen + 1]; ++link) {
    const int place = linkPlace_[link];
    const float length = withBirths_ ? std::max(left[place].length, linkLength_[link]) : 0.0f;
    next.push_back({place, length});
  }
}

// The first `count` candidates left that are linked to the chosen one: a merge, both in
// ascending places.
void CliqueSearch::CommonBelow(int chosen, const std::vector<Candidate>& left, std::size_t count,
                               std::vector<Candidate>& next) const {
  next.clear();
  std::size_t k = 0;
  for (std::size_t link = linkStart_[chosen]; link != linkStart_[chosen + 1] && k < count;) {
    const int place = linkPlace_[link];
    if (left[k].local < place) {
      ++k;
    } else if (place < left[k].local) {
      ++link;
    } else {
      const float length = withBirths_ ? std::max(left[k].length, linkLength_[link]) : 0.0f;
      next.push_back({place, length});
      ++k;
      ++link;
    }
  }
}

void CliqueSearch::Record(float birth) {
  const int* row = rows_.begin(n_);
  for (int depth = d_ - 1; depth >= 0; --depth) {
    vertices_.push_back(row[chosen_[depth]]);
    numbers_.push_back(rows_.NumberAt(row + chosen_[depth]));
  }
  vertices_.push_back(v_);
  numbers_.push_back(n_);
  births_.push_back(birth);
}

// The cliques are created in the walk order of their faces without v. The edges are found in
// that order already: their faces are v's row, ascending.
void CliqueSearch::SortInWalkOrder(const CliqueWalkOrder& walk) {
  const std::size_t count = births_.size();
  order_.resize(count);
  std::iota(order_.begin(), order_.end(), 0u);
  const std::size_t width = static_cast<std::size_t>(d_) + 1;
  if (d_ > 1) {
    std::sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) {
      return walk.Before(d_ - 1, &vertices_[a * width], &numbers_[a * width], &vertices_[b * width],
                         &numbers_[b * width]);
    });
  }
  // From the order of creation to the walk's: the first created, then the rest backwards.
  if (count > 2) std::reverse(order_.begin() + 1, order_.end());
}
