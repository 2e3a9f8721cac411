#ifndef CORVANE_TESTS_COMPLEX_SUPPORT_H
#define CORVANE_TESTS_COMPLEX_SUPPORT_H

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "SimpleGraph.h"
#include "SimplicialTree.h"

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
inline std::string Labels(const SimplicialTreeNode& simplex) {
  std::vector<int> labels;
  for (const SimplicialTreeNode* node = &simplex; node != nullptr; node = node->parent) {
    labels.push_back(node->vertex);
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
  tree.ForEachSimplex(d, [&](const SimplicialTreeNode& simplex) {
    visited.push_back(Labels(simplex) + ":" + std::to_string(simplex.index));
  });
  return visited;
}

// The d-simplices as sorted label strings, for comparisons that ignore the order.
template <typename Tree>
std::vector<std::string> SimplexSet(const Tree& tree, int d) {
  std::vector<std::string> simplices;
  tree.ForEachSimplex(d, [&](const SimplicialTreeNode& s) { simplices.push_back(Labels(s)); });
  std::sort(simplices.begin(), simplices.end());
  return simplices;
}

}  // namespace complex_support

#endif
