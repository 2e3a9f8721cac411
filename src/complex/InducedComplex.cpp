#include "complex/InducedComplex.h"

#include <omp.h>

#include <algorithm>
#include <numeric>
#include <utility>

#include "LargeTables.h"
#include "Parallel.h"
#include "Prefetch.h"
#include "RunError.h"
#include "complex/CliqueSearch.h"
#include "complex/WalkKey.h"
#include "memory/ComplexEstimate.h"

namespace {

std::uint64_t SetKey(NodeHandle face, int colour) {
  return (std::uint64_t{static_cast<std::uint32_t>(face)} << 32) |
         static_cast<std::uint32_t>(colour);
}
NodeHandle FaceOf(std::uint64_t key) {
  return static_cast<NodeHandle>(key >> 32);
}
int LargestColourOf(std::uint64_t key) {
  return static_cast<int>(key & 0xffffffffu);
}

// Vertices a thread takes at a time in a pass: few enough to share out uneven neighbourhoods,
// many enough that taking them costs nothing beside their cliques.
constexpr std::size_t kVerticesPerTask = 256;
// A pass may be stopped after about this many vertices.
constexpr std::size_t kVerticesPerCheckpoint = 1024;

// A number for every vertex: those of one colour consecutive and ascending within it, the
// colours in order, then those without a colour. A colour's vertices lie in one landmark's
// cell, so a vertex's lower neighbours lie in a few cells, and in this numbering the rows and
// colours that the searches of a task read lie in a few ranges that stay in the cache, where
// the vertices' labels scatter them over the whole graph. A counting sort on every thread:
// each block of vertices counts its vertices per colour, then numbers them from its own range
// of each colour's part, the blocks' ranges in block order. O(vertices + blocks * colours).
// `colourStart` is given where each colour's numbers start, then where those without one do,
// then the vertex count.
std::vector<int> NumbersByColour(const std::vector<int>& colourOf, int colourCount,
                                 std::vector<std::uint32_t>& colourStart) {
  const auto buckets = static_cast<std::size_t>(colourCount) + 1;
  const auto bucketOf = [&](std::size_t v) {
    return static_cast<std::size_t>(colourOf[v] < 0 ? colourCount : colourOf[v]);
  };
  const BlockSplit blocks = BlockSplit::IntoParts(
      colourOf.size(), static_cast<std::size_t>(omp_get_max_threads()), kParallelLoopMinimum);
  // Per block and bucket (block-major), its count, then where its range starts.
  std::vector<std::uint32_t> starts(blocks.size() * buckets, 0);
  ForEachBlockInParallel(blocks, [&](std::size_t block) {
    for (std::size_t v = blocks.Begin(block); v < blocks.End(block); ++v) {
      ++starts[block * buckets + bucketOf(v)];
    }
  });
  std::uint32_t start = 0;
  colourStart.assign(buckets + 1, 0);
  for (std::size_t bucket = 0; bucket < buckets; ++bucket) {
    colourStart[bucket] = start;
    for (std::size_t block = 0; block < blocks.size(); ++block) {
      std::uint32_t& count = starts[block * buckets + bucket];
      const std::uint32_t rangeStart = start;
      start += count;
      count = rangeStart;
    }
  }
  colourStart.back() = start;
  std::vector<int> numberOf = large_tables::Make<int>(colourOf.size());
  ForEachBlockInParallel(blocks, [&](std::size_t block) {
    for (std::size_t v = blocks.Begin(block); v < blocks.End(block); ++v) {
      numberOf[v] = static_cast<int>(starts[block * buckets + bucketOf(v)]++);
    }
  });
  return numberOf;
}

// The numbers of the vertices with lower neighbours, ascending: by colour, then label. Each
// block of numbers counts its own, then writes them at its offset.
std::vector<int> VerticesWithRows(const LowerNeighbourRows& rows) {
  const BlockSplit blocks =
      BlockSplit::IntoParts(static_cast<std::size_t>(rows.VertexCount()),
                            static_cast<std::size_t>(omp_get_max_threads()), kParallelLoopMinimum);
  const auto forEachInBlock = [&](std::size_t block, auto&& visit) {
    for (auto n = static_cast<int>(blocks.Begin(block)); n < static_cast<int>(blocks.End(block));
         ++n) {
      if (rows.begin(n) != rows.end(n)) visit(n);
    }
  };
  std::vector<std::size_t> starts(blocks.size() + 1, 0);
  ForEachBlockInParallel(
      blocks, [&](std::size_t block) { forEachInBlock(block, [&](int) { ++starts[block + 1]; }); });
  for (std::size_t block = 0; block < blocks.size(); ++block) starts[block + 1] += starts[block];
  std::vector<int> order = large_tables::Make<int>(starts.back());
  ForEachBlockInParallel(blocks, [&](std::size_t block) {
    std::size_t next = starts[block];
    forEachInBlock(block, [&](int n) { order[next++] = n; });
  });
  return order;
}

// What a pass tells of a vertex v for the next. A (d+1)-clique whose largest vertex is v has
// d+1 faces through v, each a d-clique whose largest vertex is v, so a vertex with at most d
// of those has no cliques in the passes above, nor their entry points. Where every edge joins
// two different colours, every clique's colours differ, and those d+1 faces have d+1
// different colour sets: then a vertex whose d-cliques run through at most d sets (in runs of
// one set each) has none either, which at landmark cells' borders is most vertices.
enum CofaceMark : std::uint8_t { kEnoughCliques = 1, kEnoughSets = 2 };

std::uint8_t CofaceMarks(std::size_t cliques, std::size_t runs, int d) {
  const auto most = static_cast<std::size_t>(d);
  return static_cast<std::uint8_t>((cliques > most ? kEnoughCliques : 0) |
                                   (runs > most ? kEnoughSets : 0));
}

// Keeps in `order` the vertices whose marks hold `mark`, in the same order, in place: each
// block keeps its own at its front on every core, then the blocks' fronts are moved together,
// which copies only the kept vertices once more.
void KeepMarked(const std::vector<std::uint8_t>& marks, std::uint8_t mark,
                std::vector<int>& order) {
  const BlockSplit blocks = BlockSplit::IntoParts(
      order.size(), static_cast<std::size_t>(omp_get_max_threads()), kParallelLoopMinimum);
  std::vector<std::size_t> kept(blocks.size(), 0);
  ForEachBlockInParallel(blocks, [&](std::size_t block) {
    std::size_t next = blocks.Begin(block);
    for (std::size_t k = blocks.Begin(block); k < blocks.End(block); ++k) {
      if ((marks[k] & mark) != 0) order[next++] = order[k];
    }
    kept[block] = next - blocks.Begin(block);
  });
  std::size_t end = 0;
  for (std::size_t block = 0; block < blocks.size(); ++block) {
    const auto front = order.begin() + static_cast<std::ptrdiff_t>(blocks.Begin(block));
    // The fronts only move down, so each copy reads ahead of where it writes.
    if (end != blocks.Begin(block)) {
      std::copy(front, front + static_cast<std::ptrdiff_t>(kept[block]),
                order.begin() + static_cast<std::ptrdiff_t>(end));
    }
    end += kept[block];
  }
  order.resize(end);
}

// The items 0..count-1 in ascending order of keyOf(item), a 64-bit key that differs from item
// to item. The keys are sorted beside their items: a sort of the items that reads each one's
// key through it waits on a scattered read at every comparison. On one thread: a sort of tens
// of thousands of keys gains less on every core than its parallel regions cost while other
// processes share the cores.
template <typename KeyOf>
std::vector<int> SortedBy(std::size_t count, KeyOf&& keyOf) {
  std::vector<std::pair<std::uint64_t, int>> keyed(count);
  for (std::size_t item = 0; item < count; ++item) {
    keyed[item] = {keyOf(item), static_cast<int>(item)};
  }
  std::sort(keyed.begin(), keyed.end(),
            [](const std::pair<std::uint64_t, int>& a, const std::pair<std::uint64_t, int>& b) {
              return a.first < b.first;
            });
  std::vector<int> items(count);
  for (std::size_t k = 0; k < count; ++k) items[k] = keyed[k].second;
  return items;
}

// The part of the merge that a set of key `key` goes to, from bits of the key other than those
// that a part's table hashes it to, so that each part's keys spread over its table.
std::size_t PartOf(std::uint64_t key, std::size_t parts) {
  return static_cast<std::size_t>(((key * 0xff51afd7ed558ccdu) >> 40) % parts);
}

// Sets the threads' tables hold in all, below which they are merged on one thread: a merge
// of that many takes a fraction of a millisecond, about what two parallel regions cost while
// other processes share the cores.
constexpr std::size_t kLeastSetsMergedInParts = 4 * kParallelLoopMinimum;

// The sets of `tables` merged into one table on the calling thread; the same contract as
// MergedSets.
std::vector<FirstMeetings::Set> MergedOnOneThread(
    std::vector<parallel::OwnLines<FirstMeetings>>& tables, std::size_t& heldBytes) {
  FirstMeetings merged;
  for (parallel::OwnLines<FirstMeetings>& table : tables) {
    for (const FirstMeetings::Set& set : table.state.SetsByNumber()) {
      merged.Meet(set.key, set.firstMet, set.birth);
    }
    table.state = FirstMeetings();
  }
  heldBytes = merged.HeldBytes();
  return merged.SetsByNumber();
}

// The sets of the threads' tables, each once with its earliest meeting and least birth, in an
// order of no meaning; the tables are emptied. Each table deals its sets out into parts by key,
// then each part merges its own on a core of its own. `heldBytes` is given what the parts'
// tables held.
std::vector<FirstMeetings::Set> MergedSets(std::vector<parallel::OwnLines<FirstMeetings>>& tables,
                                           std::size_t& heldBytes) {
  std::size_t setsHeld = 0;
  for (const parallel::OwnLines<FirstMeetings>& table : tables) {
    setsHeld += static_cast<std::size_t>(table.state.Size());
  }
  if (tables.size() == 1 || setsHeld < kLeastSetsMergedInParts) {
    return MergedOnOneThread(tables, heldBytes);
  }
  const std::size_t parts = tables.size();
  // Per table and part (table-major), the table's sets of that part.
  std::vector<std::vector<FirstMeetings::Set>> dealt(parts * parts);
  parallel::ForEachPiece(static_cast<std::ptrdiff_t>(parts), [&](std::ptrdiff_t table) {
    std::vector<std::vector<FirstMeetings::Set>> own(parts);
    for (const FirstMeetings::Set& set : tables[table].state.SetsByNumber()) {
      own[PartOf(set.key, parts)].push_back(set);
    }
    tables[table].state = FirstMeetings();
    std::move(own.begin(), own.end(), dealt.begin() + table * static_cast<std::ptrdiff_t>(parts));
  });
  std::vector<std::vector<FirstMeetings::Set>> merged(parts);
  std::vector<std::size_t> partBytes(parts, 0);
  parallel::ForEachPiece(static_cast<std::ptrdiff_t>(parts), [&](std::ptrdiff_t part) {
    FirstMeetings sets;
    for (std::size_t table = 0; table < parts; ++table) {
      std::vector<FirstMeetings::Set>& own = dealt[table * parts + part];
      for (const FirstMeetings::Set& set : own) sets.Meet(set.key, set.firstMet, set.birth);
      std::vector<FirstMeetings::Set>().swap(own);
    }
    partBytes[part] = sets.HeldBytes();
    merged[part] = sets.SetsByNumber();
  });
  heldBytes = std::accumulate(partBytes.begin(), partBytes.end(), std::size_t{0});
  std::vector<FirstMeetings::Set> all;
  for (std::vector<FirstMeetings::Set>& part : merged) {
    all.insert(all.end(), part.begin(), part.end());
    std::vector<FirstMeetings::Set>().swap(part);
  }
  return all;
}

// Fetches into the cache the colours of the vertex a few steps ahead in `order` and of its
// lower neighbours, which the rainbow tests of its cliques read; its row is fetched by then.
void FetchColoursAhead(const LowerNeighbourRows& rows, const std::vector<int>& colourByNumber,
                       const std::vector<int>& order, std::size_t k) {
  constexpr std::size_t kSteps = 2;
  if (k + kSteps >= order.size()) return;
  const int n = order[k + kSteps];
  Prefetch(&colourByNumber[n]);
  for (const int* u = rows.begin(n); u != rows.end(n); ++u) {
    Prefetch(&colourByNumber[rows.NumberAt(u)]);
  }
}

// The same colours in a and b, which hold a few: a loop, where operator== calls memcmp.
bool SameColours(const std::vector<int>& a, const std::vector<int>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k] != b[k]) return false;
  }
  return true;
}

// The graph's rows in the numbering by colour, freed as the lower rows are made, so they are
// not held beside them; `colours`, by label, is turned into the colours by number: freed once
// numbered, and made again from where each colour's numbers start once the rows are made.
LowerNeighbourRows RowsByColour(ColouredGraph&& graph, std::vector<int>& colours, int colourCount,
                                bool withLengths) {
  std::vector<std::uint32_t> colourStart;
  std::vector<int> numberOf = NumbersByColour(colours, colourCount, colourStart);
  const std::size_t count = colours.size();
  std::vector<int>().swap(colours);
  LowerNeighbourRows rows(std::move(graph.rowsAbove), withLengths, std::move(numberOf));
  colours = large_tables::Make<int>(count);
  parallel::ForEachPiece(static_cast<std::ptrdiff_t>(colourCount) + 1, [&](std::ptrdiff_t colour) {
    std::fill(colours.begin() + colourStart[colour], colours.begin() + colourStart[colour + 1],
              colour < colourCount ? static_cast<int>(colour) : -1);
  });
  return rows;
}

// The graph's maps, freed once its rows are made.
ColouredGraph ReleasedIntoRows(SimpleGraph&& graph) {
  const SimpleGraph released = std::move(graph);
  return ColouredGraphOf(released);
}

}  // namespace

InducedComplex::InducedComplex(int maxDim, int colourCount, ColouredGraph&& graph, bool withBirths,
                               const ComplexProgress& progress)
    : SimplicialTree(maxDim, colourCount), recordBirths_(withBirths) {
  const memory::ComplexEstimate estimate(graph, maxDim, simplexCount[0], recordBirths_);
  std::vector<int> colourByNumber = ColourLabels(std::move(graph.colours));
  const LowerNeighbourRows rows =
      RowsByColour(std::move(graph), colourByNumber, simplexCount[0], recordBirths_);
  MapCliques(rows, colourByNumber, progress);
}

InducedComplex::InducedComplex(int maxDim, int colourCount, SimpleGraph&& graph, bool withBirths,
                               const ComplexProgress& progress)
    : InducedComplex(maxDim, colourCount, ReleasedIntoRows(std::move(graph)), withBirths,
                     progress) {}

// A colour outside the labels of this tree is outside the colouring's contract: the cliques
// of its vertices are dropped rather than read out of range.
std::vector<int> InducedComplex::ColourLabels(std::vector<LandmarkOrdinal> colours) const {
  const int colourCount = simplexCount[0];
  parallel::ForEvenParts(colours.size(), [&](std::size_t v) {
    if (colours[v] < 0 || colours[v] >= colourCount) colours[v] = -1;
  });
  return colours;
}

// A d-clique's colour set has its face among the sets of dimension d-1, so the passes go up
// the dimensions, each attaching its sets before the next; the walk order of dimension d
// needs the entry points of the dimensions below, which the passes below found.
void InducedComplex::MapCliques(const LowerNeighbourRows& rows,
                                const std::vector<int>& colourByNumber,
                                const ComplexProgress& progress) {
  CliqueWalkOrder walk(rows, maxDim);
  std::vector<int> order = VerticesWithRows(rows);
  int nextIndex = simplexCount[0];
  if (recordBirths_) births_.assign(static_cast<std::size_t>(nextIndex), 0.0f);
  bool everyEdgeRainbow = false;
  for (int d = 1; d <= maxDim; ++d) {
    simplexCount[d] = simplexCount[d - 1] == 0
                          ? 0
                          : MapDimension(rows, colourByNumber, order, walk, d, everyEdgeRainbow,
                                         nextIndex, progress);
    progress.Reached(2 * static_cast<std::uint64_t>(d));
  }
}

// Each thread meets the colour sets of the vertices it takes in a table of its own; the
// tables are then merged. A set's place in the complex depends only on its key and the
// earliest position at which any clique meets it, so the threads may take any vertices.
int InducedComplex::MapDimension(const LowerNeighbourRows& rows,
                                 const std::vector<int>& colourByNumber, std::vector<int>& order,
                                 CliqueWalkOrder& walk, int d, bool& everyEdgeRainbow,
                                 int& nextIndex, const ComplexProgress& progress) {
  const int threads = omp_get_max_threads();
  memory::PassAllowance allowance(maxDim, threads);
  allowance.Charge(static_cast<double>(order.size() * sizeof(int)));
  if (walk.Keeps(d)) {
    allowance.Charge(walk.EntryBytes(d));
    walk.Keep(d);
  }
  // Each thread's tables and scratch, written at every clique.
  std::vector<parallel::OwnLines<FirstMeetings>> met(static_cast<std::size_t>(threads));
  std::vector<parallel::OwnLines<CliqueSearch>> searches(static_cast<std::size_t>(threads),
                                                         {CliqueSearch(rows, recordBirths_)});
  std::vector<parallel::OwnLines<CliqueColours>> colours(static_cast<std::size_t>(threads));
  const bool passAbove = d < maxDim;
  std::vector<std::uint8_t> marks(passAbove ? order.size() : 0);
  allowance.Charge(static_cast<double>(marks.size()));
  // Per thread, whether each of its cliques had different colours.
  std::vector<parallel::OwnLines<bool>> allRainbow(static_cast<std::size_t>(threads), {true});
  parallel::ForEachOnThreads(
      threads, order.size(), kVerticesPerTask, [&](int thread, std::size_t k) {
        if (k % kVerticesPerCheckpoint == 0) progress.Checkpoint();
        rows.FetchAhead(order, k, d > 1);
        FetchColoursAhead(rows, colourByNumber, order, k);
        FirstMeetings& table = met[thread].state;
        CliqueColours& scratch = colours[thread].state;
        const CliqueRuns runs = d == 1
                                    ? MeetEdgesOf(order[k], rows, colourByNumber, scratch, table)
                                    : MeetCliquesOf(order[k], d, colourByNumber,
                                                    searches[thread].state, walk, scratch, table);
        if (!runs.allRainbow) allRainbow[thread].state = false;
        if (passAbove) marks[k] = CofaceMarks(runs.cliques, runs.runs, d);
        allowance.Hold(thread, searches[thread].state.HeldBytes() + table.HeldBytes());
      });
  std::vector<parallel::OwnLines<CliqueSearch>>().swap(searches);
  if (d == 1) {
    everyEdgeRainbow = std::all_of(allRainbow.begin(), allRainbow.end(),
                                   [](const parallel::OwnLines<bool>& r) { return r.state; });
  }
  if (passAbove) KeepMarked(marks, everyEdgeRainbow ? kEnoughSets : kEnoughCliques, order);
  std::size_t mergedBytes = 0;
  const std::vector<FirstMeetings::Set> merged = MergedSets(met, mergedBytes);
  allowance.Charge(static_cast<double>(mergedBytes) +
                   static_cast<double>(merged.size()) *
                       (2 * sizeof(NewColourSet) + 2 * sizeof(int)));
  std::vector<NewColourSet> sets;
  sets.reserve(merged.size());
  for (const FirstMeetings::Set& set : merged) sets.push_back({set.key, set.firstMet, set.birth});
  AttachColourSets(sets, d, nextIndex);
  return static_cast<int>(sets.size());
}

InducedComplex::CliqueRuns InducedComplex::MeetCliquesOf(
    int n, int d, const std::vector<int>& colourByNumber, CliqueSearch& search,
    CliqueWalkOrder& walk, CliqueColours& colours, FirstMeetings& table) const {
  search.Find(n, d, walk);
  if (search.Count() == 0) return {};
  if (walk.Keeps(d)) walk.SetEntryPoint(d, n, search.Vertices(0));
  return MeetRuns(
      static_cast<std::uint32_t>(search.Vertices(0)[d]), search.Count(), d,
      [&](std::size_t place, std::vector<int>& into) {
        return RainbowColours(search.Numbers(place), d, colourByNumber, into);
      },
      [&](std::size_t place) { return search.Birth(place); }, colours, table);
}

// A vertex's edges are its row: created in row order, so met first, then from the last back
// to the second. Each is read from the row where it lies, without a search.
InducedComplex::CliqueRuns InducedComplex::MeetEdgesOf(int n, const LowerNeighbourRows& rows,
                                                       const std::vector<int>& colourByNumber,
                                                       CliqueColours& colours,
                                                       FirstMeetings& table) const {
  const int* row = rows.begin(n);
  const auto degree = static_cast<std::size_t>(rows.end(n) - row);
  const int own = colourByNumber[n];
  const auto edge = [&](std::size_t place) { return row + (place == 0 ? 0 : degree - place); };
  return MeetRuns(
      static_cast<std::uint32_t>(rows.LabelOf(n)), degree, 1,
      [&](std::size_t place, std::vector<int>& into) {
        const int other = colourByNumber[rows.NumberAt(edge(place))];
        if (own < 0 || other < 0) return false;
        into.assign({std::min(own, other), std::max(own, other)});
        return own != other;
      },
      [&](std::size_t place) {
        return recordBirths_ ? std::max(0.0f, rows.LengthAt(edge(place))) : 0.0f;
      },
      colours, table);
}

// A clique's walk position is its largest vertex and its place in that vertex's list. A
// vertex's lower neighbours lie in a few landmark cells, so its cliques in walk order come in
// runs of one colour set: a run is met once, at its first place, with the least birth in it,
// which leaves every set's first meeting and birth as they are.
template <typename ColoursAt, typename BirthAt>
InducedComplex::CliqueRuns InducedComplex::MeetRuns(std::uint32_t v, std::size_t count, int d,
                                                    ColoursAt&& coloursAt, BirthAt&& birthAt,
                                                    CliqueColours& colours,
                                                    FirstMeetings& table) const {
  CliqueRuns runs;
  runs.cliques = count;
  bool inRun = false;
  std::uint64_t runKey = 0;
  std::uint64_t runPosition = 0;
  float runBirth = 0.0f;
  for (std::size_t place = 0; place != count; ++place) {
    if (!coloursAt(place, colours.current)) {
      runs.allRainbow = false;
      continue;
    }
    const float birth = birthAt(place);
    if (runs.runs != 0 && SameColours(colours.current, colours.previous)) {
      runBirth = std::min(runBirth, birth);
      continue;
    }
    ++runs.runs;
    if (inRun) table.Meet(runKey, runPosition, runBirth);
    inRun = ColourSetKey(colours.current, d, runKey);
    runPosition = WalkKey::Of(v, static_cast<std::uint32_t>(place));
    runBirth = birth;
    colours.previous.swap(colours.current);
  }
  if (inRun) table.Meet(runKey, runPosition, runBirth);
  return runs;
}

bool InducedComplex::RainbowColours(const int* numbers, int d,
                                    const std::vector<int>& colourByNumber,
                                    std::vector<int>& colours) {
  colours.resize(static_cast<std::size_t>(d) + 1);
  for (int k = 0; k <= d; ++k) {
    const int colour = colourByNumber[numbers[k]];
    if (colour < 0) return false;
    int at = k;
    for (; at > 0 && colours[at - 1] > colour; --at) colours[at] = colours[at - 1];
    colours[at] = colour;
  }
  return std::adjacent_find(colours.begin(), colours.end()) == colours.end();
}

// Every colour set below the pass's dimension whose colours pairwise differ on some clique
// is in the tree, so the descent fails only outside the colouring's contract.
bool InducedComplex::ColourSetKey(const std::vector<int>& colours, int d,
                                  std::uint64_t& key) const {
  NodeHandle face = vertexNodes[colours[0]];
  for (int k = 1; k < d && face != kNoNode; ++k) face = FindChild(face, colours[k]);
  if (face == kNoNode) return false;
  key = SetKey(face, colours[d]);
  return true;
}

// Numbers the sets in the order a walk of the flag complex first meets them, creates their
// nodes ordered by face and colour, so each face's children fill one range, and lists them
// in numbering order, which fixes the walk order of this tree.
void InducedComplex::AttachColourSets(std::vector<NewColourSet>& sets, int d, int& nextIndex) {
  const std::vector<int> byWalk =
      SortedBy(sets.size(), [&](std::size_t set) { return sets[set].firstMet; });
  for (int set : byWalk) sets[set].index = nextIndex++;
  if (recordBirths_) {
    births_.resize(static_cast<std::size_t>(nextIndex));
    for (const NewColourSet& set : sets) births_[set.index] = set.birth;
  }
  const std::vector<int> byFace =
      SortedBy(sets.size(), [&](std::size_t set) { return sets[set].key; });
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
        if (colours[k] < 0 || colours[k] >= simplexCount[0]) {
          throw RunError("Colour set out of range", kStatusFailure);
        }
      }
      NodeHandle face = vertexNodes[colours[0]];
      for (int k = 1; k < d && face != kNoNode; ++k) face = FindChild(face, colours[k]);
      if (face == kNoNode) throw RunError("Colour set without its face", kStatusFailure);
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
