#ifndef CORVANE_SIMPLICIAL_TREE_H
#define CORVANE_SIMPLICIAL_TREE_H

#include <cassert>
#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "io/TextIO.h"

// A node's position in the arena of its tree; kNoNode is the empty handle.
using NodeHandle = std::int32_t;
constexpr NodeHandle kNoNode = -1;

// The children of a simplex: `count` nodes in consecutive arena slots from `first`, in
// ascending label order. The empty handle (first kNoNode, count 0) while there are none; a
// range is attached only with at least one child in it, and children are never removed.
class SimplicialChildren {
 public:
  NodeHandle first = kNoNode;
  int count = 0;

  bool empty() const { return count == 0; }
  NodeHandle end() const { return first + count; }
};

// One simplex. The links are handles into the arena of the tree that holds the node.
class SimplicialTreeNode {
 public:
  int vertex;
  int index;
  NodeHandle parent;
  SimplicialChildren children;
  NodeHandle next;

  SimplicialTreeNode(int vertex, int index, NodeHandle parent, SimplicialChildren children,
                     NodeHandle next)
      : vertex(vertex), index(index), parent(parent), children(children), next(next) {}
};
static_assert(sizeof(SimplicialTreeNode) == 24, "a flag complex holds tens of millions of nodes");

// Owns the nodes of one tree in fixed-size chunks: adding never moves a node (references stay
// valid while the tree grows, and there is no regrowth copy at the peak), and the nodes are
// released chunk by chunk, with no walk over the trie.
class SimplicialArena {
 public:
  static constexpr int kChunkShift = 16;
  static constexpr NodeHandle kChunkNodes = NodeHandle{1} << kChunkShift;

  NodeHandle Add(const SimplicialTreeNode& node) {
    if ((size_ & (kChunkNodes - 1)) == 0) AddChunk();
    chunks_.back().push_back(node);
    return size_++;
  }
  SimplicialTreeNode& operator[](NodeHandle handle) {
    return chunks_[handle >> kChunkShift][handle & (kChunkNodes - 1)];
  }
  const SimplicialTreeNode& operator[](NodeHandle handle) const {
    return chunks_[handle >> kChunkShift][handle & (kChunkNodes - 1)];
  }
  NodeHandle size() const { return size_; }
  std::size_t ChunkCount() const { return chunks_.size(); }

 private:
  // The chunk is reserved in full before it joins the table, so a failed allocation leaves
  // the arena as it was.
  void AddChunk() {
    if (chunks_.size() == kMaxChunks) throw std::length_error("simplicial tree handles exhausted");
    std::vector<SimplicialTreeNode> chunk;
    chunk.reserve(kChunkNodes);
    chunks_.push_back(std::move(chunk));
  }
  // One chunk short of 2^31 handles, so the count of nodes stays a positive NodeHandle.
  static constexpr std::size_t kMaxChunks = (std::size_t{1} << (31 - kChunkShift)) - 1;

  std::vector<std::vector<SimplicialTreeNode>> chunks_;
  NodeHandle size_ = 0;
};

// A simplicial complex over the labels 0..vertexCount-1 up to dimension maxDim: a trie of
// simplices by increasing labels plus, per label and dimension, a circular list of the
// simplices whose largest label it is. The derived complexes fill it in Construction().
template <typename GraphType>
class SimplicialTree {
 public:
  GraphType* graph;
  int maxDim;
  std::vector<int> simplexCount;
  // Entry v is the handle of the vertex node of label v.
  std::vector<NodeHandle> vertexNodes;
  // circularLists[v][d-1] is the entry point of the list of d-simplices ending in v.
  std::vector<std::vector<NodeHandle>> circularLists;
  SimplicialArena nodes;

  SimplicialTree(int maxDim, int vertexCount, GraphType* graph)
      : graph(graph), maxDim(maxDim), simplexCount(maxDim + 1, 0) {
    simplexCount[0] = vertexCount;
    vertexNodes.reserve(vertexCount);
    for (int v = 0; v < vertexCount; ++v) {
      vertexNodes.push_back(nodes.Add(SimplicialTreeNode(v, v, kNoNode, {}, kNoNode)));
    }
    circularLists.assign(vertexCount, std::vector<NodeHandle>(maxDim, kNoNode));
  }

  virtual bool Construction() = 0;

  // Puts `node` right after the entry point, so the entry point stays the first simplex
  // inserted and a walk meets the others from the newest back to the second.
  bool InsertCircularList(NodeHandle& head, NodeHandle node) {
    if (head == kNoNode) {
      head = node;
      nodes[node].next = node;
    } else {
      nodes[node].next = nodes[head].next;
      nodes[head].next = node;
    }
    return true;
  }

  // Creates the simplex `face` + {label} as the last child of `face`. A face's children are
  // one range of the arena, so they must be appended one after the other in ascending label
  // order, with no other node created in between.
  NodeHandle AppendChild(NodeHandle face, int label, int index) {
    const NodeHandle child = nodes.Add(SimplicialTreeNode(label, index, face, {}, kNoNode));
    SimplicialChildren& children = nodes[face].children;
    if (children.empty()) children.first = child;
    assert(children.end() == child);
    ++children.count;
    return child;
  }

  // The child of `face` under `label`, or kNoNode: a binary search over its range.
  NodeHandle FindChild(NodeHandle face, int label) const {
    const SimplicialChildren& children = nodes[face].children;
    NodeHandle low = children.first;
    NodeHandle high = children.end();
    while (low < high) {
      const NodeHandle middle = low + (high - low) / 2;
      if (nodes[middle].vertex < label) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return low != children.end() && nodes[low].vertex == label ? low : kNoNode;
  }

  int ComplexSize() const {
    int total = 0;
    for (int count : simplexCount) total += count;
    return total;
  }

  // Calls visit(handle) for every d-simplex: labels in increasing order, each list from its
  // entry point along `next`. This order is part of the complex file format.
  template <typename Visit>
  void ForEachSimplex(int d, Visit&& visit) const {
    for (int v = 0; v < simplexCount[0]; ++v) {
      const NodeHandle head = circularLists[v][d - 1];
      if (head == kNoNode) continue;
      NodeHandle node = head;
      do {
        visit(node);
        node = nodes[node].next;
      } while (node != head);
    }
  }

  // Calls visit(label) for each label of `simplex`, from the largest to the smallest, as the
  // complex file lists them.
  template <typename Visit>
  void ForEachLabel(NodeHandle simplex, Visit&& visit) const {
    for (NodeHandle node = simplex; node != kNoNode; node = nodes[node].parent) {
      visit(nodes[node].vertex);
    }
  }

  // The statistics file: the number of simplices per dimension and in total.
  std::string StatisticsText() const {
    std::string text;
    for (int d = 0; d <= maxDim; ++d) {
      text += "DIM " + std::to_string(d) + " : " + std::to_string(simplexCount[d]) + "\n";
    }
    text += "Total size : " + std::to_string(ComplexSize()) + "\n";
    return text;
  }

  void WriteStatisticsToFile(const char* path) const {
    std::cout << "Writing statistics < " << path << " >" << std::endl;
    TextIO::WriteWholeFileOrFail(path, StatisticsText());
    std::cout << "---- Done ----" << std::endl << std::endl;
  }

 protected:
  // Trees are held by value and never destroyed through a base pointer.
  ~SimplicialTree() = default;
};

#endif
