/*
 * Picks landmarks and assigns every vertex a colour, working through the vertices in a
 * pseudo-random order fixed by the seed. The Euclidean and graph variants differ only in the ball
 * search they hand to the shared routine, which runs the rounds, ranks the landmarks and colours
 * by rank. Priorities and results use input indices, while a tree or a reordered network has
 * positions of its own, so the searches translate between the two.
 */
#include "sampling/PriorityOrder.h"

#include <omp.h>

#include <algorithm>

#include "Parallel.h"
#include "io/Progress.h"
#include "points/KdTree.h"
#include "sampling/DijkstraSearch.h"
#include "sampling/PriorityRounds.h"
#include "sampling/SearchNetwork.h"

// Each step can be undone modulo 2^64 (the multipliers are odd), so different inputs never give
// the same output.
std::uint64_t SplitMix64(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// For one seed, different indices therefore get different priorities.
std::uint64_t PointPriority(std::uint64_t seed, std::uint64_t index) {
  return SplitMix64(SplitMix64(seed) ^ index);
}

std::vector<std::uint64_t> PointPriorities(std::uint64_t seed, int vertexCount) {
  std::vector<std::uint64_t> priority(static_cast<std::size_t>(vertexCount));
  // Mixing the seed once gives the same values as PointPriority(seed, v); each v writes only its
  // own slot, so the threads do not affect the result.
  const std::uint64_t mixedSeed = SplitMix64(seed);
  parallel::ForEvenParts(vertexCount, [&](int v) {
    priority[v] = SplitMix64(mixedSeed ^ static_cast<std::uint64_t>(v));
  });
  return priority;
}

namespace {

// The rounds over the schedule's prefixes of the order (PriorityRounds::PrefixSize).
Subsample PriorityNet(int vertexCount, std::uint64_t seed, PriorityRounds::BallSearch search,
                      int threads) {
  const std::vector<std::uint64_t> priority = PointPriorities(seed, vertexCount);
  PriorityRounds rounds(priority, std::vector<bool>(static_cast<std::size_t>(vertexCount), true),
                        std::move(search), threads);
  RunPrioritySchedule(PriorityRounds::Alone(rounds));
  std::vector<VertexIndex> landmarks;
  const std::vector<std::uint8_t> states = rounds.States();
  for (int v = 0; v < vertexCount; ++v) {
    if (PriorityRounds::IsLandmark(states[v])) landmarks.push_back(v);
  }
  // Landmarks were gathered by index; their ordinals must follow priority. If 2, 5, 9 sort to 5,
  // 9, 2, then ordinal[5] = 0, ordinal[9] = 1, ordinal[2] = 2, and non-landmarks keep -1.
  parallel::Sort(landmarks,
                 [&](VertexIndex a, VertexIndex b) { return ComesFirst(priority, a, b); });
  std::vector<LandmarkOrdinal> ordinal(static_cast<std::size_t>(vertexCount), -1);
  for (std::size_t k = 0; k < landmarks.size(); ++k) {
    ordinal[landmarks[k]] = static_cast<LandmarkOrdinal>(k);
  }
  return Subsample{landmarks, rounds.Colours(ordinal)};
}

// Positions of the input vertices in a numbering whose position k is input vertex inputOf[k].
std::vector<int> PositionsOf(const std::vector<VertexIndex>& inputOf) {
  // Inverts a permutation: inputOf {2, 0, 1} gives {1, 2, 0}. Entries must be distinct and below
  // the size, since they index the result.
  std::vector<int> positionOf(inputOf.size());
  for (std::size_t k = 0; k < inputOf.size(); ++k) {
    positionOf[inputOf[k]] = static_cast<int>(k);
  }
  return positionOf;
}

}  // namespace

Subsample PrioritySamplingByEuclideanDistance(const PointCloud& points, double squaredDelta,
                                              std::uint64_t seed) {
  return PrioritySamplingByEuclideanDistance(KdTree(points), squaredDelta, seed);
}

Subsample PrioritySamplingByEuclideanDistance(const KdTree& tree, double squaredDelta,
                                              std::uint64_t seed) {
  Progress::Stage stage("subsampling");
  const std::vector<int> positionOf = PositionsOf(tree.pointIndex);
  return PriorityNet(
      tree.Size(), seed,
      [&](int, VertexIndex centre, const PriorityRounds::Visit& visit) {
        tree.ForEachWithin(tree.At(positionOf[centre]), squaredDelta, visit);
      },
      omp_get_max_threads());
}

Subsample PrioritySamplingByGraphDistance(const SimpleGraph& graph, float delta,
                                          std::uint64_t seed) {
  // The empty list means that network vertices already carry input indices.
  return PrioritySamplingByGraphDistance(SearchNetwork(graph), {}, delta, seed);
}

Subsample PrioritySamplingByGraphDistance(const SearchNetwork& network,
                                          const std::vector<VertexIndex>& inputOf, float delta,
                                          std::uint64_t seed) {
  Progress::Stage stage("subsampling");
  const int threads = omp_get_max_threads();
  // A search changes its own heap and distances, so each thread needs one; the network is shared
  // and must outlive them.
  std::vector<DijkstraSearch> searches;
  searches.reserve(static_cast<std::size_t>(threads));
  for (int t = 0; t < threads; ++t) searches.emplace_back(network);
  const double radius = static_cast<double>(delta);
  if (inputOf.empty()) {
    return PriorityNet(
        network.VertexCount(), seed,
        [&](int thread, VertexIndex centre, const PriorityRounds::Visit& visit) {
          searches[thread].ForEachWithin(centre, radius, visit);
        },
        threads);
  }
  const std::vector<int> positionOf = PositionsOf(inputOf);
  return PriorityNet(
      network.VertexCount(), seed,
      [&](int thread, VertexIndex centre, const PriorityRounds::Visit& visit) {
        // The centre goes in as a position, and each vertex found goes back as an input index.
        searches[thread].ForEachWithin(positionOf[centre], radius, [&](int position, double d) {
          visit(inputOf[position], d);
        });
      },
      threads);
}
