// Runs watched from the thread that calls them: the watcher hears of the outermost stages, and
// when it says stop, every thread of the run's parallel loops stops at its next progress
// point; a run on another thread goes on to its end.
#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "Parallel.h"
#include "io/Progress.h"

namespace {

constexpr std::ptrdiff_t kItems = 1 << 16;

// Goes on for `polls` polls, then says stop; keeps the stages it hears of.
class Watcher final : public Progress::Watcher {
 public:
  explicit Watcher(int polls) : polls_(polls) {}
  void StageStarted(const char* name, std::uint64_t total) noexcept override {
    started.push_back(std::string(name) + " " + std::to_string(total));
  }
  void StageEnded() noexcept override { ++ended; }
  bool GoOn() noexcept override { return ++polled < polls_; }

  std::vector<std::string> started;
  int ended = 0;
  int polled = 0;

 private:
  int polls_;
};

// The items of a loop: a few microseconds of work each, a progress point after it. With
// `workersWait`, every thread but the calling one stays in its first item, at progress
// points, until the run stops it, or until a deadline far off lets the workers go, as
// workers that never learn of the stop.
struct Items {
  bool workersWait = false;
  std::atomic<std::int64_t> done{0};
  std::atomic<int> workersLetGo{0};

  void operator()() {
    if (workersWait && workersLetGo.load() == 0 && omp_get_thread_num() != 0) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (std::chrono::steady_clock::now() < deadline) Progress::Checkpoint();
      workersLetGo.fetch_add(1);
      return;
    }
    volatile double sink = 0;
    for (int k = 0; k < 2000; ++k) sink = sink + k * 0.5;
    done.fetch_add(1, std::memory_order_relaxed);
    Progress::Checkpoint();
  }
};

struct Loop {
  const char* name;
  std::function<void(Items&)> run;
};

void PrintTo(const Loop& loop, std::ostream* out) {
  *out << loop.name;
}

// The parallel loops of the core, over kItems items.
std::vector<Loop> Loops() {
  return {
      {"chunks",
       [](Items& items) {
         parallel::ForChunks(kItems, 64, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
           for (std::ptrdiff_t i = begin; i < end; ++i) items();
         });
       }},
      {"one block a thread",
       [](Items& items) {
         const BlockSplit parts = BlockSplit::IntoParts(kItems, omp_get_max_threads(), 1);
         ForEachBlockInParallel(parts, [&](std::size_t part) {
           for (std::size_t i = parts.Begin(part); i != parts.End(part); ++i) items();
         });
       }},
  };
}

class WatchedLoops : public testing::TestWithParam<Loop> {
 protected:
  void SetUp() override { omp_set_num_threads(4); }
};

TEST_P(WatchedLoops, AStoppedRunStopsEveryThreadAndThrows) {
  Watcher watcher(2);
  Items items;
  items.workersWait = true;
  {
    Progress::Watch watch(watcher);
    EXPECT_THROW(GetParam().run(items), Progress::Stopped);
  }
  EXPECT_EQ(watcher.polled, 2);
  EXPECT_EQ(items.workersLetGo.load(), 0);
  EXPECT_LT(items.done.load(), kItems);
  // The thread's next run, unwatched, goes to its end.
  Items after;
  GetParam().run(after);
  EXPECT_EQ(after.done.load(), kItems);
}

TEST_P(WatchedLoops, ARunOnAnotherThreadGoesOnWhileOneIsStopped) {
  Items other;
  std::thread neighbour([&] {
    Watcher goesOn(1 << 30);
    Progress::Watch watch(goesOn);
    GetParam().run(other);
  });
  Watcher watcher(1);
  Items items;
  items.workersWait = true;
  {
    Progress::Watch watch(watcher);
    EXPECT_THROW(GetParam().run(items), Progress::Stopped);
  }
  neighbour.join();
  EXPECT_EQ(other.done.load(), kItems);
}

INSTANTIATE_TEST_SUITE_P(Loops, WatchedLoops, testing::ValuesIn(Loops()),
                         [](const testing::TestParamInfo<Loop>& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

TEST(WatchedStages, OnlyTheOutermostStagesOfTheCallingThreadAreTold) {
  Watcher watcher(1 << 30);
  {
    Progress::Watch watch(watcher);
    {
      Progress::Stage outer("outer", 7);
      Progress::Stage inner("inner");
      std::thread([] { Progress::Stage elsewhere("another thread"); }).join();
    }
    Progress::Stage next("next");
  }
  EXPECT_EQ(watcher.started, (std::vector<std::string>{"outer 7", "next 0"}));
  EXPECT_EQ(watcher.ended, 2);
}

}  // namespace
