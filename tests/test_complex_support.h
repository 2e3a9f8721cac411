#ifndef CORVANE_TESTS_COMPLEX_SUPPORT_H
#define CORVANE_TESTS_COMPLEX_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "complex/FlagComplex.h"
#include "complex/SimplicialTree.h"
#include "complex/WalkKey.h"
#include "graph/SimpleGraph.h"

// Small graphs and readable views of a filled complex for the complex tests.
namespace complex_support {

using Edges = std::vector<std::pair<int, int>>;

inline SimpleGraph MakeGraph(int vertexCount, const Edges& edges,
                             const std::vector<int>& colours = {}) {
  SimpleGraph graph;
  graph.InitNodes(vertexCount);
  for (auto [a, b] : edges) graph.AddEdge(a, b, 1.0f);
  for (std::size_t v = 0; v < colours.size(); ++v) graph.nodes[v].colour = colours[v];
  return graph;
}

// Labels of a simplex read along `parent`, smallest first: "0-2-5".
template <typename Tree>
std::string Labels(const Tree& tree, NodeHandle simplex) {
  std::vector<int> labels;
  for (NodeHandle node = simplex; node != kNoNode; node = tree.nodes[node].parent) {
    labels.push_back(tree.nodes[node].vertex);
  }
  std::string text;
  for (auto it = labels.rbegin(); it != labels.rend(); ++it) {
    if (!text.empty()) text += '-';
    text += std::to_string(*it);
  }
  return text;
}

// The d-simplices in walk order, each as "labels:index".
template <typename Tree>
std::vector<std::string> Walk(const Tree& tree, int d) {
  std::vector<std::string> visited;
  tree.ForEachSimplex(d, [&](NodeHandle simplex) {
    visited.push_back(Labels(tree, simplex) + ":" + std::to_string(tree.nodes[simplex].index));
  });
  return visited;
}

// A flag complex's lists are not linked: its d-simplices in walk order are its range sorted by
// walk position, with the entry points it marked.
inline std::vector<NodeHandle> WalkedSimplices(const FlagComplex& flag, int d) {
  std::vector<NodeHandle> simplices(flag.simplexCount[d]);
  std::iota(simplices.begin(), simplices.end(), flag.FirstSimplex(d));
  auto position = [&](NodeHandle h) {
    return WalkKey::OfClique(h, flag.nodes[h].vertex, flag.IsEntryPoint(h));
  };
  std::sort(simplices.begin(), simplices.end(),
            [&](NodeHandle a, NodeHandle b) { return position(a) < position(b); });
  return simplices;
}

// The same for a flag complex, whose numbers are its handles.
inline std::vector<std::string> Walk(const FlagComplex& flag, int d) {
  std::vector<std::string> visited;
  for (NodeHandle simplex : WalkedSimplices(flag, d)) {
    visited.push_back(Labels(flag, simplex) + ":" + std::to_string(simplex));
  }
  return visited;
}

// The d-simplices as sorted label strings, for comparisons that ignore the order.
template <typename Tree>
std::vector<std::string> SimplexSet(const Tree& tree, int d) {
  std::vector<std::string> simplices;
  tree.ForEachSimplex(d, [&](NodeHandle s) { simplices.push_back(Labels(tree, s)); });
  std::sort(simplices.begin(), simplices.end());
  return simplices;
}

// Every arena slot is one simplex of the tree: the vertex nodes and the listed nodes together
// are each slot once, each child is in its parent's range under its label, and labels rise
// along every path.
template <typename Tree>
void ExpectArenaHoldsExactlyTheSimplices(const Tree& tree) {
  std::vector<int> seen(tree.nodes.size(), 0);
  for (NodeHandle vertex : tree.vertexNodes) ++seen[vertex];
  for (int d = 1; d <= tree.maxDim; ++d) {
    tree.ForEachSimplex(d, [&](NodeHandle simplex) {
      ++seen[simplex];
      const SimplicialTreeNode& node = tree.nodes[simplex];
      EXPECT_EQ(tree.FindChild(node.parent, node.vertex), simplex);
      EXPECT_GT(node.vertex, tree.nodes[node.parent].vertex);
    });
  }
  EXPECT_EQ(seen, std::vector<int>(tree.nodes.size(), 1));
  EXPECT_EQ(tree.nodes.size(), tree.ComplexSize());
  for (NodeHandle h = 0; h < tree.nodes.size(); ++h) {
    const SimplicialChildren& children = tree.nodes[h].children;
    EXPECT_EQ(children.empty(), children.first == kNoNode) << "node " << h;
  }
}

// The arena of a flag complex holds each dimension in its range, every node once: a node's
// parent is a node of the dimension below with a smaller label, and the children of a parent
// are one run of consecutive nodes with rising labels, which the coface merge relies on.
inline void ExpectArenaHoldsATrie(const FlagComplex& flag) {
  EXPECT_EQ(flag.nodes.size(), flag.ComplexSize());
  for (NodeHandle v = 0; v < flag.simplexCount[0]; ++v) {
    EXPECT_EQ(flag.nodes[v].vertex, v);
    EXPECT_EQ(flag.nodes[v].parent, kNoNode);
  }
  for (int d = 1; d <= flag.maxDim; ++d) {
    const NodeHandle faces = flag.FirstSimplex(d - 1);
    const NodeHandle first = flag.FirstSimplex(d);
    std::set<NodeHandle> parentsMet;
    for (NodeHandle h = first; h != first + flag.simplexCount[d]; ++h) {
      const FlagNode& node = flag.nodes[h];
      ASSERT_GE(node.parent, faces) << "node " << h;
      ASSERT_LT(node.parent, first) << "node " << h;
      EXPECT_GT(node.vertex, flag.nodes[node.parent].vertex) << "node " << h;
      if (h != first && flag.nodes[h - 1].parent == node.parent) {
        EXPECT_LT(flag.nodes[h - 1].vertex, node.vertex) << "node " << h;
      } else {
        EXPECT_TRUE(parentsMet.insert(node.parent).second) << "node " << h;
      }
    }
  }
}

// The d-simplices of a flag complex as sorted label strings.
inline std::vector<std::string> SimplexSet(const FlagComplex& flag, int d) {
  std::vector<std::string> simplices;
  for (NodeHandle h = flag.FirstSimplex(d); h != flag.FirstSimplex(d) + flag.simplexCount[d]; ++h) {
    simplices.push_back(Labels(flag, h));
  }
  std::sort(simplices.begin(), simplices.end());
  return simplices;
}

}  // namespace complex_support

#endif
