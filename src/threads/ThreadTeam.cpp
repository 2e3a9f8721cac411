#include "threads/ThreadTeam.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#ifndef _WIN32
#include <pthread.h>
#endif

namespace threads {
namespace {

#ifndef _WIN32

// The stack size that the runtime gives the threads it creates: OMP_STACKSIZE (a number with
// an optional unit B, K, M or G, kilobytes without one) or GOMP_STACKSIZE (kilobytes); 0, the
// system's default, when neither is set or readable.
std::size_t RuntimeStackSize() {
  const char* value = std::getenv("OMP_STACKSIZE");
  bool unitAllowed = true;
  if (value == nullptr) {
    value = std::getenv("GOMP_STACKSIZE");
    unitAllowed = false;
  }
  if (value == nullptr) return 0;
  char* end = nullptr;
  const unsigned long long number = std::strtoull(value, &end, 10);
  if (end == value) return 0;
  while (std::isspace(static_cast<unsigned char>(*end))) ++end;
  unsigned shift = 10;
  if (unitAllowed && *end != '\0') {
    const char unit = static_cast<char>(std::toupper(static_cast<unsigned char>(*end)));
    const std::string units = "BKMG";
    const std::size_t at = units.find(unit);
    if (at == std::string::npos) return 0;
    shift = static_cast<unsigned>(10 * at);
  }
  if (number > (~0ull >> shift)) return 0;
  return static_cast<std::size_t>(number << shift);
}

// Threads that wait until every one of them has been created, so that all exist at once.
class Gate {
 public:
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }
  void Open() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

void* WaitAtGate(void* gate) {
  static_cast<Gate*>(gate)->Wait();
  return nullptr;
}

// How many of `count` threads can exist at once beside the calling one.
int StartableThreads(int count) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return 0;
  const std::size_t stack = RuntimeStackSize();
  if (stack != 0) pthread_attr_setstacksize(&attributes, stack);
  Gate gate;
  std::vector<pthread_t> started;
  try {
    started.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
      pthread_t thread;
      if (pthread_create(&thread, &attributes, WaitAtGate, &gate) != 0) break;
      started.push_back(thread);
    }
  } catch (...) {
    // No room for the list: no thread was started.
  }
  gate.Open();
  for (pthread_t thread : started) pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  return static_cast<int>(started.size());
}

#else

// The runtime's threads on Windows come from the system's thread pool limits, which a run
// does not reach below the core count.
int StartableThreads(int count) {
  return count;
}

#endif

}  // namespace

// The cores that the runs in progress have taken.
static std::atomic<int> coresTaken{0};

int StartableTeam(int wanted) {
  const int team = std::max(1, std::min(wanted, omp_get_num_procs()));
  return 1 + StartableThreads(team - 1);
}

void FitTeam() {
  omp_set_num_threads(StartableTeam(omp_get_max_threads()));
}

CoreShare::CoreShare(int wanted) {
  const int taken = coresTaken.load();
  team_ = StartableTeam(std::min(wanted, std::max(1, omp_get_num_procs() - taken)));
  coresTaken += team_;
}

CoreShare::~CoreShare() {
  coresTaken -= team_;
}

}  // namespace threads
