#ifndef CORVANE_THREAD_TEAM_H
#define CORVANE_THREAD_TEAM_H

// The OpenMP runtime ends the whole process when it cannot create a team's threads (too
// little memory for their stacks, too many processes), so a run sizes its team first.
namespace threads {

// The team size for a run asked to use `wanted` threads: no more than the cores, and no more
// than can start now, tried with the stack size the runtime gives its threads (OMP_STACKSIZE);
// at least 1, the calling thread alone. Costs the creation of that many threads.
int StartableTeam(int wanted);

// Sets the calling thread's team size for its next parallel regions to StartableTeam of its
// current one (OMP_NUM_THREADS, or every core), before a run's first parallel region.
void FitTeam();

// The cores of one of several runs at once in a process (an interpreter's threads): each
// takes for its team what the others leave of the cores, at least one, and gives it back at
// its end, so that concurrent runs together start about as many threads as there are cores.
class CoreShare {
 public:
  explicit CoreShare(int wanted);
  ~CoreShare();
  CoreShare(const CoreShare&) = delete;
  CoreShare& operator=(const CoreShare&) = delete;

  // The team size the run may start, as StartableTeam gives it.
  int Team() const { return team_; }

 private:
  int team_;
};

}  // namespace threads

#endif
