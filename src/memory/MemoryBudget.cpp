/*
 * Works out how many bytes the process may hold and throws ShortOfMemory when a stage's charges
 * pass that. CurrentBudget returns the calling thread's scoped limit if it has one, otherwise the
 * least limit the system reports, with the name of its source for the message. An Allowance reads
 * that budget and the resident size once, at construction; later charges only add to a shared
 * atomic total, so they are counted rather than measured. Both kinds of charge end in Refuse when
 * the total is too large.
 */
#include "memory/MemoryBudget.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

#ifdef _WIN32
#include <windows.h>
// windows.h first: psapi.h needs its types.
#include <psapi.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace memory {

const char* const kOutOfMemoryLine = "Out of memory: the run needs more memory than is available";

namespace {

// Stands for no limit and also for a failed query, so taking a minimum with it changes nothing.
constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

// The limits of the threads inside a LimitScope. Not thread-local storage: in a module that
// an interpreter loads, the C library allocates that on a thread's first use and aborts the
// process when it cannot.
std::mutex limitsMutex;
// Guarded by limitsMutex. A thread without an entry has no limit, so a thread started inside
// another's LimitScope does not inherit one.
std::map<std::thread::id, std::uint64_t> scopedLimits;

std::uint64_t ScopedLimit() {
  std::lock_guard<std::mutex> lock(limitsMutex);
  const auto found = scopedLimits.find(std::this_thread::get_id());
  return found == scopedLimits.end() ? 0 : found->second;
}

// 0 removes the thread's limit.
void SetScopedLimit(std::uint64_t bytes) {
  std::lock_guard<std::mutex> lock(limitsMutex);
  if (bytes == 0) {
    scopedLimits.erase(std::this_thread::get_id());
  } else {
    scopedLimits[std::this_thread::get_id()] = bytes;
  }
}

// On a tie the earlier source keeps its name.
void TakeSmaller(Budget& budget, std::uint64_t bytes, const char* source) {
  if (bytes < budget.bytes) budget = Budget{bytes, source};
}

#ifdef _WIN32

std::uint64_t AvailablePhysicalMemory() {
  MEMORYSTATUSEX status;
  // The call requires the structure's size to be set beforehand.
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullAvailPhys : kUnlimited;
}

#else

// The first number of a file such as memory.max; kUnlimited for "max" or a missing file.
std::uint64_t NumberInFile(const std::string& path) {
  std::ifstream file(path);
  std::uint64_t value = 0;
  if (!(file >> value)) return kUnlimited;
  return value;
}

// MemAvailable: what the kernel could give without swapping.
std::uint64_t AvailablePhysicalMemory() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::uint64_t kilobytes = 0;
  while (meminfo >> key >> kilobytes) {
    if (key == "MemAvailable:") return kilobytes * 1024;
    // Drops the unit after the number, so the next extraction starts at a key.
    meminfo.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return kUnlimited;
}

// The least memory limit of the process's control group and of the groups above it, in
// the unified hierarchy (memory.max) or the memory controller's (memory.limit_in_bytes,
// a huge number when unset); kUnlimited without either.
std::uint64_t ControlGroupLimit() {
  std::ifstream groups("/proc/self/cgroup");
  std::uint64_t limit = kUnlimited;
  for (std::string line; std::getline(groups, line);) {
    const std::size_t first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    std::string path = line.substr(second + 1);
    const bool unified = controllers.empty();
    if (!unified && controllers.find("memory") == std::string::npos) continue;
    const std::string root = unified ? "/sys/fs/cgroup" : "/sys/fs/cgroup/memory";
    const char* file = unified ? "/memory.max" : "/memory.limit_in_bytes";
    // Each pass drops the last path component, since a parent's limit binds its children too. For
    // the line "0::/a/b" it reads memory.max under /a/b, then /a, then the root itself, where the
    // path is empty and the loop stops.
    for (;;) {
      limit = std::min(limit, NumberInFile(root + path + file));
      if (path.empty() || path == "/") break;
      path.erase(path.find_last_of('/'));
    }
  }
  return limit;
}

std::uint64_t AddressSpaceLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kUnlimited;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

#endif

}  // namespace

std::uint64_t ResidentBytes() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.WorkingSetSize;
#else
  std::ifstream statm("/proc/self/statm");
  std::uint64_t size = 0, resident = 0;
  if (!(statm >> size >> resident)) return 0;
  // The file counts in pages, not bytes.
  return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
#endif
}

Budget CurrentBudget() {
  const std::uint64_t limit = ScopedLimit();
  // A scoped limit replaces the system's limits altogether, even when it is the larger.
  if (limit != 0) return Budget{limit, "the memory limit"};
  Budget budget{kUnlimited, "unlimited"};
  const std::uint64_t available = AvailablePhysicalMemory();
  if (available != kUnlimited) {
    // The budget covers everything the process holds, but available memory excludes what it
    // already occupies, so that is added back.
    TakeSmaller(budget, available + ResidentBytes(), "the memory in use and available");
  }
#ifndef _WIN32
  TakeSmaller(budget, ControlGroupLimit(), "the control group's limit");
  TakeSmaller(budget, AddressSpaceLimit(), "the address-space limit");
#endif
  return budget;
}

// The previous limit must be read before it is overwritten; restoring it lets scopes nest. Zero
// bytes makes a scope that changes nothing.
LimitScope::LimitScope(std::uint64_t bytes) : previous_(bytes == 0 ? 0 : ScopedLimit()) {
  if (bytes != 0) SetScopedLimit(bytes);
  active_ = bytes != 0;
}

LimitScope::~LimitScope() {
  // Must run on the constructing thread, as limits are keyed by thread. Without the check, a scope
  // of zero bytes would erase an outer scope's limit.
  if (active_) SetScopedLimit(previous_);
}

bool ParseSize(const std::string& text, std::uint64_t& bytes) {
  std::size_t digits = 0;
  while (digits < text.size() &&
         (std::isdigit(static_cast<unsigned char>(text[digits])) || text[digits] == '.')) {
    ++digits;
  }
  const std::string number = text.substr(0, digits), suffix = text.substr(digits);
  if (number.empty() || number.front() == '.' || std::count(number.begin(), number.end(), '.') > 1)
    return false;
  static const std::string kSuffixes = "KMGT";
  double scale = 1;
  // A fraction needs a suffix: "1.5G" passes, "1.5" does not.
  if (suffix.size() > 1 || (suffix.empty() && number.find('.') != std::string::npos)) return false;
  if (suffix.size() == 1) {
    const std::size_t power = kSuffixes.find(static_cast<char>(std::toupper(suffix[0])));
    if (power == std::string::npos) return false;
    // K is at index 0 and gives 2^10, G at index 2 gives 2^30; "1.5G" becomes 1610612736.
    scale = std::ldexp(1.0, 10 * static_cast<int>(power + 1));
  }
  const double value = std::strtod(number.c_str(), nullptr) * scale;
  // The upper bound is 2^64, which keeps the conversion below in range. `bytes` is written only on
  // success.
  if (!(value >= 1) || value >= 18446744073709551616.0) return false;
  bytes = static_cast<std::uint64_t>(value);
  return true;
}

std::string Readable(std::uint64_t bytes) {
  static const char* const kUnits[] = {"MB", "GB", "TB", "PB", "EB"};
  double value = std::ldexp(static_cast<double>(bytes), -20);
  std::size_t unit = 0;
  // Starting from units of 2^20 bytes, 1610612736 is 1536, then 1.5 after one division: "1.50 GB".
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  char text[48];
  std::snprintf(text, sizeof text, unit == 0 ? "%.1f %s" : "%.2f %s", value, kUnits[unit]);
  return text;
}

Allowance::Allowance(std::string stage, const char* lower)
    : stage_(std::move(stage)),
      lower_(lower),
      budget_(CurrentBudget()),
      heldAtStart_(ResidentBytes()) {}

void Allowance::Charge(std::uint64_t bytes) {
  // The atomic addition gives every caller a total including its own charge, so concurrent threads
  // cannot both overlook a crossing. A refused charge stays counted.
  const std::uint64_t taken = taken_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  const std::uint64_t needed = heldAtStart_ + taken;
  // A sum smaller than one of its terms has wrapped around, and is reported as unlimited.
  if (needed < taken || needed > budget_.bytes) Refuse(needed < taken ? kUnlimited : needed, false);
}

void Allowance::ChargePiece(std::uint64_t bytes, std::uint64_t done, std::uint64_t total) {
  const std::uint64_t taken = taken_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  if (heldAtStart_ + taken <= budget_.bytes) return;
  // Only what is taken so far decides the refusal; the projection serves the message. With 2 GB
  // taken after 1 of 4 pieces, it names 8 GB plus what was held at the start. Zero pieces done
  // count as one, avoiding a division by zero.
  const double whole = static_cast<double>(taken) * static_cast<double>(total) /
                       static_cast<double>(std::max<std::uint64_t>(done, 1));
  const double needed = static_cast<double>(heldAtStart_) + whole;
  // The threshold lies just under 2^64, so the cast cannot overflow. With all pieces done the
  // figure is no longer a projection and loses its "about".
  Refuse(needed >= 1.8e19 ? kUnlimited : static_cast<std::uint64_t>(needed), done < total);
}

void Allowance::Refuse(std::uint64_t needed, bool extrapolated) const {
  std::ostringstream message;
  message << kOutOfMemoryLine << "\n"
          << "The run would hold " << (extrapolated ? "about " : "")
          << (needed == kUnlimited ? "over 16 EB" : Readable(needed)) << " for " << stage_
          << ", more than the " << Readable(budget_.bytes) << " of " << budget_.source << ": lower "
          << lower_;
  throw ShortOfMemory(message.str());
}

}  // namespace memory
