#ifndef CORVANE_PROGRESS_H
#define CORVANE_PROGRESS_H

#include <atomic>
#include <chrono>
#include <cstdint>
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
// progress is shown.
struct Counter {
  std::atomic<std::uint64_t> done{0};
  std::atomic<std::uint64_t> total{0};
};
inline Counter currentWork;

// `units` more units of the running stage's work are done; safe from several threads.
inline void Advance(std::uint64_t units) {
  currentWork.done.fetch_add(units, std::memory_order_relaxed);
}
// The running stage has done `units` units so far; for a stage's single thread.
inline void Reached(std::uint64_t units) {
  currentWork.done.store(units, std::memory_order_relaxed);
}

// True when standard error is a terminal (decided once) and progress is not hidden.
bool Shown();

// Nothing is shown from now on, even on a terminal: for front ends that run the core many
// times in one process, such as the fuzz targets.
void Hide();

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
  std::unique_ptr<Ticker> ticker_;  // null when the stage shows nothing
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

}  // namespace Progress

#endif
