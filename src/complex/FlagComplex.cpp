#include "complex/FlagComplex.h"

#include <omp.h>

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

#include "complex/ParallelBlocks.h"
#include "io/Progress.h"

// The neighbours above every vertex, ascending, in one contiguous array: the merges read
// them once per simplex, which is cheaper than walking the adjacency maps.
class FlagComplex::NeighbourRows {
 public:
  explicit NeighbourRows(const SimpleGraph& graph) {
    const int vertexCount = static_cast<int>(graph.nodes.size());
    rowStart_.assign(vertexCount + 1, 0);
#pragma omp parallel for schedule(static) if (vertexCount >= kParallelLoopMinimum)
    for (int v = 0; v < vertexCount; ++v) rowStart_[v + 1] = LabelsAbove(graph, v).size();
    std::partial_sum(rowStart_.begin(), rowStart_.end(), rowStart_.begin());
    labels_.resize(rowStart_.back());
#pragma omp parallel for schedule(static) if (vertexCount >= kParallelLoopMinimum)
    for (int v = 0; v < vertexCount; ++v) {
      int* label = labels_.data() + rowStart_[v];
      for (const auto& entry : LabelsAbove(graph, v)) *label++ = entry.first;
    }
  }
  const int* begin(int v) const {
    return labels_.data() + rowStart_[v];
  }
  const int* end(int v) const {
    return labels_.data() + rowStart_[v + 1];
  }
  // Where the row of v starts among all the rows' labels.
  std::size_t Offset(int v) const {
    return rowStart_[v];
  }
  std::size_t size() const {
    return labels_.size();
  }

 private:
  // Keys not above v (self-loops) are no edges of a simplex.
  struct Row {
    AdjacencyMap::const_iterator first, last;
    AdjacencyMap::const_iterator begin() const { return first; }
    AdjacencyMap::const_iterator end() const { return last; }
    std::size_t size() const { return static_cast<std::size_t>(last - first); }
  };
  static Row LabelsAbove(const SimpleGraph& graph, int v) {
    const AdjacencyMap& adjacency = graph.nodes[v].adjacency;
    return {adjacency.upper_bound(v), adjacency.end()};
  }

  std::vector<std::size_t> rowStart_;
  std::vector<int> labels_;
};

bool FlagComplex::Construction() {
  NeighbourRows neighbours(*graph);
  if (maxDim >= 1) BuildEdges(neighbours);
  Progress::Reached(1);
  for (int d = 1; d < maxDim; ++d) {
    simplexCount[d + 1] = simplexCount[d] == 0 ? 0 : BuildCofaces(neighbours, d);
    Progress::Reached(static_cast<std::uint64_t>(d + 1));
  }
  if (maxDim >= 1) LinkLists(maxDim);
  return true;
}

bool FlagComplex::IsEntryPoint(NodeHandle simplex) const {
  return (entryPoints_[simplex / 64] >> (simplex % 64)) & 1;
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

// The d-simplices of a block of the walk whose cofaces one thread builds: small enough to
// keep every thread busy, large enough that a block's labels fill whole cache lines.
constexpr std::size_t kCofaceBlock = 4096;
// Buckets of neighbouring labels in the first round of grouping a dimension by label: few
// enough that each thread's counters stay in its cache.
constexpr int kLabelBuckets = 1024;
// How far ahead of its use a node, and a parent's range, is fetched into the cache.
constexpr std::size_t kNodesAhead = 16;
constexpr std::size_t kParentsAhead = 8;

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
// linked in walk order, rather than node by node as they are created: linking at creation
// would touch each list's entry point, a scattered read per simplex.
//
// The grouping is a stable sort by label in two rounds, each thread on its own counters: the
// threads' consecutive parts of the range go to buckets of neighbouring labels, bucket by
// bucket and part by part, so every bucket holds its simplices in handle order; each bucket
// is then sorted by label on its own.
FlagComplex::Walk FlagComplex::WalkOrder(int d) {
  const NodeHandle first = FirstSimplex(d);
  const NodeHandle count = simplexCount[d];
  const int labelCount = simplexCount[0];
  int shift = 0;
  while ((labelCount >> shift) >= kLabelBuckets) ++shift;
  const std::size_t bucketCount = static_cast<std::size_t>(labelCount >> shift) + 1;
  const BlockSplit parts =
      BlockSplit::IntoParts(count, omp_get_max_threads(), kParallelLoopMinimum);
  const std::ptrdiff_t partCount = static_cast<std::ptrdiff_t>(parts.size());
  // Per part and bucket: the part's simplices in the bucket, then where they go.
  std::vector<NodeHandle> slot(parts.size() * bucketCount, 0);
#pragma omp parallel for schedule(static) if (partCount > 1)
  for (std::ptrdiff_t part = 0; part < partCount; ++part) {
    NodeHandle* counts = &slot[part * bucketCount];
    for (std::size_t k = parts.Begin(part); k != parts.End(part); ++k) {
      ++counts[nodes[first + static_cast<NodeHandle>(k)].vertex >> shift];
    }
  }
  std::vector<NodeHandle> bucketBegin(bucketCount + 1);
  NodeHandle placed = 0;
  for (std::size_t bucket = 0; bucket != bucketCount; ++bucket) {
    bucketBegin[bucket] = placed;
    for (std::size_t part = 0; part != parts.size(); ++part) {
      std::swap(slot[part * bucketCount + bucket], placed);
      placed += slot[part * bucketCount + bucket];
    }
  }
  bucketBegin[bucketCount] = placed;
  std::vector<NodeHandle> byBucket(count);
#pragma omp parallel for schedule(static) if (partCount > 1)
  for (std::ptrdiff_t part = 0; part < partCount; ++part) {
    NodeHandle* next = &slot[part * bucketCount];
    for (std::size_t k = parts.Begin(part); k != parts.End(part); ++k) {
      const NodeHandle simplex = first + static_cast<NodeHandle>(k);
      byBucket[next[nodes[simplex].vertex >> shift]++] = simplex;
    }
  }
  Walk walk{std::vector<NodeHandle>(count), std::vector<NodeHandle>(labelCount + 1, 0)};
  entryPoints_.resize((static_cast<std::size_t>(first) + count + 63) / 64, 0);
  const std::ptrdiff_t buckets = static_cast<std::ptrdiff_t>(bucketCount);
#pragma omp parallel for schedule(dynamic) if (partCount > 1)
  for (std::ptrdiff_t bucket = 0; bucket < buckets; ++bucket) {
    SortBucket(byBucket, bucketBegin[bucket], bucketBegin[bucket + 1],
               static_cast<int>(bucket << shift),
               std::min(labelCount, static_cast<int>((bucket + 1) << shift)), d, walk);
  }
  return walk;
}

// Sorts byBucket[begin..end), the simplices of the labels firstLabel..lastLabel-1 in handle
// order, into their lists' places of the walk, and enters each list.
void FlagComplex::SortBucket(const std::vector<NodeHandle>& byBucket, NodeHandle begin,
                             NodeHandle end, int firstLabel, int lastLabel, int d, Walk& walk) {
  std::vector<NodeHandle>& listEnd = walk.listEnd;
  for (NodeHandle k = begin; k != end; ++k) ++listEnd[nodes[byBucket[k]].vertex];
  NodeHandle placed = begin;
  for (int v = firstLabel; v != lastLabel; ++v) {
    std::swap(listEnd[v], placed);
    placed += listEnd[v];
  }
  for (NodeHandle k = begin; k != end; ++k) {
    walk.order[listEnd[nodes[byBucket[k]].vertex]++] = byBucket[k];
  }
  // Each list's start has moved to its end.
  NodeHandle listFirst = begin;
  for (int v = firstLabel; v != lastLabel; ++v) {
    const NodeHandle listLast = listEnd[v];
    if (listFirst == listLast) continue;
    std::reverse(walk.order.begin() + listFirst + 1, walk.order.begin() + listLast);
    const NodeHandle entryPoint = walk.order[listFirst];
    ListHead(v, d) = entryPoint;
    std::uint64_t& word = entryPoints_[entryPoint / 64];
#pragma omp atomic update
    word |= std::uint64_t{1} << (entryPoint % 64);
    listFirst = listLast;
  }
}

// A list is one run of the walk: each node links to the next one of its run, the last back
// to the entry point.
void FlagComplex::Link(const Walk& walk, std::size_t k, int d) {
  SimplicialTreeNode& node = nodes[walk.order[k]];
  const bool lastOfList = k + 1 == static_cast<std::size_t>(walk.listEnd[node.vertex]);
  node.next = lastOfList ? ListHead(node.vertex, d) : walk.order[k + 1];
}

void FlagComplex::LinkLists(int d) {
  const Walk walk = WalkOrder(d);
  const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(walk.order.size());
#pragma omp parallel for schedule(static) if (count >= kParallelLoopMinimum)
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    if (k + kNodesAhead < walk.order.size()) Prefetch(&nodes[walk.order[k + kNodesAhead]]);
    Link(walk, k, d);
  }
}

// Every vertex gets its children in one go, in ascending label order, so they fill one
// range: the range of vertex v starts where its row starts among all the rows.
void FlagComplex::BuildEdges(const NeighbourRows& neighbours) {
  const NodeHandle first = nodes.Extend(neighbours.size());
  const int vertexCount = simplexCount[0];
#pragma omp parallel for schedule(static) if (vertexCount >= kParallelLoopMinimum)
  for (int v = 0; v < vertexCount; ++v) {
    const NodeHandle rowFirst = first + static_cast<NodeHandle>(neighbours.Offset(v));
    NodeHandle edge = rowFirst;
    for (const int* w = neighbours.begin(v); w != neighbours.end(v); ++w, ++edge) {
      nodes[edge] = SimplicialTreeNode(*w, edge, vertexNodes[v], {}, kNoNode);
    }
    if (edge != rowFirst) nodes[vertexNodes[v]].children = {rowFirst, edge - rowFirst};
  }
  simplexCount[1] = static_cast<int>(neighbours.size());
}

// Fetches what the cofaces of simplices further on in the walk will read: a node with the
// siblings that follow it, its parent's range and its largest label's neighbours. These loads
// are independent, where the merges would meet them one after the other.
void FlagComplex::FetchAhead(const std::vector<NodeHandle>& walk, std::size_t k, std::size_t end,
                             const NeighbourRows& neighbours) const {
  if (k + kNodesAhead < end) {
    const SimplicialTreeNode* node = &nodes[walk[k + kNodesAhead]];
    Prefetch(node);
    Prefetch(reinterpret_cast<const char*>(node) + 64);
  }
  if (k + kParentsAhead < end) {
    const SimplicialTreeNode& node = nodes[walk[k + kParentsAhead]];
    Prefetch(&nodes[node.parent].children);
    Prefetch(neighbours.begin(node.vertex));
  }
}

// The cofaces are created as a single pass would create them: the d-simplices in walk order,
// each getting its children in one range. The threads first find the cofaces' labels of
// blocks of the walk; the blocks' sizes then give each block its range of handles, and the
// threads fill the ranges.
int FlagComplex::BuildCofaces(const NeighbourRows& neighbours, int d) {
  const Walk listWalk = WalkOrder(d);
  const std::vector<NodeHandle>& walk = listWalk.order;
  const BlockSplit blocks(walk.size(), kCofaceBlock);
  std::vector<int> cofaceCount(walk.size());
  std::vector<std::vector<int>> labels(blocks.size());
  ForEachBlockInParallel(blocks, [&](std::size_t block) {
    const std::size_t end = blocks.End(block);
    for (std::size_t k = blocks.Begin(block); k != end; ++k) {
      FetchAhead(walk, k, end, neighbours);
      Link(listWalk, k, d);
      cofaceCount[k] = AppendCofaceLabels(walk[k], neighbours, labels[block]);
    }
  });
  std::vector<std::size_t> blockOffset(blocks.size());
  std::size_t created = 0;
  for (std::size_t block = 0; block != blocks.size(); ++block) {
    blockOffset[block] = created;
    created += labels[block].size();
  }
  const NodeHandle first = nodes.Extend(created);
  ForEachBlockInParallel(blocks, [&](std::size_t block) {
    NodeHandle child = first + static_cast<NodeHandle>(blockOffset[block]);
    const int* label = labels[block].data();
    const std::size_t end = blocks.End(block);
    for (std::size_t k = blocks.Begin(block); k != end; ++k) {
      if (k + kNodesAhead < end) Prefetch(&nodes[walk[k + kNodesAhead]]);
      const NodeHandle simplex = walk[k];
      if (cofaceCount[k] == 0) continue;
      nodes[simplex].children = {child, cofaceCount[k]};
      for (int c = 0; c < cofaceCount[k]; ++c, ++child) {
        nodes[child] = SimplicialTreeNode(*label++, child, simplex, {}, kNoNode);
      }
    }
    std::vector<int>().swap(labels[block]);
  });
  return static_cast<int>(created);
}

// The cofaces of `simplex` add a label w above its largest label j such that the facet
// without j extended by w is a simplex (a sibling above it) and w is a neighbour of j: a
// merge of two ascending label sequences. The siblings above it follow it in its parent's
// range.
int FlagComplex::AppendCofaceLabels(NodeHandle simplex, const NeighbourRows& neighbours,
                                    std::vector<int>& labels) const {
  const int j = nodes[simplex].vertex;
  const NodeHandle lastSibling = nodes[nodes[simplex].parent].children.end();
  NodeHandle sibling = simplex + 1;
  const int* neighbour = neighbours.begin(j);
  const int* lastNeighbour = neighbours.end(j);
  int found = 0;
  while (sibling != lastSibling && neighbour != lastNeighbour) {
    const int label = nodes[sibling].vertex;
    if (label < *neighbour) {
      ++sibling;
    } else if (*neighbour < label) {
      ++neighbour;
    } else {
      labels.push_back(label);
      ++found;
      ++sibling;
      ++neighbour;
    }
  }
  return found;
}
