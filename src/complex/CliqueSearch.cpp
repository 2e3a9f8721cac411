#include "complex/CliqueSearch.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "LargeTables.h"
#include "Parallel.h"
#include "Prefetch.h"

namespace {

// The first entry of v's row above v: entries not above v (self-loops) are no edges.
std::uint64_t FirstAbove(const CompressedRows& rowsAbove, int v) {
  std::uint64_t entry = rowsAbove.RowBegin(v);
  while (entry < rowsAbove.RowEnd(v) && rowsAbove.Column(entry) <= v) ++entry;
  return entry;
}

// The first `count` labels of a and b are the same. A few labels: a loop, where std::equal
// calls memcmp.
bool SameLabels(const int* a, const int* b, int count) {
  for (int k = 0; k < count; ++k) {
    if (a[k] != b[k]) return false;
  }
  return true;
}

// 1 when a <= b, else 0, for labels (non-negative, so b - a does not overflow) from the sign of
// b - a: the compiler turns the plain comparison into a branch here.
std::ptrdiff_t StepUnlessAbove(int a, int b) {
  return 1 + ((b - a) >> 31);
}

}  // namespace

// Each edge {v, w} stored at v goes to w's row at a place taken atomically, so a row's order
// depends on the schedule until each row is sorted. The places are taken from each row's end
// down, so that the table of ends becomes the table of starts without a copy beside it.
LowerNeighbourRows::LowerNeighbourRows(const CompressedRows& rowsAbove, bool withLengths) {
  const int n = static_cast<int>(rowsAbove.RowCount());
  rowStart_ = large_tables::Make<std::size_t>(static_cast<std::size_t>(n) + 1, 0);
  parallel::ForEvenParts(n, [&](int v) {
    for (std::uint64_t e = FirstAbove(rowsAbove, v); e < rowsAbove.RowEnd(v); ++e) {
      std::size_t& count = rowStart_[static_cast<std::size_t>(rowsAbove.Column(e))];
#pragma omp atomic update
      ++count;
    }
  });
  std::partial_sum(rowStart_.begin(), rowStart_.end() - 1, rowStart_.begin());
  const std::size_t edgeCount = n == 0 ? 0 : rowStart_[static_cast<std::size_t>(n) - 1];
  rowStart_[static_cast<std::size_t>(n)] = edgeCount;
  labels_ = large_tables::Make<int>(edgeCount);
  if (withLengths) lengths_ = large_tables::Make<float>(edgeCount);
  parallel::ForEvenParts(n, [&](int v) {
    for (std::uint64_t e = FirstAbove(rowsAbove, v); e < rowsAbove.RowEnd(v); ++e) {
      std::size_t& end = rowStart_[static_cast<std::size_t>(rowsAbove.Column(e))];
      std::size_t place;
#pragma omp atomic capture
      place = --end;
      labels_[place] = v;
      if (withLengths) lengths_[place] = rowsAbove.Value(e);
    }
  });
  SortRows();
}

// A row's labels are sorted with their lengths in a copy, one per chunk of rows.
void LowerNeighbourRows::SortRows() {
  constexpr std::ptrdiff_t kRowsPerChunk = 4096;
  parallel::ForChunks(VertexCount(), kRowsPerChunk, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
    std::vector<std::pair<int, float>> row;
    for (std::ptrdiff_t v = begin; v < end; ++v) {
      int* first = labels_.data() + rowStart_[v];
      int* last = labels_.data() + rowStart_[v + 1];
      if (lengths_.empty()) {
        std::sort(first, last);
        continue;
      }
      row.clear();
      float* length = lengths_.data() + rowStart_[v];
      for (int* label = first; label != last; ++label) {
        row.emplace_back(*label, length[label - first]);
      }
      std::sort(row.begin(), row.end(),
                [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& [label, weight] : row) {
        *first++ = label;
        *length++ = weight;
      }
    }
  });
}

void LowerNeighbourRows::FetchAhead(const std::vector<int>& order, std::size_t k,
                                    bool neighbourRows) const {
  const auto ahead = [&](std::size_t steps) {
    return k + steps < order.size() ? order[k + steps] : -1;
  };
  if (const int v = ahead(8); v >= 0) Prefetch(&rowStart_[static_cast<std::size_t>(v)]);
  if (const int v = ahead(4); v >= 0) Prefetch(begin(v));
  if (!neighbourRows) return;
  if (const int v = ahead(2); v >= 0) FetchNeighbourRows(v, false);
  if (const int v = ahead(1); v >= 0) FetchNeighbourRows(v, true);
}

// Where the rows of v's lower neighbours start (`labels` false) or their first labels (true,
// once their starts are fetched).
void LowerNeighbourRows::FetchNeighbourRows(int v, bool labels) const {
  for (const int* u = begin(v); u != end(v); ++u) {
    if (labels) {
      Prefetch(begin(*u));
    } else {
      Prefetch(&rowStart_[static_cast<std::size_t>(*u)]);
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

void CliqueWalkOrder::SetEntryPoint(int k, int v, const int* face) {
  std::copy(face, face + k, &entryFaces_[k][static_cast<std::size_t>(v) * k]);
}

const int* CliqueWalkOrder::EntryFace(int k, int v) const {
  return k == 1 ? rows_.begin(v) : &entryFaces_[k][static_cast<std::size_t>(v) * k];
}

bool CliqueWalkOrder::Before(int k, const int* a, const int* b) const {
  for (;; --k) {
    if (a[k] != b[k]) return a[k] < b[k];
    if (k == 0 || SameLabels(a, b, k)) return false;
    const int* entry = EntryFace(k, a[k]);
    if (SameLabels(a, entry, k)) return true;
    if (SameLabels(b, entry, k)) return false;
    std::swap(a, b);
  }
}

CliqueSearch::CliqueSearch(const LowerNeighbourRows& rows, bool withBirths)
    : rows_(rows), withBirths_(withBirths) {}

std::size_t CliqueSearch::HeldBytes() const {
  std::size_t bytes =
      linkRows_.capacity() * sizeof(linkRows_[0]) + linkStart_.capacity() * sizeof(std::size_t) +
      linkPlace_.capacity() * sizeof(int) + linkLength_.capacity() * sizeof(float) +
      chosen_.capacity() * sizeof(int) + vertices_.capacity() * sizeof(int) +
      births_.capacity() * sizeof(float) + order_.capacity() * sizeof(std::uint32_t);
  for (const std::vector<Candidate>& level : candidates_) {
    bytes += level.capacity() * sizeof(Candidate);
  }
  return bytes;
}

void CliqueSearch::Find(int v, int d, const CliqueWalkOrder& walk) {
  v_ = v;
  d_ = d;
  vertices_.clear();
  births_.clear();
  const int* row = rows_.begin(v);
  const int degree = static_cast<int>(rows_.end(v) - row);
  if (degree >= d) {
    if (d > 1) LinkNeighbours(v);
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
void CliqueSearch::LinkNeighbours(int v) {
  const int* row = rows_.begin(v);
  const int degree = static_cast<int>(rows_.end(v) - row);
  linkRows_.clear();
  for (int place = 0; place < degree; ++place) {
    linkRows_.push_back({rows_.begin(row[place]), rows_.end(row[place])});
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
  const int* row = rows_.begin(v_);
  for (int depth = d_ - 1; depth >= 0; --depth) vertices_.push_back(row[chosen_[depth]]);
  vertices_.push_back(v_);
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
      return walk.Before(d_ - 1, &vertices_[a * width], &vertices_[b * width]);
    });
  }
  // From the order of creation to the walk's: the first created, then the rest backwards.
  if (count > 2) std::reverse(order_.begin() + 1, order_.end());
}
