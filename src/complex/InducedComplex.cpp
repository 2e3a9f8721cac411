#include "complex/InducedComplex.h"

#include <omp.h>

#include <algorithm>
#include <numeric>
#include <utility>

#include "LargeTables.h"
#include "Parallel.h"
#include "Prefetch.h"
#include "complex/FlagComplex.h"
#include "complex/WalkKey.h"
#include "io/Failure.h"
#include "io/Progress.h"
#include "memory/ComplexEstimate.h"

namespace {

std::uint64_t SetKey(NodeHandle face, int colour) {
  return (std::uint64_t{static_cast<std::uint32_t>(face)} << 32) |
         static_cast<std::uint32_t>(colour);
}
// Each thread's part of a dimension's cliques in the mapping has at least this many, so small
// complexes are mapped on one thread.
constexpr std::size_t kMinimumMappingPart = 2048;
// How far ahead of its mapping a clique's face image and colour are fetched into the cache:
// both are scattered reads.
constexpr std::size_t kCliquesAhead = 16;

NodeHandle FaceOf(std::uint64_t key) {
  return static_cast<NodeHandle>(key >> 32);
}
int LargestColourOf(std::uint64_t key) {
  return static_cast<int>(key & 0xffffffffu);
}

}  // namespace

InducedComplex::InducedComplex(int maxDim, int colourCount, SimpleGraph&& graph, bool withBirths)
    : SimplicialTree(maxDim, colourCount), recordBirths_(withBirths) {
  // One step per dimension of the flag complex, then one per dimension of this complex.
  Progress::Stage stage("complexes", 2 * static_cast<std::uint64_t>(maxDim));
  const memory::ComplexEstimate estimate(graph, maxDim, simplexCount[0], recordBirths_);
  const std::vector<NodeHandle> colourVertex = ColourVertices(graph);
  FlagComplex flag(maxDim, std::move(graph), recordBirths_);
  MapFlagComplex(flag, colourVertex, estimate);
}

// A clique is its parent clique plus its largest vertex, so its colour set is found from the
// image of its parent in this small tree, never by walking the flag complex's parent chain;
// the flag simplices are read in arena order, and the walk order is taken from their handles.
void InducedComplex::MapFlagComplex(FlagComplex& flag, const std::vector<NodeHandle>& colourVertex,
                                    const memory::ComplexEstimate& estimate) {
  flag.Construction();
  estimate.RequireForMapping(flag.simplexCount);
  std::vector<NodeHandle> images = colourVertex;
  int nextIndex = simplexCount[0];
  if (recordBirths_) births_.assign(static_cast<std::size_t>(nextIndex), 0.0f);
  for (int d = 1; d <= maxDim; ++d) {
    simplexCount[d] =
        simplexCount[d - 1] == 0 ? 0 : MapDimension(flag, d, colourVertex, images, nextIndex);
    Progress::Reached(static_cast<std::uint64_t>(maxDim + d));
  }
}

// A colour outside the labels of this tree is outside the colouring's contract: the cliques
// of its vertices are dropped rather than read out of range.
std::vector<NodeHandle> InducedComplex::ColourVertices(const SimpleGraph& graph) const {
  std::vector<NodeHandle> colourVertex;
  large_tables::Reserve(colourVertex, graph.nodes.size());
  for (const SimpleGraphNode& vertex : graph.nodes) {
    const bool known = vertex.colour >= 0 && vertex.colour < simplexCount[0];
    colourVertex.push_back(known ? vertexNodes[vertex.colour] : kNoNode);
  }
  return colourVertex;
}

// Each thread maps a part of the cliques and keeps the colour sets its part meets; the parts'
// sets are then merged. A set's place in the complex depends only on its key and the
// earliest position at which any clique meets it, so the parts may be cut anywhere. The
// cliques' images are kept for the pass above only.
int InducedComplex::MapDimension(const FlagComplex& flag, int d,
                                 const std::vector<NodeHandle>& colourVertex,
                                 std::vector<NodeHandle>& images, int& nextIndex) {
  const NodeHandle firstFace = flag.FirstSimplex(d - 1);
  const NodeHandle first = flag.FirstSimplex(d);
  const std::size_t cliqueCount = static_cast<std::size_t>(flag.simplexCount[d]);
  const bool keepImages = d < maxDim;
  std::vector<NodeHandle> setOf =
      large_tables::Make<NodeHandle>(keepImages ? cliqueCount : 0, kNoNode);
  const BlockSplit parts =
      BlockSplit::IntoParts(cliqueCount, omp_get_max_threads(), kMinimumMappingPart);
  std::vector<SetsMet> met(parts.size());
  ForEachBlockInParallel(parts, [&](std::size_t part) {
    const std::size_t end = parts.End(part);
    for (std::size_t k = parts.Begin(part); k != end; ++k) {
      Progress::CheckpointEvery(k);
      if (k + kCliquesAhead < end) {
        const FlagNode& ahead = flag.nodes[first + static_cast<NodeHandle>(k + kCliquesAhead)];
        Prefetch(&images[ahead.parent - firstFace]);
        Prefetch(&colourVertex[ahead.vertex]);
      }
      const NodeHandle handle = first + static_cast<NodeHandle>(k);
      const FlagNode& clique = flag.nodes[handle];
      const NodeHandle faceImage = images[clique.parent - firstFace];
      const NodeHandle colour = colourVertex[clique.vertex];
      std::uint64_t key = 0;
      if (faceImage == kNoNode || colour == kNoNode ||
          !ExtendedSetKey(faceImage, nodes[colour].vertex, key)) {
        continue;
      }
      const bool entryPoint = flag.IsEntryPoint(handle);
      const float birth = flag.HasBirths() ? flag.Birth(handle) : 0.0f;
      const int set =
          met[part].table.Meet(key, WalkKey::OfClique(handle, clique.vertex, entryPoint), birth);
      if (keepImages) setOf[k] = set;
    }
  });
  FirstMeetings pass;
  for (SetsMet& part : met) {
    for (const FirstMeetings::Set& set : part.table.SetsByNumber())
      part.merged.push_back(pass.Meet(set.key, set.firstMet, set.birth));
  }
  std::vector<NewColourSet> sets;
  sets.reserve(pass.Size());
  for (const FirstMeetings::Set& set : pass.SetsByNumber()) {
    sets.push_back({set.key, set.firstMet, set.birth});
  }
  AttachColourSets(sets, d, nextIndex);
  if (keepImages) {
    ForEachBlockInParallel(parts, [&](std::size_t part) {
      for (std::size_t k = parts.Begin(part); k != parts.End(part); ++k) {
        if (setOf[k] != kNoNode) setOf[k] = sets[met[part].merged[setOf[k]]].node;
      }
    });
  }
  images = std::move(setOf);
  return static_cast<int>(sets.size());
}

// Without `colour`, the set's face keeps the image as it is when `colour` goes on top;
// otherwise the face is the image's own face extended by `colour`, a set of the pass below.
bool InducedComplex::ExtendedSetKey(NodeHandle image, int colour, std::uint64_t& key) const {
  for (NodeHandle node = image; node != kNoNode; node = nodes[node].parent) {
    if (nodes[node].vertex == colour) return false;
  }
  const SimplicialTreeNode& top = nodes[image];
  const NodeHandle face = colour > top.vertex ? image : Extended(top.parent, colour);
  if (face == kNoNode) return false;
  key = SetKey(face, std::max(colour, top.vertex));
  return true;
}

// Every colour set below the pass's dimension whose colours pairwise differ on some clique
// is in the tree, so the descent fails only outside the colouring's contract.
NodeHandle InducedComplex::Extended(NodeHandle set, int colour) const {
  if (set == kNoNode) return vertexNodes[colour];
  const SimplicialTreeNode& node = nodes[set];
  if (colour > node.vertex) return FindChild(set, colour);
  const NodeHandle smaller = Extended(node.parent, colour);
  return smaller == kNoNode ? kNoNode : FindChild(smaller, node.vertex);
}

// Numbers the sets in the order a walk of the flag complex first meets them, creates their
// nodes ordered by face and colour, so each face's children fill one range, and lists them
// in numbering order, which fixes the walk order of this tree.
void InducedComplex::AttachColourSets(std::vector<NewColourSet>& sets, int d, int& nextIndex) {
  std::vector<int> byWalk(sets.size());
  std::iota(byWalk.begin(), byWalk.end(), 0);
  std::sort(byWalk.begin(), byWalk.end(),
            [&](int a, int b) { return sets[a].firstMet < sets[b].firstMet; });
  for (int set : byWalk) sets[set].index = nextIndex++;
  if (recordBirths_) {
    births_.resize(static_cast<std::size_t>(nextIndex));
    for (const NewColourSet& set : sets) births_[set.index] = set.birth;
  }
  std::vector<int> byFace(byWalk);
  std::sort(byFace.begin(), byFace.end(), [&](int a, int b) { return sets[a].key < sets[b].key; });
  for (int set : byFace) {
    sets[set].node =
        AppendChild(FaceOf(sets[set].key), LargestColourOf(sets[set].key), sets[set].index);
  }
  for (int set : byWalk) {
    InsertCircularList(ListHead(LargestColourOf(sets[set].key), d), sets[set].node);
  }
}

InducedComplex::InducedComplex(int maxDim, int colourCount,
                               const std::vector<ColourSetTable>& tables)
    : SimplicialTree(maxDim, colourCount) {
  int nextIndex = simplexCount[0];
  const bool withBirths =
      !tables.empty() && std::all_of(tables.begin(), tables.end(), [](const ColourSetTable& t) {
        return t.births.size() == t.Size();
      });
  if (withBirths) {
    recordBirths_ = true;
    births_.assign(static_cast<std::size_t>(nextIndex), 0.0f);
  }
  for (int d = 1; d <= maxDim; ++d) {
    const ColourSetTable& table = tables[d - 1];
    std::vector<NewColourSet> sets;
    sets.reserve(table.Size());
    for (std::size_t row = 0; row < table.Size(); ++row) {
      const LandmarkOrdinal* colours = &table.colours[row * (d + 1)];
      for (int k = 0; k <= d; ++k) {
        if (colours[k] < 0 || colours[k] >= simplexCount[0]) Fail("Colour set out of range");
      }
      NodeHandle face = vertexNodes[colours[0]];
      for (int k = 1; k < d && face != kNoNode; ++k) face = FindChild(face, colours[k]);
      if (face == kNoNode) Fail("Colour set without its face");
      sets.push_back(
          {SetKey(face, colours[d]), table.firstMet[row], withBirths ? table.births[row] : 0.0f});
    }
    AttachColourSets(sets, d, nextIndex);
    simplexCount[d] = static_cast<int>(sets.size());
  }
}

int InducedComplex::TopDimension() const {
  int top = maxDim;
  while (top >= 0 && simplexCount[top] == 0) --top;
  return top;
}

std::size_t InducedComplex::SimplexCount(int d) const {
  return static_cast<std::size_t>(simplexCount[d]);
}

// The vertex nodes come first, then each dimension's sets in the order AttachColourSets
// creates them.
NodeHandle InducedComplex::FirstHandle(int d) const {
  NodeHandle first = 0;
  for (int k = 0; k < d; ++k) first += simplexCount[k];
  return first;
}

void InducedComplex::VisitSimplices(int d, const std::function<void(const int*)>& visit) const {
  std::vector<int> labels(static_cast<std::size_t>(d) + 1);
  const NodeHandle first = FirstHandle(d);
  for (NodeHandle simplex = first; simplex != first + simplexCount[d]; ++simplex) {
    auto label = labels.rbegin();
    ForEachLabel(simplex, [&](int vertex) { *label++ = vertex; });
    visit(labels.data());
  }
}

std::size_t InducedComplex::Find(int d, const int* labels) const {
  NodeHandle node = vertexNodes[labels[0]];
  for (int k = 1; k <= d && node != kNoNode; ++k) node = FindChild(node, labels[k]);
  return node == kNoNode ? kAbsent : static_cast<std::size_t>(node - FirstHandle(d));
}
