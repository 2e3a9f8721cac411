// corvane._corvane._Watch: Ctrl-C and progress during a call. The package enters a watch
// around every call into the core; while it lasts, the progress points that the calling
// thread passes take the GIL about every 50 ms to run the pending signal handlers and to show
// the running stage to a reporter (corvane/_progress.py). A handler's exception (Ctrl-C's
// KeyboardInterrupt) stops the run at the next progress point of each of its threads and is
// raised from the call once the run has unwound.
#include <pybind11/pybind11.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "io/Progress.h"

namespace py = pybind11;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double>(end - start).count();
}

// The stages of the calling thread's runs go to `reporter` (None: nowhere) as
// reporter.done(name, total, seconds, finished) once each has ended (not finished: cut short
// by a failure), in order, reporter.show(name, done, total, seconds) now and then while one
// runs, and reporter.close(completed) at the end of the call.
class CallWatcher final : public Progress::Watcher {
 public:
  explicit CallWatcher(py::object reporter) : reporter_(std::move(reporter)) {}

  void StageStarted(const char* name, std::uint64_t total) noexcept override {
    running_ = StageTimes{name, total, Clock::now(), {}, false};
  }

  void StageEnded() noexcept override {
    if (!running_) return;
    running_->end = Clock::now();
    running_->finished = std::uncaught_exceptions() == 0;
    try {
      ended_.push_back(*running_);
    } catch (...) {
      // A stage that cannot be kept is not reported; the run goes on.
    }
    running_.reset();
  }

  bool GoOn() noexcept override {
    try {
      py::gil_scoped_acquire gil;
      if (PyErr_CheckSignals() != 0) return Stop();
      try {
        Tell();
      } catch (const py::error_already_set&) {
        failure_ = std::current_exception();
        return false;
      }
      return true;
    } catch (...) {
      return false;
    }
  }

  // With the GIL: the stages not yet told, then the reporter's end.
  void Close(bool completed) {
    running_.reset();
    Tell();
    if (!reporter_.is_none()) reporter_.attr("close")(completed);
  }

  // With the GIL, for the exception that stopped the run: the error that stopped it.
  void RaiseFailure() const {
    if (failure_) std::rethrow_exception(failure_);
    throw std::runtime_error("the run was stopped");
  }

 private:
  struct StageTimes {
    const char* name;
    std::uint64_t total;
    Clock::time_point start;
    Clock::time_point end;
    bool finished;
  };

  bool Stop() {
    failure_ = std::make_exception_ptr(py::error_already_set());
    return false;
  }

  void Tell() {
    std::vector<StageTimes> ended;
    ended.swap(ended_);
    if (reporter_.is_none()) return;
    for (const StageTimes& stage : ended) {
      reporter_.attr("done")(stage.name, stage.total, SecondsSince(stage.start, stage.end),
                             stage.finished);
    }
    if (running_) {
      const std::uint64_t done = Progress::WorkDone();
      reporter_.attr("show")(running_->name, done, running_->total,
                             SecondsSince(running_->start, Clock::now()));
    }
  }

  py::object reporter_;
  std::optional<StageTimes> running_;
  std::vector<StageTimes> ended_;
  std::exception_ptr failure_;
};

// The watch entered on a thread, which the exception translator asks for the stopping error.
thread_local class CallWatch* enteredWatch = nullptr;

class CallWatch {
 public:
  explicit CallWatch(py::object reporter) : watcher_(std::move(reporter)) {}
  ~CallWatch() {
    if (watch_ && std::this_thread::get_id() == thread_) Leave();
  }
  CallWatch(const CallWatch&) = delete;
  CallWatch& operator=(const CallWatch&) = delete;

  void Enter() {
    if (watch_) throw std::runtime_error("the watch is entered already");
    thread_ = std::this_thread::get_id();
    watch_.emplace(watcher_);
    previous_ = enteredWatch;
    enteredWatch = this;
  }

  void Exit(bool completed) {
    if (!watch_ || std::this_thread::get_id() != thread_) {
      throw std::runtime_error("the watch is not entered on this thread");
    }
    Leave();
    watcher_.Close(completed);
  }

  const CallWatcher& watcher() const { return watcher_; }

 private:
  void Leave() {
    enteredWatch = previous_;
    watch_.reset();
  }

  CallWatcher watcher_;
  std::optional<Progress::Watch> watch_;
  std::thread::id thread_;
  CallWatch* previous_ = nullptr;
};

void TranslateStop(std::exception_ptr failure) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const Progress::Stopped&) {
    if (enteredWatch == nullptr) throw std::runtime_error("the run was stopped");
    enteredWatch->watcher().RaiseFailure();
  }
}

}  // namespace

void BindWatch(py::module_ module) {
  py::register_exception_translator(TranslateStop);
  py::class_<CallWatch>(module, "_Watch",
                        "Ctrl-C and progress during calls; see corvane._progress.")
      .def(py::init<py::object>(), py::arg("reporter"))
      .def("__enter__",
           [](CallWatch& watch) {
             watch.Enter();
             return py::none();
           })
      .def("__exit__",
           [](CallWatch& watch, const py::object& type, const py::object&, const py::object&) {
             watch.Exit(type.is_none());
             return false;
           });
}
