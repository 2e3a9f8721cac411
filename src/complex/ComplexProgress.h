#ifndef CORVANE_COMPLEX_PROGRESS_H
#define CORVANE_COMPLEX_PROGRESS_H

#include <cstdint>
#include <functional>

// How the making of a complex tells a front end its progress and where the front end may stop
// it; either may be left empty. The complex knows nothing of how progress is shown.
struct ComplexProgress {
  // `steps` of the construction's steps are done; called on the constructing thread.
  std::function<void(std::uint64_t steps)> reached;
  // Called now and then from every thread of the construction; may throw to stop it.
  std::function<void()> checkpoint;

  void Reached(std::uint64_t steps) const {
    if (reached) reached(steps);
  }
  void Checkpoint() const {
    if (checkpoint) checkpoint();
  }
};

#endif
