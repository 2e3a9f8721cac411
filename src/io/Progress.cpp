#include "io/Progress.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#define CORVANE_IS_TERMINAL(fd) (_isatty(fd) != 0)
#else
#include <sys/ioctl.h>
#include <unistd.h>
#define CORVANE_IS_TERMINAL(fd) (isatty(fd) != 0)
#endif

namespace Progress {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr std::size_t kBarWidth = 24;
constexpr std::size_t kNameWidth = 18;

// The terminal line that a bar occupies, shared by the stage's ticker and standard output.
std::mutex terminalMutex;
bool barDrawn = false;
std::atomic<bool> stageRunning{false};
std::atomic<bool> hidden{false};

void WriteToTerminal(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

std::string Seconds(std::chrono::steady_clock::duration elapsed) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", std::chrono::duration<double>(elapsed).count());
  return text;
}

// The columns of the terminal that standard error shows on, read afresh for every line so
// that a bar follows a resized window; 0 when unknown.
int TerminalColumns() {
#ifdef _WIN32
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
#else
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
#endif
}

// A stage's line: its name padded to a column, then `bar` and `tail`, shortened to stay within
// `room` characters: first the bar, then the padding, then the name's end, and last the
// line's end. A line that filled a whole row would wrap at the next character on some
// terminals, and every later redraw would leave the row above it behind.
std::string Fitted(const char* name, const std::string& bar, const std::string& tail,
                   std::size_t room) {
  std::string padded = name;
  if (padded.size() < kNameWidth) padded.resize(kNameWidth, ' ');
  std::string line = padded + " " + bar + tail;
  if (line.size() <= room) return line;
  line = padded + " " + tail;
  if (line.size() <= room) return line;
  std::string shortName = name;
  const std::size_t nameRoom = room > tail.size() + 1 ? room - tail.size() - 1 : 0;
  if (shortName.size() > nameRoom) shortName.resize(nameRoom);
  line = shortName + " " + tail;
  if (line.size() > room) line.resize(room);
  return line;
}

std::size_t RoomOnTerminal() {
  const int columns = TerminalColumns();
  return columns > 1 ? static_cast<std::size_t>(columns - 1) : std::string::npos;
}

// A finished stage's line is never redrawn, so it may wrap: only its padding gives way.
std::string FinishedLine(const char* name, const std::string& elapsed) {
  const std::size_t room = RoomOnTerminal();
  std::string line = name;
  const std::size_t width = room > elapsed.size() + 1 ? room - elapsed.size() - 1 : 0;
  if (line.size() < std::min<std::size_t>(kNameWidth, width)) {
    line.resize(std::min<std::size_t>(kNameWidth, width), ' ');
  }
  return line + " " + elapsed + "\n";
}

std::string Bar(std::uint64_t done, std::uint64_t total, std::size_t width) {
  const auto filled = static_cast<std::size_t>(done * width / total);
  return "[" + std::string(filled, '#') + std::string(width - filled, '-') + "] ";
}

// A bar as wide as the room leaves, at most kBarWidth and none narrower than four marks.
std::string FittedBar(std::uint64_t done, std::uint64_t total, std::size_t spare) {
  if (spare >= kBarWidth + 3) return Bar(done, total, kBarWidth);
  if (spare >= 4 + 3) return Bar(done, total, spare - 3);
  return "";
}

// "name [####----] 42% 1.23 s" for a stage of known total, "name 1234 1.23 s" for a count.
std::string ProgressLine(const char* name, std::uint64_t done, std::uint64_t total,
                         const std::string& elapsed) {
  const std::size_t room = RoomOnTerminal();
  if (total == 0)
    return Fitted(name, "", (done > 0 ? std::to_string(done) + " " : "") + elapsed, room);
  if (done > total) done = total;
  const std::string tail = std::to_string(done * 100 / total) + "% " + elapsed;
  const std::size_t used = kNameWidth + 1 + tail.size();
  return Fitted(name, FittedBar(done, total, room > used ? room - used : 0), tail, room);
}

// Standard output's text passes through unchanged, after the bar has been cleared from the
// terminal line it would otherwise continue; the next redraw starts on a fresh line.
class ClearingBuffer : public std::streambuf {
 public:
  explicit ClearingBuffer(std::streambuf* target) : target_(target) {}

 protected:
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    std::lock_guard<std::mutex> lock(terminalMutex);
    if (barDrawn) {
      WriteToTerminal("\r\033[K");
      barDrawn = false;
    }
    std::streamsize written = target_->sputn(text, count);
    target_->pubsync();
    return written;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    char character = traits_type::to_char_type(c);
    return xsputn(&character, 1) == 1 ? c : traits_type::eof();
  }
  int sync() override { return target_->pubsync(); }

 private:
  std::streambuf* target_;
};

}  // namespace

namespace {

// The bar is redrawn with terminal control sequences; a Windows console obeys them only once
// asked to, and one that cannot shows no progress rather than the raw sequences.
bool ErrorTerminalTakesControlSequences() {
  if (!CORVANE_IS_TERMINAL(2)) return false;
#ifdef _WIN32
  HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  return GetConsoleMode(console, &mode) &&
         SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
#else
  return true;
#endif
}

}  // namespace

bool Shown() {
  static const bool terminal = ErrorTerminalTakesControlSequences();
  return terminal && !hidden.load();
}

void Hide() {
  hidden.store(true);
}

// Redraws the stage's line every tenth of a second on its own thread until the stage ends.
struct Stage::Ticker {
  const char* name;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::mutex mutex;
  std::condition_variable wake;
  bool finished = false;
  std::thread thread;

  // The line is drawn once before the thread starts, so every stage shows at least once,
  // however quickly it ends.
  explicit Ticker(const char* stageName) : name(stageName) {
    Draw();
    thread = std::thread([this] { Redraw(); });
  }

  ~Ticker() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      finished = true;
    }
    wake.notify_one();
    thread.join();
    std::lock_guard<std::mutex> lock(terminalMutex);
    WriteToTerminal("\r\033[K" + FinishedLine(name, Elapsed()));
    barDrawn = false;
  }

  std::string Elapsed() const { return Seconds(std::chrono::steady_clock::now() - start); }

  void Draw() {
    std::string line =
        "\r\033[K" + ProgressLine(name, currentWork.done.load(std::memory_order_relaxed),
                                  currentWork.total.load(std::memory_order_relaxed), Elapsed());
    std::lock_guard<std::mutex> terminal(terminalMutex);
    WriteToTerminal(line);
    barDrawn = true;
  }

  void Redraw() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!wake.wait_for(lock, kRedrawInterval, [this] { return finished; })) {
      try {
        Draw();
      } catch (...) {
        // A line that cannot be composed is skipped; the stage goes on.
      }
    }
  }
};

// ---- Watched runs ----

class WatchedRun {
 public:
  explicit WatchedRun(Watcher& watcher) : watcher_(watcher) {}

  // A stage of the calling thread starts; one started while another runs is part of it.
  void StartStage(const char* name, std::uint64_t total) {
    if (stageDepth_++ > 0) return;
    work_.done.store(0, std::memory_order_relaxed);
    work_.total.store(total, std::memory_order_relaxed);
    watcher_.StageStarted(name, total);
  }
  void EndStage() {
    if (--stageDepth_ == 0) watcher_.StageEnded();
  }

  bool Polls() const { return std::this_thread::get_id() == caller_; }

  Counter& Work() { return work_; }

  void Check() {
    if (stopped_.load(std::memory_order_relaxed)) throw Stopped();
    if (!Polls() || std::chrono::steady_clock::now() < nextPoll_) return;
    const bool goOn = watcher_.GoOn();
    nextPoll_ = std::chrono::steady_clock::now() + kPollInterval;
    if (goOn) return;
    stopped_.store(true, std::memory_order_relaxed);
    throw Stopped();
  }

 private:
  Watcher& watcher_;
  const std::thread::id caller_ = std::this_thread::get_id();
  std::atomic<bool> stopped_{false};
  // Bumped by every thread of the run.
  Counter work_;
  // Only the calling thread reads and writes these.
  std::chrono::steady_clock::time_point nextPoll_ =
      std::chrono::steady_clock::now() + kPollInterval;
  int stageDepth_ = 0;
};

namespace {

thread_local WatchedRun* threadRun = nullptr;

// The run whose stages the calling thread tells its watcher, or null.
WatchedRun* RunCalledHere() {
  return threadRun != nullptr && threadRun->Polls() ? threadRun : nullptr;
}

}  // namespace

void detail::CheckWatchedRun() {
  if (threadRun != nullptr) threadRun->Check();
}

Counter* detail::WatchedWork() {
  return threadRun != nullptr ? &threadRun->Work() : nullptr;
}

Watch::Watch(Watcher& watcher) : run_(std::make_unique<WatchedRun>(watcher)), previous_(threadRun) {
  threadRun = run_.get();
  detail::watchedRuns.fetch_add(1);
}

Watch::~Watch() {
  detail::watchedRuns.fetch_sub(1);
  threadRun = previous_;
}

WatchedRun* RunOfThisThread() {
  return threadRun;
}

WorkFor::WorkFor(WatchedRun* run) : previous_(threadRun) {
  threadRun = run;
}

WorkFor::~WorkFor() {
  threadRun = previous_;
}

Stage::Stage(const char* name, std::uint64_t total) {
  WatchedRun* run = RunCalledHere();
  if (run != nullptr) {
    run->StartStage(name, total);
    watchedBy_ = run;
  }
  if (!Shown() || stageRunning.exchange(true)) return;
  currentWork.done.store(0, std::memory_order_relaxed);
  currentWork.total.store(total, std::memory_order_relaxed);
  try {
    ticker_ = std::make_unique<Ticker>(name);
  } catch (...) {
    // Without a thread for it the stage runs unseen; progress is never worth a failed run.
    stageRunning.store(false);
  }
}

Stage::~Stage() {
  if (watchedBy_ != nullptr) watchedBy_->EndStage();
  if (!ticker_) return;
  ticker_.reset();
  stageRunning.store(false);
}

Run::Run() {
  if (!Shown()) return;
  active_ = true;
  start_ = std::chrono::steady_clock::now();
  if (CORVANE_IS_TERMINAL(1)) {
    clearing_ = std::make_unique<ClearingBuffer>(std::cout.rdbuf());
    output_ = std::cout.rdbuf(clearing_.get());
  }
}

Run::~Run() {
  if (!active_) return;
  std::cout.flush();
  if (clearing_) std::cout.rdbuf(output_);
  std::lock_guard<std::mutex> lock(terminalMutex);
  WriteToTerminal(FinishedLine("total", Seconds(std::chrono::steady_clock::now() - start_)));
}

}  // namespace Progress
