/*
 * Converts between a SimpleGraph, with a map per vertex, and the flat arrays of a ColouredGraph,
 * keeping colours and weights. Edges are copied as stored, without mirroring them to the other
 * end. Both directions fill rows in parallel, which works because each vertex writes only to its
 * own part of storage sized beforehand.
 */
#include "graph/ColouredGraph.h"

#include <cstdint>

#include "Parallel.h"

ColouredGraph ColouredGraphOf(const SimpleGraph& graph) {
  const std::size_t n = graph.nodes.size();
  ColouredGraph coloured;
  coloured.colourCount = graph.colourCount;
  coloured.colours.resize(n);
  std::vector<std::uint64_t> rowStart(n + 1, 0);
  for (std::size_t v = 0; v < n; ++v) {
    // Running sums: adjacency sizes 2, 0, 3 give row starts 0, 2, 2, 5.
    rowStart[v + 1] = rowStart[v] + graph.nodes[v].adjacency.size();
    coloured.colours[v] = graph.nodes[v].colour;
  }
  std::vector<std::uint32_t> columns(rowStart.back());
  std::vector<float> weights(rowStart.back());
  parallel::For(static_cast<std::ptrdiff_t>(n), [&](std::ptrdiff_t v) {
    std::uint64_t place = rowStart[v];
    for (const auto& [u, w] : graph.nodes[v].adjacency) {
      columns[place] = static_cast<std::uint32_t>(u);
      weights[place++] = w;
    }
  });
  coloured.rowsAbove = CompressedRows(std::move(rowStart), std::move(columns), std::move(weights));
  return coloured;
}

SimpleGraph SimpleGraphOf(const ColouredGraph& graph) {
  const CompressedRows& rows = graph.rowsAbove;
  const bool weighted = rows.HasValues();
  SimpleGraph simple;
  simple.InitNodes(static_cast<int>(graph.VertexCount()));
  simple.colourCount = graph.colourCount;
  parallel::For(static_cast<std::ptrdiff_t>(graph.VertexCount()), [&](std::ptrdiff_t v) {
    SimpleGraphNode& node = simple.nodes[v];
    node.colour = graph.colours[v];
    AdjacencyMap::sequence_type row;
    row.reserve(rows.RowSize(v));
    for (std::uint64_t e = rows.RowBegin(v); e < rows.RowEnd(v); ++e) {
      row.emplace_back(rows.Column(e), weighted ? rows.Value(e) : 0.0f);
    }
    // The map takes the vector over without sorting, so the columns of a row must already be
    // ascending and distinct.
    node.adjacency.adopt_sequence(boost::container::ordered_unique_range, std::move(row));
  });
  return simple;
}
