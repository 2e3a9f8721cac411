#ifndef CORVANE_COMPLEX_ESTIMATE_H
#define CORVANE_COMPLEX_ESTIMATE_H

#include <cstddef>
#include <memory>
#include <vector>

#include "graph/ColouredGraph.h"

namespace memory {

// Upper bounds of the counts per dimension 0..maxDim of a graph's cliques and of their colour
// sets, the graph's edges stored at their smaller ends and only between different ones of
// `colourCount` colours.
struct CountBounds {
  // The vertices, the edges, then for d >= 2 the sum over the vertices of the ways to choose
  // d larger neighbours of pairwise different colours (a clique is its smallest vertex and d
  // of them).
  std::vector<double> cliques;
  // The same bound on the graph of the colours that an edge joins, and no more than
  // `cliques`.
  std::vector<double> colourSets;
};

// One pass over the edges, on every core; the same bounds on any number of threads.
CountBounds BoundCounts(const ColouredGraph& graph, int maxDim, int colourCount);

class Allowance;

// The memory of mapping a coloured graph's cliques onto their sets of `colourCount` colours up
// to maxDim, taken from the budget (MemoryBudget.h) in two parts: what the passes over the
// cliques hold from the first to the last, taken before the first from the count bounds; and
// what each pass holds besides, taken as it grows (PassAllowance). Each part ends the run with
// memory::ShortOfMemory when the process would pass its budget.
class ComplexEstimate {
 public:
  // Bounds the counts from `graph` and takes the passes' lasting memory; with `births` every
  // edge and colour set also holds its birth.
  ComplexEstimate(const ColouredGraph& graph, int maxDim, int colourCount, bool births = false);

  // Upper bound of what the passes hold throughout, beside the graph: the rows of lower
  // neighbours, each vertex's colour, and the tree of colour sets.
  double LastingBytes() const;

 private:
  bool births_;
  double vertices_;
  double edges_;
  std::vector<double> sets_;
};

// What one pass of the mapping holds beside the lasting part, taken as it grows: each thread
// tells what its own tables hold now and only the growth is taken; what the whole pass makes
// is taken before it is made.
class PassAllowance {
 public:
  PassAllowance(int maxDim, int threads);
  ~PassAllowance();
  // From thread `thread` only.
  void Hold(int thread, std::size_t bytes);
  void Charge(double bytes);

 private:
  std::unique_ptr<Allowance> allowance_;
  std::vector<std::size_t> held_;
};

}  // namespace memory

#endif
