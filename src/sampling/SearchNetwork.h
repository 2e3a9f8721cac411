#ifndef CORVANE_SEARCH_NETWORK_H
#define CORVANE_SEARCH_NETWORK_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "LargeTables.h"
#include "Vocabulary.h"
#include "graph/CodedRows.h"
#include "graph/CompressedRows.h"
#include "graph/SimpleGraph.h"

class KdTree;

// The edges of one row that would bring their tails nearer: tails[i] at keys[i], i < size.
// Kept from row to row by one searching thread, so that no row allocates.
struct ShorterEdges {
  std::vector<std::uint32_t> tails;
  std::vector<double> keys;
  std::size_t size = 0;
};

// The graph of the graph-distance search: rows in which every edge of the graph runs both
// ways, the row of a vertex listing the tails of the edges entering it with their lengths.
// A graph given with its weights keeps them stored (8 bytes a directed edge). The Rips graph of
// points keeps no lengths: its rows are coded (CodedRows, about 0.6 bytes a directed edge in
// the tree's leaf order at 60 neighbours) and a row's lengths are the points' Euclidean distances,
// computed again whenever a search reads the row, with the very operations that would have stored
// them. A graph with more than 2^32 directed edges is refused.
class SearchNetwork {
 public:
  // The stored edges of `graph` both ways, each row in ascending order of tail.
  explicit SearchNetwork(const SimpleGraph& graph);
  // Rows already made, with their lengths as values.
  explicit SearchNetwork(CompressedRows bothWays);
  // Rows already made: row x is [rowStart[x], rowStart[x + 1]) of `tails` and `lengths`.
  SearchNetwork(std::vector<std::uint64_t> rowStart, std::vector<std::uint32_t> tails,
                std::vector<float> lengths)
      : SearchNetwork(CompressedRows(std::move(rowStart), std::move(tails), std::move(lengths))) {}
  // The graph joining the tree's points within the radius (squared distance at most sqRadius,
  // as the tree decides), on its positions, each row ascending; the edge's length is the float
  // Euclidean distance of its points. Takes the tree's coordinates; the rest of the tree stays.
  // Two joins of the tree on every core, one sizing the rows and one coding them, so the
  // network is never held uncoded.
  static SearchNetwork OfNeighbours(KdTree& tree, double sqRadius);

  int VertexCount() const {
    return static_cast<int>(IsCoded() ? codedRows_.RowCount() : rows_.RowCount());
  }
  // Starts fetching the row of `head` into the cache, for a ShorterEdgesInto soon after.
  void PrefetchRow(VertexIndex head) const {
    if (IsCoded()) {
      codedRows_.PrefetchRow(head);
    } else {
      rows_.PrefetchRow(head);
    }
  }
  // Starts fetching where the row of `head` lies, for a PrefetchRow later.
  void PrefetchRowBounds(VertexIndex head) const {
    if (IsCoded()) {
      codedRows_.PrefetchRowBounds(head);
    } else {
      rows_.PrefetchRowBounds(head);
    }
  }
  // One relaxation of a bounded search: into `found`, in row order, every edge entering
  // `head` whose key, its length added to `distance` in double, is below both bound[tail] and
  // `beyond`, with that key. A stored row tests its lengths in place. A coded row computes a
  // length only for a tail whose bound is above `distance` (no key can pass another); in three
  // dimensions it gathers the row's tails and tests all of them, four at a time with their keys
  // and tests in vector lanes, every lane making the operations of the scalar length and sum in
  // their order.
  void ShorterEdgesInto(VertexIndex head, double distance, const double* bound, double beyond,
                        ShorterEdges& found) const;
  // Calls visit(tail) for every edge entering `head`, in row order.
  template <typename Visit>
  void ForEachTailInto(VertexIndex head, Visit&& visit) const {
    if (IsCoded()) {
      codedRows_.ForEachColumn(head, visit);
    } else {
      rows_.ForEachColumn(head, visit);
    }
  }

 private:
  SearchNetwork(CodedRows codedRows, large_tables::Table<float> coordinates, int dimension,
                std::size_t longestRow)
      : codedRows_(std::move(codedRows)),
        coordinates_(std::move(coordinates)),
        dimension_(dimension),
        longestRow_(longestRow),
        isCoded_(true) {}

  bool IsCoded() const { return isCoded_; }
  void StoredShorterEdgesInto(VertexIndex head, double distance, const double* bound, double beyond,
                              ShorterEdges& found) const;
  void CodedShorterEdgesInto(VertexIndex head, double distance, const double* bound, double beyond,
                             ShorterEdges& found) const;

  // With stored lengths.
  CompressedRows rows_;
  // Coded: the rows, and the points' coordinates at their vertices (dimension_ floats each).
  CodedRows codedRows_;
  large_tables::Table<float> coordinates_;
  int dimension_ = 0;
  std::size_t longestRow_ = 0;
  bool isCoded_ = false;
};

#endif
