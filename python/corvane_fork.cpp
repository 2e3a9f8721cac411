// corvane._corvane and fork(): the OpenMP runtime's threads do not survive a fork, and a child
// that starts a parallel region on a team its parent had started waits for them for ever. So
// the forking thread's team is ended just before every fork (multiprocessing's fork and
// forkserver starts, os.fork): the child starts a team of its own, as does the parent at its
// next parallel region, for about a millisecond.
#include <omp.h>

#ifndef _WIN32
#include <pthread.h>
#endif

namespace {

#ifndef _WIN32
void EndThreadTeam() {
  omp_pause_resource_all(omp_pause_hard);
}
#endif

}  // namespace

void EndThreadTeamsBeforeForks() {
#ifndef _WIN32
  // Once per process: a forked child keeps its parent's handlers. Without the handler (no
  // memory for it) a fork after a threaded call hangs as it would without this module.
  static const int registered = pthread_atfork(EndThreadTeam, nullptr, nullptr);
  static_cast<void>(registered);
#endif
}
