#ifndef CORVANE_PARALLEL_H
#define CORVANE_PARALLEL_H

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>

#include "io/Progress.h"

// Work spread over every core (the thread count follows OMP_NUM_THREADS). Each piece of
// work writes only its own part of the result, so the result never depends on the schedule.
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
// chunks spread over the threads as they become free.
template <typename Body>
void ForChunks(std::ptrdiff_t count, std::ptrdiff_t chunk, Body&& body) {
  FirstFailure failure;
  const std::ptrdiff_t chunks = (count + chunk - 1) / chunk;
#pragma omp parallel for schedule(dynamic, 1)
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

}  // namespace parallel

#endif
