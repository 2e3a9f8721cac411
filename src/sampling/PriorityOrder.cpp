#include "sampling/PriorityOrder.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>
#include <parallel/algorithm>

#include "io/Failure.h"
#include "io/Progress.h"
#include "points/KdTree.h"
#include "sampling/DijkstraSearch.h"
#include "sampling/SearchNetwork.h"

std::uint64_t SplitMix64(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

std::uint64_t PointPriority(std::uint64_t seed, VertexIndex v) {
  return SplitMix64(SplitMix64(seed) ^ static_cast<std::uint64_t>(v));
}

std::vector<std::uint64_t> PointPriorities(std::uint64_t seed, int vertexCount) {
  std::vector<std::uint64_t> priority(static_cast<std::size_t>(vertexCount));
  const std::uint64_t mixedSeed = SplitMix64(seed);
#pragma omp parallel for schedule(static)
  for (int v = 0; v < vertexCount; ++v) {
    priority[v] = SplitMix64(mixedSeed ^ static_cast<std::uint64_t>(v));
  }
  return priority;
}

namespace {

constexpr std::size_t kItemsPerTask = 64;

// Runs body(thread, item) for items 0..count-1 on every thread, in tasks of kItemsPerTask
// items; one task's worth wakes no other thread. The first failure of any thread is rethrown
// once all have stopped, since none may leave the parallel region.
template <typename Body>
void ParallelForEach(int threads, std::size_t count, Body&& body) {
  std::exception_ptr failure;
  std::atomic<bool> failed{false};
#pragma omp parallel num_threads(threads) if (count > kItemsPerTask)
  {
    const int thread = omp_get_thread_num();
#pragma omp for schedule(dynamic, kItemsPerTask)
    for (std::size_t item = 0; item < count; ++item) {
      if (failed.load(std::memory_order_relaxed)) continue;
      try {
        body(thread, item);
      } catch (...) {
#pragma omp critical(corvane_priority_failure)
        if (!failure) failure = std::current_exception();
        failed.store(true, std::memory_order_relaxed);
      }
    }
  }
  if (failure) std::rethrow_exception(failure);
}

// Flags of a vertex during the rounds, set by the searches of other vertices.
constexpr std::uint8_t kBlocked = 1;  // an undecided candidate before it has it in its ball
constexpr std::uint8_t kCovered = 2;  // a landmark before it has it in its ball
constexpr std::uint8_t kLandmark = 4;
constexpr std::uint8_t kCandidate = 8;

// The greedy delta-net in priority order, in rounds over prefixes of the order. A prefix
// takes the next undecided vertices in order as candidates; every vertex before its last
// candidate is then decided or a candidate. Each round, every undecided candidate blocks the
// undecided candidates after it in its ball; a candidate left unblocked has every vertex that
// could cover it decided and none of them a landmark, so it is one; the new landmarks cover
// the vertices after them in their balls. The first undecided candidate is never blocked, so
// every round decides at least one. Prefixes keep the searches to about the vertices a
// landmark or its neighbours could be: a round over all vertices would search every ball.
// The flags are only ever set within a round, so the result does not depend on which
// thread sets them first.
class PriorityNet {
 public:
  PriorityNet(int vertexCount, std::uint64_t seed)
      : priority_(PointPriorities(seed, vertexCount)),
        flags_(static_cast<std::size_t>(vertexCount)) {
    for (auto& flag : flags_) flag.store(0, std::memory_order_relaxed);
  }

  // `forEachWithin(thread, centre, visit)` calls visit(vertex, distance) for the ball of
  // `centre`; it must allow `threads` concurrent searches with distinct thread numbers.
  template <typename ForEachWithin>
  Subsample Run(int threads, ForEachWithin&& forEachWithin) {
    const std::vector<VertexIndex> order = InPriorityOrder();
    std::vector<VertexIndex> landmarks;
    std::vector<VertexIndex> candidates;
    for (std::size_t next = 0; next < order.size();) {
      const std::size_t prefix = std::max<std::size_t>(kFirstPrefix, 2 * landmarks.size());
      candidates.clear();
      for (; next < order.size() && candidates.size() < prefix; ++next) {
        if (Flags(order[next]) & kCovered) continue;
        candidates.push_back(order[next]);
        Set(order[next], kCandidate);
      }
      while (!candidates.empty()) Round(threads, candidates, landmarks, forEachWithin);
    }
    std::sort(landmarks.begin(), landmarks.end(),
              [&](VertexIndex a, VertexIndex b) { return ComesFirst(priority_, a, b); });
    return Subsample{landmarks, Colours(threads, landmarks, forEachWithin)};
  }

 private:
  static constexpr std::size_t kFirstPrefix = 1024;

  std::vector<VertexIndex> InPriorityOrder() const {
    std::vector<VertexIndex> order(flags_.size());
    for (std::size_t v = 0; v < order.size(); ++v) order[v] = static_cast<VertexIndex>(v);
    __gnu_parallel::sort(order.begin(), order.end(),
                         [&](VertexIndex a, VertexIndex b) { return ComesFirst(priority_, a, b); });
    return order;
  }

  // Decides some of the undecided `candidates` and removes every decided one.
  template <typename ForEachWithin>
  void Round(int threads, std::vector<VertexIndex>& candidates, std::vector<VertexIndex>& landmarks,
             ForEachWithin& forEachWithin) {
    Spread(threads, candidates, kCandidate, kBlocked, forEachWithin);
    const std::size_t before = landmarks.size();
    for (VertexIndex v : candidates) {
      if (!(Flags(v) & kBlocked)) landmarks.push_back(v);
    }
    for (std::size_t k = before; k < landmarks.size(); ++k) Set(landmarks[k], kLandmark);
    Spread(threads, {landmarks.begin() + before, landmarks.end()}, 0, kCovered, forEachWithin);
    candidates.erase(
        std::remove_if(candidates.begin(), candidates.end(),
                       [&](VertexIndex v) { return Flags(v) & (kLandmark | kCovered); }),
        candidates.end());
    for (VertexIndex v : candidates) flags_[v].store(kCandidate, std::memory_order_relaxed);
  }

 private:
  std::uint8_t Flags(VertexIndex v) const { return flags_[v].load(std::memory_order_relaxed); }
  void Set(VertexIndex v, std::uint8_t flag) {
    flags_[v].fetch_or(flag, std::memory_order_relaxed);
  }

  // Sets `flag` on every undecided vertex with the flags `required` that comes after one of
  // `centres` in its ball.
  template <typename ForEachWithin>
  void Spread(int threads, const std::vector<VertexIndex>& centres, std::uint8_t required,
              std::uint8_t flag, ForEachWithin& forEachWithin) {
    ParallelForEach(threads, centres.size(), [&](int thread, std::size_t k) {
      const VertexIndex centre = centres[k];
      forEachWithin(thread, centre, [&](VertexIndex v, double) {
        const std::uint8_t flags = Flags(v);
        if ((flags & required) == required && !(flags & (kLandmark | kCovered)) &&
            ComesFirst(priority_, centre, v)) {
          Set(v, flag);
        }
      });
    });
  }

  // The nearest landmark of each vertex, the first in order among equally near ones: one
  // pass keeps the least distance, a second the least ordinal at that distance. Distances are
  // never negative, so their bit patterns order as they do.
  template <typename ForEachWithin>
  std::vector<LandmarkOrdinal> Colours(int threads, const std::vector<VertexIndex>& landmarks,
                                       ForEachWithin& forEachWithin) {
    const std::size_t n = flags_.size();
    std::vector<std::atomic<std::uint64_t>> nearest(n);
    std::vector<std::atomic<LandmarkOrdinal>> owner(n);
    const double unreached = std::numeric_limits<double>::infinity();
    for (std::size_t v = 0; v < n; ++v) {
      nearest[v].store(Bits(unreached), std::memory_order_relaxed);
      owner[v].store(std::numeric_limits<LandmarkOrdinal>::max(), std::memory_order_relaxed);
    }
    ParallelForEach(threads, landmarks.size(), [&](int thread, std::size_t ordinal) {
      forEachWithin(thread, landmarks[ordinal],
                    [&](VertexIndex v, double distance) { LowerTo(nearest[v], Bits(distance)); });
    });
    ParallelForEach(threads, landmarks.size(), [&](int thread, std::size_t ordinal) {
      forEachWithin(thread, landmarks[ordinal], [&](VertexIndex v, double distance) {
        if (Bits(distance) == nearest[v].load(std::memory_order_relaxed)) {
          LowerTo(owner[v], static_cast<LandmarkOrdinal>(ordinal));
        }
      });
    });
    std::vector<LandmarkOrdinal> colours(n);
    for (std::size_t v = 0; v < n; ++v) {
      colours[v] = owner[v].load(std::memory_order_relaxed);
      // Only a negative or undefined radius leaves a landmark outside its own ball.
      if (colours[v] == std::numeric_limits<LandmarkOrdinal>::max()) Fail("isolated point !!!");
    }
    return colours;
  }

  static std::uint64_t Bits(double distance) {
    std::uint64_t bits;
    std::memcpy(&bits, &distance, sizeof bits);
    return bits;
  }
  template <typename T>
  static void LowerTo(std::atomic<T>& slot, T value) {
    T current = slot.load(std::memory_order_relaxed);
    while (value < current &&
           !slot.compare_exchange_weak(current, value, std::memory_order_relaxed)) {
    }
  }

  std::vector<std::uint64_t> priority_;
  std::vector<std::atomic<std::uint8_t>> flags_;
};

}  // namespace

Subsample PrioritySampling_EuclideanDistance(const PointSet& points, double squaredDelta,
                                             std::uint64_t seed) {
  Progress::Stage stage("subsampling");
  const KdTree tree(points);
  PriorityNet net(static_cast<int>(points.points.size()), seed);
  return net.Run(omp_get_max_threads(), [&](int, VertexIndex centre, auto&& visit) {
    tree.ForEachWithin(points.points[centre].values, squaredDelta, visit);
  });
}

Subsample PrioritySampling_GraphDistance(const SimpleGraph& graph, float delta,
                                         std::uint64_t seed) {
  Progress::Stage stage("subsampling");
  const SearchNetwork network(graph);
  const int threads = omp_get_max_threads();
  std::vector<DijkstraSearch> searches;
  searches.reserve(static_cast<std::size_t>(threads));
  for (int t = 0; t < threads; ++t) searches.emplace_back(network);
  PriorityNet net(network.VertexCount(), seed);
  return net.Run(threads, [&](int thread, VertexIndex centre, auto&& visit) {
    searches[thread].ForEachWithin(centre, static_cast<double>(delta), visit);
  });
}
