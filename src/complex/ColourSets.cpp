#include "complex/ColourSets.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "complex/FlagComplex.h"
#include "complex/WalkKey.h"

namespace {

// A set's colours as the bytes of a hash key.
std::string SetBytes(const LandmarkOrdinal* colours, int count) {
  return std::string(reinterpret_cast<const char*>(colours), sizeof(LandmarkOrdinal) * count);
}

// The sets of one table by their colours, pointing at their rows.
std::unordered_map<std::string, std::size_t> RowsBySet(const ColourSetTable& table) {
  std::unordered_map<std::string, std::size_t> rows;
  const int width = table.dimension + 1;
  for (std::size_t row = 0; row < table.Size(); ++row) {
    rows.emplace(SetBytes(&table.colours[row * width], width), row);
  }
  return rows;
}

// Adds the set `colours` met at `key` by a clique born at `birth` (ignored when the table has
// no births), or lowers the key and birth of the set already there.
void Meet(ColourSetTable& table, std::unordered_map<std::string, std::size_t>& rows,
          const LandmarkOrdinal* colours, std::uint64_t key, bool withBirths, float birth) {
  const int width = table.dimension + 1;
  auto [entry, inserted] = rows.try_emplace(SetBytes(colours, width), table.Size());
  if (inserted) {
    table.colours.insert(table.colours.end(), colours, colours + width);
    table.firstMet.push_back(key);
    if (withBirths) table.births.push_back(birth);
  } else {
    table.firstMet[entry->second] = std::min(table.firstMet[entry->second], key);
    if (withBirths) table.births[entry->second] = std::min(table.births[entry->second], birth);
  }
}

// The ascending colours of the clique at `handle`: its vertices are its node's label and its
// ancestors'.
void CliqueColours(const FlagComplex& flag, const SimpleGraph& graph, NodeHandle handle,
                   std::vector<LandmarkOrdinal>& colours) {
  colours.clear();
  for (NodeHandle node = handle; node != kNoNode; node = flag.nodes[node].parent) {
    colours.push_back(graph.nodes[flag.nodes[node].vertex].colour);
  }
  std::sort(colours.begin(), colours.end());
}

}  // namespace

// The walk key follows InducedComplex's pass over the flag complex: handle order, a list's
// entry point being the first clique of its largest vertex met in it; only the vertex half of
// the key is the global index.
std::vector<ColourSetTable> MetColourSets(SimpleGraph& colouredGraph,
                                          const std::vector<VertexIndex>& globalIndex,
                                          const std::vector<bool>& owned, int maxDim,
                                          bool withBirths) {
  const int n = static_cast<int>(colouredGraph.nodes.size());
  FlagComplex flag(maxDim, n, &colouredGraph, withBirths);
  flag.Construction();
  std::vector<ColourSetTable> tables;
  std::vector<LandmarkOrdinal> colours;
  for (int d = 1; d <= maxDim; ++d) {
    ColourSetTable& table = tables.emplace_back();
    table.dimension = d;
    std::unordered_map<std::string, std::size_t> rows;
    std::vector<bool> listEntered(static_cast<std::size_t>(n), false);
    const NodeHandle first = flag.FirstSimplex(d);
    for (NodeHandle k = 0; k < flag.simplexCount[d]; ++k) {
      const int vertex = flag.nodes[first + k].vertex;
      const bool entryPoint = !listEntered[vertex];
      listEntered[vertex] = true;
      if (!owned[vertex]) continue;
      CliqueColours(flag, colouredGraph, first + k, colours);
      Meet(table, rows, colours.data(),
           WalkKey::Of(static_cast<std::uint32_t>(globalIndex[vertex]),
                       WalkKey::PlaceInList(first + k, entryPoint)),
           withBirths, withBirths ? flag.Birth(first + k) : 0.0f);
    }
  }
  return tables;
}

void MergeColourSets(std::vector<ColourSetTable>& into, const std::vector<ColourSetTable>& other) {
  for (std::size_t t = 0; t < into.size(); ++t) {
    std::unordered_map<std::string, std::size_t> rows = RowsBySet(into[t]);
    const int width = other[t].dimension + 1;
    const bool withBirths =
        into[t].births.size() == into[t].Size() && other[t].births.size() == other[t].Size();
    if (!withBirths) into[t].births.clear();
    for (std::size_t row = 0; row < other[t].Size(); ++row) {
      Meet(into[t], rows, &other[t].colours[row * width], other[t].firstMet[row], withBirths,
           withBirths ? other[t].births[row] : 0.0f);
    }
  }
}
