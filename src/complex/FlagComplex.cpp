#include "complex/FlagComplex.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "io/Progress.h"

// The neighbours above every vertex, ascending, in one contiguous array: the merges read
// them once per simplex, which is cheaper than walking the adjacency maps.
class FlagComplex::NeighbourRows {
 public:
  explicit NeighbourRows(const SimpleGraph& graph) {
    rowStart_.reserve(graph.nodes.size() + 1);
    rowStart_.push_back(0);
    for (int v = 0; v < static_cast<int>(graph.nodes.size()); ++v) {
      const AdjacencyMap& adjacency = graph.nodes[v].adjacency;
      // Keys not above v (self-loops) are no edges of a simplex.
      for (auto it = adjacency.upper_bound(v); it != adjacency.end(); ++it) {
        labels_.push_back(it->first);
      }
      rowStart_.push_back(labels_.size());
    }
  }
  const int* begin(int v) const { return labels_.data() + rowStart_[v]; }
  const int* end(int v) const { return labels_.data() + rowStart_[v + 1]; }

 private:
  std::vector<std::size_t> rowStart_;
  std::vector<int> labels_;
};

bool FlagComplex::Construction() {
  NeighbourRows neighbours(*graph);
  int nextIndex = simplexCount[0];
  if (maxDim >= 1) BuildEdges(neighbours, nextIndex);
  Progress::Reached(1);
  for (int d = 1; d < maxDim; ++d) {
    simplexCount[d + 1] = simplexCount[d] == 0 ? 0 : BuildCofaces(neighbours, d, nextIndex);
    Progress::Reached(static_cast<std::uint64_t>(d + 1));
  }
  if (maxDim >= 1) LinkAndVisit(maxDim, [](NodeHandle) {});
  return true;
}

NodeHandle FlagComplex::FirstSimplex(int d) const {
  NodeHandle first = 0;
  for (int k = 0; k < d; ++k) first += simplexCount[k];
  return first;
}

std::uint64_t FlagComplex::WalkPosition(NodeHandle simplex, int label, bool entryPoint) {
  const std::uint64_t inList = entryPoint ? 0 : (std::uint64_t{1} << 31) - simplex;
  return (std::uint64_t{static_cast<std::uint32_t>(label)} << 32) | inList;
}

namespace {

// A hint to the cache; it changes no result.
inline void Prefetch(const void* address) {
#if defined(__GNUC__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

}  // namespace

// The lists take their nodes in increasing handle order: grouping the dimension's range by
// largest label gives every list in insertion order, and a walk meets the first node of a
// list, then the others from the last back to the second. So the lists of a dimension are
// linked here, in walk order, rather than node by node as they are created: linking at
// creation would touch each list's entry point, a scattered read per simplex. Knowing the
// handles ahead, the loop fetches a node and then its parent's range before it is needed.
template <typename Visit>
void FlagComplex::LinkAndVisit(int d, Visit&& visit) {
  constexpr std::size_t kNodesAhead = 16;
  constexpr std::size_t kParentsAhead = 8;
  const NodeHandle first = FirstSimplex(d);
  const NodeHandle end = first + simplexCount[d];
  std::vector<NodeHandle> listEnd(simplexCount[0] + 1, 0);
  for (NodeHandle h = first; h != end; ++h) ++listEnd[nodes[h].vertex + 1];
  std::partial_sum(listEnd.begin(), listEnd.end(), listEnd.begin());
  std::vector<NodeHandle> walk(simplexCount[d]);
  for (NodeHandle h = first; h != end; ++h) walk[listEnd[nodes[h].vertex]++] = h;
  std::size_t i = 0;
  NodeHandle listFirst = 0;
  for (int v = 0; v < simplexCount[0]; ++v) {
    const NodeHandle listLast = listEnd[v];
    if (listLast == listFirst) continue;
    std::reverse(walk.begin() + listFirst + 1, walk.begin() + listLast);
    circularLists[v][d - 1] = walk[listFirst];
    for (NodeHandle k = listFirst; k != listLast; ++k, ++i) {
      if (i + kNodesAhead < walk.size()) Prefetch(&nodes[walk[i + kNodesAhead]]);
      if (i + kParentsAhead < walk.size()) {
        Prefetch(&nodes[nodes[walk[i + kParentsAhead]].parent].children);
      }
      nodes[walk[k]].next = k + 1 != listLast ? walk[k + 1] : walk[listFirst];
      visit(walk[k]);
    }
    listFirst = listLast;
  }
}

// Every node gets its children in one go, in ascending label order, so they fill one range.
void FlagComplex::BuildEdges(const NeighbourRows& neighbours, int& nextIndex) {
  int edgeCount = 0;
  for (int i = 0; i < simplexCount[0]; ++i) {
    for (const int* w = neighbours.begin(i); w != neighbours.end(i); ++w) {
      AppendChild(vertexNodes[i], *w, nextIndex++);
      ++edgeCount;
    }
  }
  simplexCount[1] = edgeCount;
}

int FlagComplex::BuildCofaces(const NeighbourRows& neighbours, int d, int& nextIndex) {
  int created = 0;
  LinkAndVisit(d,
               [&](NodeHandle simplex) { ExtendSimplex(simplex, neighbours, nextIndex, created); });
  return created;
}

// The cofaces of `simplex` add a label w above its largest label j such that the facet
// without j extended by w is a simplex (a sibling above it) and w is a neighbour of j: a
// merge of two ascending label sequences. The siblings above it follow it in its parent's
// range.
void FlagComplex::ExtendSimplex(NodeHandle simplex, const NeighbourRows& neighbours, int& nextIndex,
                                int& created) {
  const int j = nodes[simplex].vertex;
  const NodeHandle lastSibling = nodes[nodes[simplex].parent].children.end();
  NodeHandle sibling = simplex + 1;
  const int* neighbour = neighbours.begin(j);
  const int* lastNeighbour = neighbours.end(j);
  while (sibling != lastSibling && neighbour != lastNeighbour) {
    const int label = nodes[sibling].vertex;
    if (label < *neighbour) {
      ++sibling;
    } else if (*neighbour < label) {
      ++neighbour;
    } else {
      AppendChild(simplex, label, nextIndex++);
      ++created;
      ++sibling;
      ++neighbour;
    }
  }
}
