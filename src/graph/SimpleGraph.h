#ifndef CORVANE_SIMPLE_GRAPH_H
#define CORVANE_SIMPLE_GRAPH_H

#include <boost/container/flat_map.hpp>
#include <cstdint>
#include <deque>
#include <vector>

#include "graph/CompressedRows.h"
#include "io/TextIO.h"

// The edges stored at one vertex: the other endpoint (never smaller than the vertex) mapped
// to the edge weight, in ascending order of endpoint. A sorted flat map: 8 bytes an edge
// instead of a tree node's 48, and neighbour scans in contiguous memory.
using AdjacencyMap = boost::container::flat_map<int, float>;

// Coordinates of the vertices of a weighted-graph file: row k belongs to vertex k.
using CoordinateTable = std::vector<std::vector<float>>;

class SimpleGraphNode {
 public:
  int id = 0;
  int colour = 0;
  AdjacencyMap adjacency;

  SimpleGraphNode() = default;
  explicit SimpleGraphNode(int id) : id(id) {}

  // Sees only the edges stored at this vertex: false for a neighbour with a smaller index.
  bool IsNeighbour(int u) const { return adjacency.count(u) != 0; }
};

// Undirected weighted graph on vertices 0..n-1; every edge {a, b} with a <= b is stored once,
// as key b in the adjacency of a. Vertex indices are preconditions and are not checked.
class SimpleGraph {
 public:
  std::vector<SimpleGraphNode> nodes;
  int colourCount = 0;

  void InitNodes(int n);
  // Sets the weight of {a, b}; a repeated pair takes the last weight.
  void AddEdge(int a, int b, float w);
  // The same as AddEdge on every edge in turn, on a graph that has no edges yet, on every
  // core, sorting each row once (a flat map would make one-by-one insertion quadratic in a
  // degree). Consumes `edges`; a deque grows without copying what it holds.
  void BuildEdges(std::deque<WeightedEdge>& edges);
  // The same on the edges of the lists in turn, on every core: for a file read in pieces.
  void BuildEdges(std::vector<std::vector<WeightedEdge>>& lists);
  // Every stored edge in the rows of both its ends, ascending, with its weight when
  // `withWeights` (CompressedRows.h: a loop twice in its row). One pass, on one thread.
  CompressedRows BothWays(bool withWeights) const;
  // Replaces the vertices and edges with those of `bothWays`, a graph's rows with every edge
  // at both ends and its weight, as BothWaysFromEdges makes them.
  void AssignBothWays(const CompressedRows& bothWays);
  // Frees every vertex's edges, keeping the vertices, on every core: freeing a large graph's
  // rows one by one on one thread takes a while.
  void FreeEdges();
  bool IsEdge(int a, int b) const;
  std::uint64_t EdgeNum() const;
  int CountComponents() const;

  // Files. The readers end the run on an unreadable or malformed file, naming its line.
  void ReadWeightedGraph(const char* fileName, CoordinateTable& table);
  // The same reader without the progress lines on standard output; the lines after the
  // header are parsed in pieces of about `pieceBytes` on every core.
  void ReadWeightedGraphQuietly(const char* fileName, CoordinateTable& table,
                                std::size_t pieceBytes = TextIO::kPieceBytes);

  // The graph type's file utilities: no run calls them. They read and write the
  // weighted-graph, adjacency-list, edge-list and colour-mapping formats
  // (GraphFileUtilities.cpp).
  void WriteWeightedGraph(const char* fileName, const CoordinateTable& table);
  void ReadFromFile(const char* fileName);
  void WriteBackToFile(const char* fileName);
  void ReadColourMappingFromFile(const char* fileName);
  void WriteColourMappingToFile(const char* fileName);
};

#endif
