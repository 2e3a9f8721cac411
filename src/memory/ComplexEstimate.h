#ifndef CORVANE_COMPLEX_ESTIMATE_H
#define CORVANE_COMPLEX_ESTIMATE_H

#include <vector>

#include "graph/SimpleGraph.h"

namespace memory {

// Upper bounds of the clique counts of `graph` (its edges stored at their smaller ends, only
// between different colours) per dimension 0..maxDim: the vertices, the edges, then for
// d >= 2 the sum over the vertices of the ways to choose d larger neighbours of pairwise
// different colours. One pass over the edges.
std::vector<double> CliqueCountBounds(const SimpleGraph& graph, int maxDim);

// Upper bounds of the colour-set counts per dimension: the cliques of the graph of the
// colours that an edge joins, bounded as above, and no more than `cliques`.
std::vector<double> ColourSetBounds(const SimpleGraph& graph, int maxDim, int colourCount,
                                    const std::vector<double>& cliques);

// The memory of building the complex induced on `colourCount` colours by a coloured graph up
// to maxDim, taken from the budget (MemoryBudget.h) in two steps, each before the stage it
// bounds: the clique complex, then the mapping of its cliques onto their colour sets. Each
// step ends the run with memory::ShortOfMemory when the process would pass its budget.
class ComplexEstimate {
 public:
  // Bounds the counts from `graph` and takes the clique complex's memory.
  ComplexEstimate(const SimpleGraph& graph, int maxDim, int colourCount);
  // Takes the mapping's memory once the clique counts are known.
  void RequireForMapping(const std::vector<int>& cliqueCounts) const;

  // Upper bounds of the memory each stage adds to what the process holds before it.
  double CliqueComplexBytes() const;
  double MappingBytes(const std::vector<int>& cliqueCounts) const;

 private:
  int maxDim_;
  double edges_;
  std::vector<double> cliques_;
  std::vector<double> sets_;
};

}  // namespace memory

#endif
