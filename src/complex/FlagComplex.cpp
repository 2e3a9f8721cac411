#include "complex/FlagComplex.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

#include "LargeTables.h"
#include "Parallel.h"
#include "Prefetch.h"

// The neighbours above every vertex, ascending, in one contiguous array: the merges read
// them once per simplex, which is cheaper than walking the adjacency maps. With lengths,
// each edge's weight sits at its label's place in a second array.
class FlagComplex::NeighbourRows {
 public:
  NeighbourRows(const SimpleGraph& graph, bool withLengths) {
    const int vertexCount = static_cast<int>(graph.nodes.size());
    rowStart_ = large_tables::Make<std::size_t>(vertexCount + 1, 0);
    parallel::ForEvenParts(vertexCount,
                           [&](int v) { rowStart_[v + 1] = LabelsAbove(graph, v).size(); });
    std::partial_sum(rowStart_.begin(), rowStart_.end(), rowStart_.begin());
    labels_ = large_tables::Make<int>(rowStart_.back());
    if (withLengths) lengths_ = large_tables::Make<float>(rowStart_.back());
    parallel::ForEvenParts(vertexCount, [&](int v) {
      int* label = labels_.data() + rowStart_[v];
      for (const auto& entry : LabelsAbove(graph, v)) *label++ = entry.first;
      if (!withLengths) return;
      float* length = lengths_.data() + rowStart_[v];
      for (const auto& entry : LabelsAbove(graph, v)) *length++ = entry.second;
    });
  }
  const int* begin(int v) const { return labels_.data() + rowStart_[v]; }
  const int* end(int v) const { return labels_.data() + rowStart_[v + 1]; }
  // Where the row of v starts among all the rows' labels.
  std::size_t Offset(int v) const { return rowStart_[v]; }
  std::size_t size() const { return labels_.size(); }
  // The weight of the edge whose label `label` points at, a place in some row.
  float LengthAt(const int* label) const {
    return lengths_[static_cast<std::size_t>(label - labels_.data())];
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
  std::vector<float> lengths_;
};

FlagComplex::FlagComplex(int maxDim, int vertexCount, const SimpleGraph* graph, bool withBirths)
    : maxDim(maxDim),
      simplexCount(maxDim + 1, 0),
      neighbours_(std::make_unique<NeighbourRows>(*graph, withBirths)),
      withBirths_(withBirths) {
  AddVertexNodes(vertexCount);
}

FlagComplex::FlagComplex(int maxDim, SimpleGraph&& graph, bool withBirths)
    : FlagComplex(maxDim, static_cast<int>(graph.nodes.size()), &graph, withBirths) {
  SimpleGraph released = std::move(graph);
  released.FreeEdges();
}

FlagComplex::~FlagComplex() = default;

void FlagComplex::AddVertexNodes(int vertexCount) {
  simplexCount[0] = vertexCount;
  const NodeHandle first = nodes.Extend(vertexCount);
  for (int v = 0; v < vertexCount; ++v) nodes[first + v] = FlagNode(v, kNoNode);
  if (!HasBirths()) return;
  births_.Extend(vertexCount);
  for (int v = 0; v < vertexCount; ++v) births_[first + v] = 0.0f;
}

void FlagComplex::Construction() {
  const NeighbourRows& neighbours = *neighbours_;
  if (maxDim >= 1) BuildEdges(neighbours);
  for (int d = 1; d < maxDim; ++d) {
    simplexCount[d + 1] = simplexCount[d] == 0 ? 0 : BuildCofaces(neighbours, d);
  }
  neighbours_.reset();
  if (maxDim >= 1) MarkEntryPoints(maxDim);
}

int FlagComplex::ComplexSize() const {
  int total = 0;
  for (int count : simplexCount) total += count;
  return total;
}

bool FlagComplex::IsEntryPoint(NodeHandle simplex) const {
  return (entryPoints_[simplex / 64] >> (simplex % 64)) & 1;
}

NodeHandle FlagComplex::FirstSimplex(int d) const {
  NodeHandle first = 0;
  for (int k = 0; k < d; ++k) first += simplexCount[k];
  return first;
}

namespace {

// The d-simplices of a block of the walk whose cofaces one thread builds: small enough to
// keep every thread busy, large enough that a block's cofaces fill whole cache lines.
constexpr std::size_t kCofaceBlock = 4096;
// Buckets of neighbouring labels in the first round of grouping a dimension by label: few
// enough that each thread's counters stay in its cache.
constexpr int kLabelBuckets = 1024;
// How far ahead of its use a node, and its largest label's neighbours, are fetched into the
// cache.
constexpr std::size_t kNodesAhead = 16;
constexpr std::size_t kRowsAhead = 8;

}  // namespace

// A walk meets the lists by label, and in each list the first node inserted, then the others
// from the last back to the second; a list takes its nodes in increasing handle order. So
// grouping the dimension's range by largest label, in handle order, gives every list in
// insertion order.
//
// The grouping is a stable sort by label in two rounds, each thread on its own counters: the
// threads' consecutive parts of the range go to buckets of neighbouring labels, bucket by
// bucket and part by part, so every bucket holds its simplices in handle order; each bucket
// is then sorted by label on its own, in its place.
std::vector<NodeHandle> FlagComplex::WalkOrder(int d) {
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
  ForEachBlockInParallel(parts, [&](std::size_t part) {
    NodeHandle* counts = &slot[part * bucketCount];
    for (std::size_t k = parts.Begin(part); k != parts.End(part); ++k) {
      ++counts[nodes[first + static_cast<NodeHandle>(k)].vertex >> shift];
    }
  });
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
  std::vector<NodeHandle> order = large_tables::Make<NodeHandle>(count);
  ForEachBlockInParallel(parts, [&](std::size_t part) {
    NodeHandle* next = &slot[part * bucketCount];
    for (std::size_t k = parts.Begin(part); k != parts.End(part); ++k) {
      const NodeHandle simplex = first + static_cast<NodeHandle>(k);
      order[next[nodes[simplex].vertex >> shift]++] = simplex;
    }
  });
  std::vector<NodeHandle> listEnd = large_tables::Make<NodeHandle>(labelCount, 0);
  entryPoints_.resize((static_cast<std::size_t>(first) + count + 63) / 64, 0);
  // Each bucket is sorted in place from a copy of it, one bucket a block on several threads.
  const BlockSplit bucketBlocks(bucketCount, partCount > 1 ? 1 : bucketCount);
  std::vector<std::vector<LabelledSimplex>> bucketCopies(omp_get_max_threads());
  ForEachBlockInParallel(bucketBlocks, [&](std::size_t block) {
    std::vector<LabelledSimplex>& copy = bucketCopies[omp_get_thread_num()];
    for (std::size_t bucket = bucketBlocks.Begin(block); bucket != bucketBlocks.End(block);
         ++bucket) {
      CopyBucket(order, bucketBegin[bucket], bucketBegin[bucket + 1], copy);
      SortBucket(copy, bucketBegin[bucket], static_cast<int>(bucket << shift),
                 std::min(labelCount, static_cast<int>((bucket + 1) << shift)), listEnd, order);
    }
  });
  return order;
}

// The simplices order[begin..end) with their labels: the one scattered read of their nodes.
void FlagComplex::CopyBucket(const std::vector<NodeHandle>& order, NodeHandle begin, NodeHandle end,
                             std::vector<LabelledSimplex>& copy) const {
  copy.clear();
  for (NodeHandle k = begin; k != end; ++k) {
    if (end - k > static_cast<NodeHandle>(kNodesAhead)) Prefetch(&nodes[order[k + kNodesAhead]]);
    copy.push_back({nodes[order[k]].vertex, order[k]});
  }
}

// Sorts `bucket`, the simplices of the labels firstLabel..lastLabel-1 in handle order, into
// their lists' places of the walk from `begin` on, and marks each list's entry point.
// listEnd counts, for these labels, the simplices of each list.
void FlagComplex::SortBucket(const std::vector<LabelledSimplex>& bucket, NodeHandle begin,
                             int firstLabel, int lastLabel, std::vector<NodeHandle>& listEnd,
                             std::vector<NodeHandle>& order) {
  for (const LabelledSimplex& entry : bucket) ++listEnd[entry.label];
  NodeHandle placed = begin;
  for (int v = firstLabel; v != lastLabel; ++v) {
    std::swap(listEnd[v], placed);
    placed += listEnd[v];
  }
  for (const LabelledSimplex& entry : bucket) order[listEnd[entry.label]++] = entry.simplex;
  // Each list's start has moved to its end.
  NodeHandle listFirst = begin;
  for (int v = firstLabel; v != lastLabel; ++v) {
    const NodeHandle listLast = listEnd[v];
    if (listFirst == listLast) continue;
    std::reverse(order.begin() + listFirst + 1, order.begin() + listLast);
    MarkEntryPoint(order[listFirst]);
    listFirst = listLast;
  }
}

void FlagComplex::MarkEntryPoint(NodeHandle simplex) {
  std::uint64_t& word = entryPoints_[simplex / 64];
#pragma omp atomic update
  word |= std::uint64_t{1} << (simplex % 64);
}

// Each label's entry point is its least handle in the dimension.
void FlagComplex::MarkEntryPoints(int d) {
  const NodeHandle first = FirstSimplex(d);
  const std::ptrdiff_t count = simplexCount[d];
  const int labelCount = simplexCount[0];
  entryPoints_.resize((static_cast<std::size_t>(first) + count + 63) / 64, 0);
  std::vector<std::atomic<NodeHandle>> least(labelCount);
  for (std::atomic<NodeHandle>& handle : least) {
    handle.store(std::numeric_limits<NodeHandle>::max(), std::memory_order_relaxed);
  }
  parallel::ForEvenParts(count, [&](std::ptrdiff_t k) {
    const NodeHandle simplex = first + static_cast<NodeHandle>(k);
    std::atomic<NodeHandle>& entry = least[nodes[simplex].vertex];
    NodeHandle known = entry.load(std::memory_order_relaxed);
    while (simplex < known &&
           !entry.compare_exchange_weak(known, simplex, std::memory_order_relaxed)) {
    }
  });
  parallel::ForEvenParts(labelCount, [&](int v) {
    const NodeHandle entry = least[v].load(std::memory_order_relaxed);
    if (entry != std::numeric_limits<NodeHandle>::max()) MarkEntryPoint(entry);
  });
}

// Every vertex gets its children in one go, in ascending label order, so they fill one
// range: the range of vertex v starts where its row starts among all the rows.
void FlagComplex::BuildEdges(const NeighbourRows& neighbours) {
  const NodeHandle first = nodes.Extend(neighbours.size());
  const int vertexCount = simplexCount[0];
  parallel::ForEvenParts(vertexCount, [&](int v) {
    NodeHandle edge = first + static_cast<NodeHandle>(neighbours.Offset(v));
    for (const int* w = neighbours.begin(v); w != neighbours.end(v); ++w, ++edge) {
      nodes[edge] = FlagNode(*w, v);
    }
  });
  simplexCount[1] = static_cast<int>(neighbours.size());
  if (!HasBirths()) return;
  births_.Extend(neighbours.size());
  const std::ptrdiff_t edgeCount = static_cast<std::ptrdiff_t>(neighbours.size());
  const int* labels = neighbours.begin(0);
  parallel::ForEvenParts(edgeCount, [&](std::ptrdiff_t k) {
    births_[first + static_cast<NodeHandle>(k)] = neighbours.LengthAt(labels + k);
  });
}

// Fetches what the cofaces of simplices further on in the walk will read: a node with the
// siblings that follow it and its largest label's neighbours. These loads are independent,
// where the merges would meet them one after the other.
void FlagComplex::FetchAhead(const std::vector<NodeHandle>& walk, std::size_t k, std::size_t end,
                             const NeighbourRows& neighbours) const {
  if (k + kNodesAhead < end) {
    const FlagNode* node = &nodes[walk[k + kNodesAhead]];
    Prefetch(node);
    Prefetch(reinterpret_cast<const char*>(node) + 64);
  }
  if (k + kRowsAhead < end) Prefetch(neighbours.begin(nodes[walk[k + kRowsAhead]].vertex));
}

// The cofaces are created as a single pass would create them: the d-simplices in walk order,
// each getting its children in one range. The threads first find the cofaces of blocks of
// the walk; the blocks' sizes then give each block its range of handles, and the threads
// copy the blocks there. Each block is held at its own size: a growing buffer would hold up
// to twice its cofaces at the peak.
int FlagComplex::BuildCofaces(const NeighbourRows& neighbours, int d) {
  std::vector<NodeHandle> walk = WalkOrder(d);
  const BlockSplit blocks(walk.size(), kCofaceBlock);
  std::vector<std::vector<FlagNode>> cofaces(blocks.size());
  std::vector<std::vector<FlagNode>> found(omp_get_max_threads());
  std::vector<std::vector<float>> blockBirths(HasBirths() ? blocks.size() : 0);
  std::vector<std::vector<float>> foundBirths(HasBirths() ? omp_get_max_threads() : 0);
  ForEachBlockInParallel(blocks, [&](std::size_t block) {
    std::vector<FlagNode>& buffer = found[omp_get_thread_num()];
    std::vector<float>* births = HasBirths() ? &foundBirths[omp_get_thread_num()] : nullptr;
    buffer.clear();
    if (births != nullptr) births->clear();
    const std::size_t end = blocks.End(block);
    for (std::size_t k = blocks.Begin(block); k != end; ++k) {
      FetchAhead(walk, k, end, neighbours);
      AppendCofaces(walk[k], neighbours, buffer, births);
    }
    cofaces[block].assign(buffer.begin(), buffer.end());
    if (births != nullptr) blockBirths[block].assign(births->begin(), births->end());
  });
  std::vector<std::vector<FlagNode>>().swap(found);
  std::vector<std::vector<float>>().swap(foundBirths);
  std::vector<NodeHandle>().swap(walk);
  std::vector<std::size_t> blockOffset(blocks.size());
  std::size_t created = 0;
  for (std::size_t block = 0; block != blocks.size(); ++block) {
    blockOffset[block] = created;
    created += cofaces[block].size();
  }
  const NodeHandle first = nodes.Extend(created);
  if (HasBirths()) births_.Extend(created);
  ForEachBlockInParallel(blocks, [&](std::size_t block) {
    NodeHandle child = first + static_cast<NodeHandle>(blockOffset[block]);
    for (const FlagNode& coface : cofaces[block]) nodes[child++] = coface;
    std::vector<FlagNode>().swap(cofaces[block]);
    if (!HasBirths()) return;
    child = first + static_cast<NodeHandle>(blockOffset[block]);
    for (float birth : blockBirths[block]) births_[child++] = birth;
    std::vector<float>().swap(blockBirths[block]);
  });
  return static_cast<int>(created);
}

// The cofaces of `simplex` add a label w above its largest label j such that the facet
// without j extended by w is a simplex (a sibling above it) and w is a neighbour of j: a
// merge of two ascending label sequences. The siblings above it follow it in the arena, up
// to the first node of another parent; the arena ends with the simplex's dimension while its
// cofaces are found. A coface's edges are those of the simplex, of the sibling and {j, w}, so
// its birth is the latest of their three.
void FlagComplex::AppendCofaces(NodeHandle simplex, const NeighbourRows& neighbours,
                                std::vector<FlagNode>& cofaces, std::vector<float>* births) const {
  const FlagNode& node = nodes[simplex];
  const NodeHandle lastNode = nodes.size();
  NodeHandle sibling = simplex + 1;
  const int* neighbour = neighbours.begin(node.vertex);
  const int* lastNeighbour = neighbours.end(node.vertex);
  while (sibling != lastNode && neighbour != lastNeighbour) {
    const FlagNode& next = nodes[sibling];
    if (next.parent != node.parent) break;
    if (next.vertex < *neighbour) {
      ++sibling;
    } else if (*neighbour < next.vertex) {
      ++neighbour;
    } else {
      cofaces.emplace_back(next.vertex, simplex);
      if (births != nullptr) {
        births->push_back(
            std::max({births_[simplex], births_[sibling], neighbours.LengthAt(neighbour)}));
      }
      ++sibling;
      ++neighbour;
    }
  }
}
