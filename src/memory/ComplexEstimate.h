#ifndef CORVANE_COMPLEX_ESTIMATE_H
#define CORVANE_COMPLEX_ESTIMATE_H

#include <vector>

#include "graph/SimpleGraph.h"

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
CountBounds BoundCounts(const SimpleGraph& graph, int maxDim, int colourCount);

// The memory of building the complex induced on `colourCount` colours by a coloured graph up
// to maxDim, taken from the budget (MemoryBudget.h) in two steps, each before the stage it
// bounds: the clique complex, then the mapping of its cliques onto their colour sets. Each
// step ends the run with memory::ShortOfMemory when the process would pass its budget.
class ComplexEstimate {
 public:
  // Bounds the counts from `graph` and takes the clique complex's memory; with `births`
  // every clique and colour set also records its birth.
  ComplexEstimate(const SimpleGraph& graph, int maxDim, int colourCount, bool births = false);
  // Takes the mapping's memory once the clique counts are known.
  void RequireForMapping(const std::vector<int>& cliqueCounts) const;

  // Upper bounds of the memory each stage adds to what the process holds before it.
  double CliqueComplexBytes() const;
  double MappingBytes(const std::vector<int>& cliqueCounts) const;

 private:
  int maxDim_;
  double birthBytes_;
  double edges_;
  std::vector<double> cliques_;
  std::vector<double> sets_;
};

}  // namespace memory

#endif
