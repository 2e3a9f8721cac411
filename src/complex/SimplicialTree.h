#ifndef CORVANE_SIMPLICIAL_TREE_H
#define CORVANE_SIMPLICIAL_TREE_H

#include <cassert>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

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

  // Sets nothing, so that a new chunk of the arena is not written before its nodes are.
  SimplicialTreeNode() {}
  SimplicialTreeNode(int vertex, int index, NodeHandle parent, SimplicialChildren children,
                     NodeHandle next)
      : vertex(vertex), index(index), parent(parent), children(children), next(next) {}
};

// Owns the nodes of one tree in fixed-size chunks: adding never moves a node (references stay
// valid while the tree grows, and there is no regrowth copy at the peak), and the nodes are
// released chunk by chunk, with no walk over the trie. A chunk's memory is touched only as
// its nodes are assigned, so Node's default constructor must set nothing.
template <typename Node>
class NodeArena {
 public:
  static constexpr int kChunkShift = 16;
  static constexpr NodeHandle kChunkNodes = NodeHandle{1} << kChunkShift;

  NodeHandle Add(const Node& node) {
    const NodeHandle handle = Extend(1);
    (*this)[handle] = node;
    return handle;
  }
  // Makes room for `count` more nodes and returns the handle of the first; each must be
  // assigned before it is read. The slots can then be assigned from several threads at once:
  // only Add and Extend change the arena's own tables.
  NodeHandle Extend(std::size_t count) {
    if (count > static_cast<std::size_t>(kMaxHandles - size_)) {
      throw std::length_error("simplicial tree handles exhausted");
    }
    const std::size_t chunksNeeded = (size_ + count + kChunkNodes - 1) >> kChunkShift;
    while (chunks_.size() < chunksNeeded) AddChunk();
    const NodeHandle first = size_;
    size_ += static_cast<NodeHandle>(count);
    return first;
  }
  Node& operator[](NodeHandle handle) {
    return chunks_[handle >> kChunkShift][handle & (kChunkNodes - 1)];
  }
  const Node& operator[](NodeHandle handle) const {
    return chunks_[handle >> kChunkShift][handle & (kChunkNodes - 1)];
  }
  NodeHandle size() const { return size_; }
  std::size_t ChunkCount() const { return chunks_.size(); }

 private:
  // A failed allocation leaves the arena as it was: the chunk is owned here until the table
  // has taken it.
  void AddChunk() {
    std::vector<Node> chunk(kChunkNodes);
    chunks_.push_back(std::move(chunk));
  }
  // One chunk short of 2^31 handles, so the count of nodes stays a positive NodeHandle.
  static constexpr NodeHandle kMaxHandles = ((NodeHandle{1} << (31 - kChunkShift)) - 1)
                                            << kChunkShift;

  std::vector<std::vector<Node>> chunks_;
  NodeHandle size_ = 0;
};
using SimplicialArena = NodeArena<SimplicialTreeNode>;

// A simplicial complex over the labels 0..vertexCount-1 up to dimension maxDim: a trie of
// simplices by increasing labels plus, per label and dimension, a circular list of the
// simplices whose largest label it is. The derived complexes fill it when they are made.
class SimplicialTree {
 public:
  int maxDim;
  std::vector<int> simplexCount;
  // Entry v is the handle of the vertex node of label v.
  std::vector<NodeHandle> vertexNodes;
  SimplicialArena nodes;

  SimplicialTree(int maxDim, int vertexCount) : maxDim(maxDim), simplexCount(maxDim + 1, 0) {
    simplexCount[0] = vertexCount;
    vertexNodes.reserve(vertexCount);
    for (int v = 0; v < vertexCount; ++v) {
      vertexNodes.push_back(nodes.Add(SimplicialTreeNode(v, v, kNoNode, {}, kNoNode)));
    }
    listHeads_.assign(static_cast<std::size_t>(vertexCount) * maxDim, kNoNode);
  }

  // The entry point of the circular list of the d-simplices (d >= 1) whose largest label is
  // `label`, or kNoNode.
  NodeHandle& ListHead(int label, int d) { return listHeads_[ListSlot(label, d)]; }
  NodeHandle ListHead(int label, int d) const { return listHeads_[ListSlot(label, d)]; }

  // Puts `node` right after the entry point, so the entry point stays the first simplex
  // inserted and a walk meets the others from the newest back to the second.
  void InsertCircularList(NodeHandle& head, NodeHandle node) {
    if (head == kNoNode) {
      head = node;
      nodes[node].next = node;
    } else {
      nodes[node].next = nodes[head].next;
      nodes[head].next = node;
    }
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
      const NodeHandle head = ListHead(v, d);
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

 protected:
  // Trees are held by value and never destroyed through a base pointer.
  ~SimplicialTree() = default;

 private:
  std::size_t ListSlot(int label, int d) const {
    return static_cast<std::size_t>(label) * maxDim + (d - 1);
  }

  // One array for every label and dimension: a vector per label would cost a heap block
  // and a vector header for each label.
  std::vector<NodeHandle> listHeads_;
};

#endif
