#ifndef CORVANE_PROGRESS_H
#define CORVANE_PROGRESS_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <streambuf>

// Progress of the long stages on standard error, shown only when standard error is a
// terminal: the running stage's name, a bar (or a count) and its elapsed time, redrawn in
// place at most ten times a second, then a line with each stage's time and one with the whole
// run's. When standard error is not a terminal nothing is written. Standard output is never
// written to: while progress shows on the same terminal, its lines are only cleared before
// standard output's text is written, so that text is not mixed with a bar.
namespace Progress {

// The running stage's work: the stages bump it from any thread, cheaply, whether or not
// progress is shown. A watched run (see Watcher) counts its own, apart from the others.
struct Counter {
  std::atomic<std::uint64_t> done{0};
  std::atomic<std::uint64_t> total{0};
};
inline Counter currentWork;

namespace detail {
// How many watched runs are going on in the process (see Watcher): while none is, a progress
// point costs one load more than its count.
inline std::atomic<int> watchedRuns{0};
void CheckWatchedRun();
// The work of the calling thread's watched run, or null outside one.
Counter* WatchedWork();

inline Counter& WorkOfThisThread() {
  if (watchedRuns.load(std::memory_order_relaxed) != 0) {
    if (Counter* work = WatchedWork()) return *work;
  }
  return currentWork;
}
}  // namespace detail

// The units of work the running stage of the calling thread's run has done so far.
inline std::uint64_t WorkDone() {
  return detail::WorkOfThisThread().done.load(std::memory_order_relaxed);
}

// A point where a watched run may be stopped (see Watcher); the counts below are such points
// too. Work that goes on for long between counts calls it now and then.
inline void Checkpoint() {
  if (detail::watchedRuns.load(std::memory_order_relaxed) != 0) detail::CheckWatchedRun();
}

// A checkpoint at every `every`-th item of a loop whose items take well under a microsecond.
inline void CheckpointEvery(std::size_t item, std::size_t every = 4096) {
  if (item % every == 0) Checkpoint();
}

// `units` more units of the running stage's work are done; safe from several threads.
inline void Advance(std::uint64_t units) {
  detail::WorkOfThisThread().done.fetch_add(units, std::memory_order_relaxed);
  Checkpoint();
}
// The running stage has done `units` units so far; for a stage's single thread.
inline void Reached(std::uint64_t units) {
  detail::WorkOfThisThread().done.store(units, std::memory_order_relaxed);
  Checkpoint();
}

// True when standard error is a terminal (decided once) and progress is not hidden.
bool Shown();

// Nothing is shown from now on, even on a terminal: for front ends that run the core many
// times in one process, such as the fuzz targets.
void Hide();

class WatchedRun;

// A stage of `total` units of work (0: a count of units, or only the time, is shown). The
// stage shows from its construction to its destruction; a stage started while another runs
// is part of it and shows nothing of its own.
class Stage {
 public:
  explicit Stage(const char* name, std::uint64_t total = 0);
  ~Stage();
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

 private:
  struct Ticker;
  std::unique_ptr<Ticker> ticker_;   // null when the stage shows nothing
  WatchedRun* watchedBy_ = nullptr;  // the run whose watcher hears of the stage
};

// A whole run: its time is shown at the end. While it lasts, standard output on the same
// terminal clears a bar before its text.
class Run {
 public:
  Run();
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

 private:
  bool active_ = false;
  std::chrono::steady_clock::time_point start_;
  std::unique_ptr<std::streambuf> clearing_;  // standard output's buffer while the run lasts
  std::streambuf* output_ = nullptr;          // and the one it replaced
};

// ---- Runs watched from the thread that calls them ----
//
// A front end that runs the core inside a process of its own (an interpreter) watches a run
// from the thread that calls it: it hears of the run's outermost stages and, from the progress
// points that thread passes, about every kPollInterval, is asked whether the run goes on. When
// it says no, every thread of the run throws Stopped from its next progress point. Every
// progress point lies where an exception unwinds the run: in serial code, or in the work of a
// parallel loop, which stops its remaining work and rethrows once its threads have joined.
// Runs on other threads, watched or not, go on as before.

constexpr auto kPollInterval = std::chrono::milliseconds(50);

struct Stopped : std::exception {
  const char* what() const noexcept override { return "The run was stopped"; }
};

class Watcher {
 public:
  // Told on the calling thread, without throwing; `total` as for Stage.
  virtual void StageStarted(const char* name, std::uint64_t total) noexcept = 0;
  virtual void StageEnded() noexcept = 0;
  // Whether the run goes on; may read the running stage's work (WorkDone).
  virtual bool GoOn() noexcept = 0;

 protected:
  ~Watcher() = default;
};

// While it lasts, the runs of the calling thread are watched by `watcher`.
class Watch {
 public:
  explicit Watch(Watcher& watcher);
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

 private:
  std::unique_ptr<WatchedRun> run_;
  WatchedRun* previous_;
};

// The watched run of the calling thread, or null. A parallel loop takes it before its threads
// start and gives it to each of them with WorkFor, so that they stop with the run.
WatchedRun* RunOfThisThread();

class WorkFor {
 public:
  explicit WorkFor(WatchedRun* run);
  ~WorkFor();
  WorkFor(const WorkFor&) = delete;
  WorkFor& operator=(const WorkFor&) = delete;

 private:
  WatchedRun* previous_;
};

}  // namespace Progress

#endif
