#ifndef CORVANE_SIMPLICIAL_TREE_H
#define CORVANE_SIMPLICIAL_TREE_H

#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TextIO.h"

class SimplicialTreeNode;

// Owning handle of a node: held only by a vertexNodes entry or by a children-map entry.
using SimplicialTreeNodePtr = std::shared_ptr<SimplicialTreeNode>;
// Children of a simplex keyed by the one label that extends it.
using SimplicialChildren = std::map<int, SimplicialTreeNodePtr>;

// One simplex. `parent` and `next` are plain back and side links: owning them would turn
// every circular list into a reference cycle that is never freed.
class SimplicialTreeNode {
 public:
  int vertex;
  int index;
  SimplicialTreeNode* parent;
  std::shared_ptr<SimplicialChildren> children;
  SimplicialTreeNode* next;

  SimplicialTreeNode(int vertex, int index, SimplicialTreeNode* parent,
                     std::shared_ptr<SimplicialChildren> children, SimplicialTreeNode* next)
      : vertex(vertex), index(index), parent(parent), children(std::move(children)), next(next) {}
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
  std::vector<SimplicialTreeNodePtr> vertexNodes;
  // circularLists[v][d-1] is the entry point of the list of d-simplices ending in v.
  std::vector<std::vector<SimplicialTreeNode*>> circularLists;

  SimplicialTree(int maxDim, int vertexCount, GraphType* graph)
      : graph(graph), maxDim(maxDim), simplexCount(maxDim + 1, 0) {
    simplexCount[0] = vertexCount;
    vertexNodes.reserve(vertexCount);
    for (int v = 0; v < vertexCount; ++v) {
      vertexNodes.push_back(std::make_shared<SimplicialTreeNode>(v, v, nullptr, nullptr, nullptr));
    }
    circularLists.assign(vertexCount, std::vector<SimplicialTreeNode*>(maxDim, nullptr));
  }
  // Nodes are shared with the trie, so a copy would alias the original's lists.
  SimplicialTree(const SimplicialTree&) = delete;
  SimplicialTree& operator=(const SimplicialTree&) = delete;

  virtual bool Construction() = 0;

  // Puts `node` right after the entry point, so the entry point stays the first simplex
  // inserted and a walk meets the others from the newest back to the second.
  static bool InsertCircularList(SimplicialTreeNode*& head, SimplicialTreeNode* node) {
    if (head == nullptr) {
      head = node;
      node->next = node;
    } else {
      node->next = head->next;
      head->next = node;
    }
    return true;
  }

  int ComplexSize() const {
    int total = 0;
    for (int count : simplexCount) total += count;
    return total;
  }

  // Calls visit(node) for every d-simplex: labels in increasing order, each list from its
  // entry point along `next`. This order is part of the complex file format.
  template <typename Visit>
  void ForEachSimplex(int d, Visit&& visit) const {
    for (int v = 0; v < simplexCount[0]; ++v) {
      SimplicialTreeNode* head = circularLists[v][d - 1];
      if (head == nullptr) continue;
      SimplicialTreeNode* node = head;
      do {
        visit(*node);
        node = node->next;
      } while (node != head);
    }
  }

  void WriteStatisticsToFile(const char* path) const {
    std::cout << "Writing statistics < " << path << " >" << std::endl;
    std::string text;
    for (int d = 0; d <= maxDim; ++d) {
      text += "DIM " + std::to_string(d) + " : " + std::to_string(simplexCount[d]) + "\n";
    }
    text += "Total size : " + std::to_string(ComplexSize()) + "\n";
    TextIO::WriteWholeFileOrFail(path, text);
    std::cout << "---- Done ----" << std::endl << std::endl;
  }

 protected:
  // Trees are held by value and never destroyed through a base pointer. Releases the
  // simplices dimension by dimension from the top, each in list order: that frees them about
  // in the order they were allocated, and never recurses deeper than one level.
  ~SimplicialTree() {
    for (int d = maxDim - 1; d >= 1; --d) {
      ForEachSimplex(d, [](SimplicialTreeNode& simplex) { simplex.children.reset(); });
    }
  }
};

#endif
