#ifndef CORVANE_PARALLEL_H
#define CORVANE_PARALLEL_H

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "io/Progress.h"

// Work spread over every core (the thread count follows OMP_NUM_THREADS). Each piece of
// work writes only its own part of the result, so the result never depends on the schedule.
// No exception may leave a parallel region: the loops that run work which may throw keep the
// first exception, skip the work not yet begun and rethrow it once the threads have joined.

// Loops over fewer items stay on one thread: waking the threads would cost more than the loop.
constexpr std::ptrdiff_t kParallelLoopMinimum = 4096;

namespace parallel {

// Keeps the first exception thrown by any thread, so that none escapes a parallel region;
// the caller rethrows it once the threads have joined. Work run after a failure is skipped.
// Made on the thread that starts the region: its work is for that thread's run, and each
// piece of work starts at a progress point, where a stopped run stops.
class FirstFailure {
 public:
  template <typename Work>
  void Run(Work&& work) noexcept {
    if (failed_.load(std::memory_order_relaxed)) return;
    try {
      Progress::WorkFor workFor(run_);
      Progress::Checkpoint();
      work();
    } catch (...) {
#pragma omp critical(corvane_first_failure)
      if (!failure_) failure_ = std::current_exception();
      failed_.store(true, std::memory_order_relaxed);
    }
  }
  void Rethrow() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  std::exception_ptr failure_;
  std::atomic<bool> failed_{false};
  Progress::WatchedRun* const run_ = Progress::RunOfThisThread();
};

// Calls body(begin, end) for consecutive chunks of `chunk` indices covering [0, count), the
// chunks spread over the threads as they become free. A single chunk runs on the calling
// thread: waking a team that has gone to sleep can cost more than small work.
template <typename Body>
void ForChunks(std::ptrdiff_t count, std::ptrdiff_t chunk, Body&& body) {
  FirstFailure failure;
  const std::ptrdiff_t chunks = (count + chunk - 1) / chunk;
#pragma omp parallel for schedule(dynamic, 1) if (chunks > 1)
  for (std::ptrdiff_t c = 0; c < chunks; ++c) {
    failure.Run([&] { body(c * chunk, std::min(count, (c + 1) * chunk)); });
  }
  failure.Rethrow();
}

// Calls body(k) for every k in [0, count), each k taken by whichever thread is free: for a
// few large pieces of work, which For would give all to one thread.
template <typename Body>
void ForEachPiece(std::ptrdiff_t count, Body&& body) {
  ForChunks(count, 1, [&](std::ptrdiff_t k, std::ptrdiff_t) { body(k); });
}

// Calls body(i) for every i in [0, count), in chunks of thousands of indices: for many small
// items.
template <typename Body>
void For(std::ptrdiff_t count, Body&& body) {
  ForChunks(count, 4096, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
    for (std::ptrdiff_t i = begin; i < end; ++i) body(i);
  });
}

// Calls body(i) for every i in [0, count), the range cut into one even part per thread, for
// items of about the same small cost; on one thread below kParallelLoopMinimum items. The
// body must not throw.
template <typename Index, typename Body>
void ForEvenParts(Index count, Body&& body) {
#pragma omp parallel for schedule(static) if (count >= kParallelLoopMinimum)
  for (Index i = 0; i < count; ++i) body(i);
}

// Calls body(thread, item) for the items 0..count-1 on `threads` threads, in tasks of
// `itemsPerTask` items, `thread` being the number (below `threads`) of the thread that runs
// it, for per-thread scratch state; one task's worth wakes no other thread.
template <typename Body>
void ForEachOnThreads(int threads, std::size_t count, std::size_t itemsPerTask, Body&& body) {
  FirstFailure failure;
#pragma omp parallel num_threads(threads) if (count > itemsPerTask)
  {
    const int thread = omp_get_thread_num();
#pragma omp for schedule(dynamic, itemsPerTask)
    for (std::size_t item = 0; item < count; ++item) failure.Run([&] { body(thread, item); });
  }
  failure.Rethrow();
}

// Sorts `items` by `less` on every thread: each thread sorts one even part, then neighbouring
// parts merge in rounds, each round's merges side by side. `less` must be a strict total
// order (no two items equivalent), so that the result does not depend on the parts.
// O(n log n) work, O(n) extra memory for the merges.
template <typename T, typename Less>
void Sort(std::vector<T>& items, Less less) {
  const std::size_t count = items.size();
  const std::size_t parts = std::min<std::size_t>(static_cast<std::size_t>(omp_get_max_threads()),
                                                  count / kParallelLoopMinimum);
  if (parts < 2) {
    std::sort(items.begin(), items.end(), less);
    return;
  }
  const auto at = [&](std::size_t part) {
    return items.begin() + static_cast<std::ptrdiff_t>(count * std::min(part, parts) / parts);
  };
  ForEachPiece(static_cast<std::ptrdiff_t>(parts),
               [&](std::ptrdiff_t part) { std::sort(at(part), at(part + 1), less); });
  for (std::size_t width = 1; width < parts; width *= 2) {
    const std::size_t merges = (parts + 2 * width - 1) / (2 * width);
    ForEachPiece(static_cast<std::ptrdiff_t>(merges), [&](std::ptrdiff_t merge) {
      const std::size_t first = static_cast<std::size_t>(merge) * 2 * width;
      std::inplace_merge(at(first), at(first + width), at(first + 2 * width), less);
    });
  }
}

}  // namespace parallel

// Consecutive blocks of the items 0..count-1 for work on every thread. The callers combine
// the blocks' results in block order, or into results that do not depend on the split.
class BlockSplit {
 public:
  // Blocks of `blockSize` items (the last one shorter): the split depends on the count alone.
  BlockSplit(std::size_t count, std::size_t blockSize)
      : count_(count), blockSize_(std::max<std::size_t>(blockSize, 1)) {}
  // At most `parts` blocks of at least `minimumSize` items, as even as the count allows.
  static BlockSplit IntoParts(std::size_t count, std::size_t parts, std::size_t minimumSize) {
    const std::size_t even = (count + parts - 1) / std::max<std::size_t>(parts, 1);
    return BlockSplit(count, std::max(even, minimumSize));
  }

  std::size_t size() const { return (count_ + blockSize_ - 1) / blockSize_; }
  std::size_t Begin(std::size_t block) const { return block * blockSize_; }
  std::size_t End(std::size_t block) const { return std::min(count_, Begin(block) + blockSize_); }

 private:
  std::size_t count_;
  std::size_t blockSize_;
};

// Calls work(block) for every block of `blocks` on every thread, each block taken by
// whichever thread is free.
template <typename Work>
void ForEachBlockInParallel(const BlockSplit& blocks, Work&& work) {
  const std::ptrdiff_t blockCount = static_cast<std::ptrdiff_t>(blocks.size());
  parallel::FirstFailure failure;
#pragma omp parallel for schedule(dynamic) if (blockCount > 1)
  for (std::ptrdiff_t block = 0; block < blockCount; ++block) {
    failure.Run([&] { work(static_cast<std::size_t>(block)); });
  }
  failure.Rethrow();
}

namespace parallel {

// One thread's own state in a parallel loop, on cache lines of its own: the states of two
// threads on one line would pass it between their cores at every write of either.
template <typename T>
struct alignas(64) OwnLines {
  T state;
};

// Replaces each of `values` by the sum of it and all before it, on every thread: each thread
// sums one even part, then adds the sum of the parts before it. O(n) work.
inline void PrefixSums(std::vector<std::uint64_t>& values) {
  const BlockSplit parts = BlockSplit::IntoParts(
      values.size(), static_cast<std::size_t>(omp_get_max_threads()), kParallelLoopMinimum);
  std::vector<std::uint64_t> before(parts.size() + 1, 0);
  ForEachBlockInParallel(parts, [&](std::size_t part) {
    std::uint64_t sum = 0;
    for (std::size_t k = parts.Begin(part); k < parts.End(part); ++k) sum += values[k];
    before[part + 1] = sum;
  });
  for (std::size_t part = 0; part < parts.size(); ++part) before[part + 1] += before[part];
  ForEachBlockInParallel(parts, [&](std::size_t part) {
    std::uint64_t sum = before[part];
    for (std::size_t k = parts.Begin(part); k < parts.End(part); ++k) values[k] = sum += values[k];
  });
}

}  // namespace parallel

#endif
