#ifndef CORVANE_CLIQUE_SEARCH_H
#define CORVANE_CLIQUE_SEARCH_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "LargeTables.h"
#include "graph/CompressedRows.h"

class BlockSplit;

// The neighbours below every vertex, ascending, in one array; with lengths, each edge's weight
// at its label's place in a second array. The cliques whose largest vertex is v are v and a
// clique of v's row, so a vertex's cliques are found from its row and its neighbours' rows.
//
// The rows are kept in a numbering of the vertices of the caller's choice: row n is the row
// of the vertex numbered n, and each label has its vertex's number beside it. "Below" and
// "ascending" stay in the labels, in which the order of the cliques is told; the numbers only
// say where a vertex's row and tables lie. A numbering that puts the vertices of a
// neighbourhood together makes the rows and the tables by number that a search reads a few
// ranges, where the labels scatter them. Costs 4 bytes an edge and a vertex beyond the labels.
class LowerNeighbourRows {
 public:
  // The edges of `rowsAbove`, each stored at its smaller end in ascending rows, with their
  // values as lengths; a self-loop is no edge. `numberOf` gives each vertex its number, a
  // permutation of the vertices; empty, every vertex is numbered by its label. On every core;
  // the rows do not depend on the thread count.
  // `rowsAbove` is freed once read, before the rows' starts are made, so that it is not held
  // beside them.
  LowerNeighbourRows(CompressedRows&& rowsAbove, bool withLengths, std::vector<int> numberOf = {});

  int VertexCount() const { return static_cast<int>(rowStart_.size()) - 1; }
  std::size_t EdgeCount() const { return labels_.size(); }
  // The row of the vertex numbered n: its lower neighbours' labels, ascending.
  const int* begin(int n) const { return labels_.data() + rowStart_[n]; }
  const int* end(int n) const { return labels_.data() + rowStart_[n + 1]; }
  // The label of the vertex numbered n.
  int LabelOf(int n) const { return labelOf_[static_cast<std::size_t>(n)]; }
  // The number of the vertex whose label `label` points at, a place in some row.
  int NumberAt(const int* label) const { return numbers_[Offset(label)]; }
  // The weight of the edge whose label `label` points at; 0 without lengths.
  float LengthAt(const int* label) const {
    return lengths_.empty() ? 0.0f : lengths_[Offset(label)];
  }
  // Fetches into the cache what a search of the vertex numbered order[k] reads first, for
  // vertices taken in `order`: each step for a vertex a little further ahead, so that the
  // step before it has arrived (where its row starts, its labels and numbers, where its lower
  // neighbours' rows start, their first labels). `neighbourRows` false for searches that read
  // only the vertex's own row.
  void FetchAhead(const std::vector<int>& order, std::size_t k, bool neighbourRows) const;
  // What the rows hold: bytes per vertex and per edge.
  static constexpr double kVertexBytes = sizeof(std::size_t) + sizeof(int);
  static double EdgeBytes(bool withLengths) {
    return static_cast<double>(2 * sizeof(int) + (withLengths ? sizeof(float) : 0));
  }

 private:
  // Consecutive ranges of destination rows for moving the edges: few enough that a block of
  // source rows writes to each chunk's stream in the cache, small enough that a chunk's sort
  // runs in a core's cache and its places in the chunk fit 16 bits.
  class RowChunks {
   public:
    explicit RowChunks(std::size_t rows)
        : shift_(ShiftFor(rows)), count_((rows + (std::size_t{1} << shift_) - 1) >> shift_) {}
    std::size_t Count() const { return count_; }
    std::size_t Of(std::size_t row) const { return row >> shift_; }
    std::size_t PlaceIn(std::size_t row) const { return row & ((std::size_t{1} << shift_) - 1); }
    std::size_t FirstRow(std::size_t chunk) const { return chunk << shift_; }
    std::size_t RowsIn(std::size_t chunk, std::size_t rows) const {
      return std::min(rows, FirstRow(chunk + 1)) - std::min(rows, FirstRow(chunk));
    }

   private:
    static int ShiftFor(std::size_t rows) {
      int shift = kLeastShift;
      while (shift < kMostShift && (rows >> shift) > kMostChunks) ++shift;
      return shift;
    }
    static constexpr int kLeastShift = 13;
    static constexpr int kMostShift = 16;
    static constexpr std::size_t kMostChunks = 4096;
    int shift_;
    std::size_t count_;
  };

  static std::vector<std::size_t> ChunkCounts(CompressedRows& rowsAbove,
                                              const std::vector<int>& numberOf,
                                              const BlockSplit& blocks, const RowChunks& chunks);
  static std::vector<std::size_t> StartsOfBlockRanges(std::vector<std::size_t>& counts,
                                                      std::size_t blockCount,
                                                      const RowChunks& chunks);
  void SortChunks(const RowChunks& chunks, const std::vector<std::size_t>& chunkStart,
                  const large_tables::HeapTable<std::uint16_t>& places);
  void FetchNeighbourRows(int n, bool labels) const;
  std::size_t Offset(const int* label) const {
    return static_cast<std::size_t>(label - labels_.data());
  }

  // Each is written whole, on every core, as it is made: none is filled before.
  large_tables::HeapTable<std::size_t> rowStart_;
  large_tables::HeapTable<int> labels_;
  // Per edge, the number of its label's vertex.
  large_tables::HeapTable<int> numbers_;
  large_tables::HeapTable<float> lengths_;
  large_tables::HeapTable<int> labelOf_;
};

// The order in which the walk of the flag complex meets its k-cliques, told without the flag
// complex. That walk goes by largest vertex; a vertex's k-cliques come in the order they are
// created, the first created (its list's entry point) first, then the others from the last
// created back to the second. The k-cliques of largest vertex v are created in the walk order
// of their faces without v, and its edges in the order of their smaller vertices. So two
// cliques with one largest vertex compare as their faces without it do, reversed unless one
// of them is the entry point: a recursion down to single vertices that needs each vertex's
// entry point per dimension. A pass of dimension k finds the entry points of dimension k, so
// the passes run in increasing dimension; the edges' entry points are the rows' first labels.
class CliqueWalkOrder {
 public:
  CliqueWalkOrder(const LowerNeighbourRows& rows, int maxDim);

  // Whether the passes above dimension k read its entry points (2 <= k < maxDim), which
  // Keep(k) then makes room for: k labels a vertex, EntryBytes(k) in all.
  bool Keeps(int k) const { return k >= 2 && k < maxDim_; }
  double EntryBytes(int k) const;
  void Keep(int k);
  // The entry point of the k-cliques of the vertex numbered n, given by the labels of its k
  // ascending vertices below that vertex; each vertex is set by one thread, before any pass
  // above k.
  void SetEntryPoint(int k, int n, const int* face);

  // Whether the walk of the k-cliques meets `a` before `b`, each the labels of k+1 ascending
  // vertices, two different cliques of the graph, with their vertices' numbers in `aNumbers`
  // and `bNumbers`. Reads the entry points of dimensions 1 to k.
  bool Before(int k, const int* a, const int* aNumbers, const int* b, const int* bNumbers) const;

 private:
  const int* EntryFace(int k, int n) const;

  const LowerNeighbourRows& rows_;
  int maxDim_;
  // Per dimension k from 2, k labels per vertex number; empty until kept.
  std::vector<std::vector<int>> entryFaces_;
};

// One thread's finder of the d-cliques whose largest vertex is a given vertex, kept from
// vertex to vertex so that its buffers are allocated once. A search holds, besides the
// cliques found, the rows of the vertex's lower neighbours among themselves.
class CliqueSearch {
 public:
  CliqueSearch(const LowerNeighbourRows& rows, bool withBirths);

  // Finds the d-cliques (d >= 1) whose largest vertex is the vertex numbered n (v), then
  // orders them as the walk meets them.
  void Find(int n, int d, const CliqueWalkOrder& walk);
  std::size_t Count() const { return order_.size(); }
  // The k-th clique the walk meets among them (its place in v's list): the labels of its d+1
  // ascending vertices, the last being v.
  const int* Vertices(std::size_t k) const { return &vertices_[Start(k)]; }
  // The numbers of those vertices, in the same order.
  const int* Numbers(std::size_t k) const { return &numbers_[Start(k)]; }
  // Its birth, the weight of its longest edge; 0 without births.
  float Birth(std::size_t k) const { return births_[order_[k]]; }
  // The bytes the search's buffers hold.
  std::size_t HeldBytes() const;

 private:
  // A lower neighbour of v that may join the clique being grown, by its place in v's row, and
  // the longest of its edges to the clique's vertices (v included).
  struct Candidate {
    int local;
    float length;
  };

  // For each neighbour in v's row, its own lower neighbours in v's row, by place.
  void LinkNeighbours();
  // The labels of [label, lastLabel) that are in [row, rowEnd), both ascending: their places
  // in `row` (and their lengths) from `places` (`lengths`) on, which hold one slot more than
  // the shorter range; returns how many.
  template <bool kLengths>
  std::size_t MergeLinks(const int* label, const int* lastLabel, const int* row, const int* rowEnd,
                         int* places, float* lengths) const;
  void Grow(int depth, float birth);
  // The candidates below `chosen` that are its neighbours, from the candidates `left`.
  void LinkedBelow(int chosen, const std::vector<Candidate>& left,
                   std::vector<Candidate>& next) const;
  void CommonBelow(int chosen, const std::vector<Candidate>& left, std::size_t count,
                   std::vector<Candidate>& next) const;
  void Record(float birth);
  void SortInWalkOrder(const CliqueWalkOrder& walk);
  std::size_t Start(std::size_t k) const {
    return static_cast<std::size_t>(order_[k]) * static_cast<std::size_t>(d_ + 1);
  }

  const LowerNeighbourRows& rows_;
  bool withBirths_;
  int v_ = 0;
  int n_ = 0;
  int d_ = 0;
  std::vector<std::pair<const int*, const int*>> linkRows_;
  std::vector<std::size_t> linkStart_;
  std::vector<int> linkPlace_;
  std::vector<float> linkLength_;
  // Per depth, the candidates left; per depth, the place of the neighbour chosen there.
  std::vector<std::vector<Candidate>> candidates_;
  std::vector<int> chosen_;
  std::vector<int> vertices_;
  std::vector<int> numbers_;
  std::vector<float> births_;
  std::vector<std::uint32_t> order_;
};

#endif
