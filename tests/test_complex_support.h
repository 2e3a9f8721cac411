#ifndef CORVANE_TESTS_COMPLEX_SUPPORT_H
#define CORVANE_TESTS_COMPLEX_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "graph/SimpleGraph.h"
#include "complex/SimplicialTree.h"

// Small graphs and readable views of a filled complex for the complex tests.
namespace complex_support {

using Edges = std::vector<std::pair<int, int>>;

inline SimpleGraph MakeGraph(int vertexCount, const Edges& edges,
                             const std::vector<int>& colours = {}) {
  SimpleGraph graph;
  graph.InitNodes(vertexCount);
  for (auto [a, b] : edges) graph.AddEdge(a, b, 1.0f);
  for (std::size_t v = 0; v < colours.size(); ++v) graph.nodes[v].color = colours[v];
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

}  // namespace complex_support

#endif
