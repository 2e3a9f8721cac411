#ifndef CORVANE_MEMORY_BUDGET_H
#define CORVANE_MEMORY_BUDGET_H

#include <atomic>
#include <cstdint>
#include <string>

#include "io/Failure.h"

// How much memory a run may hold, and the refusal of a stage that would need more: a run
// that outgrows the machine is ended with a message before the kernel ends it without one.
namespace memory {

// A stage refused because its estimate passes the budget: status 1, a message whose first
// line is the usual "Out of memory" line and whose second says how much the stage would
// need, how much there is and what to lower.
class ShortOfMemory : public RunError {
 public:
  explicit ShortOfMemory(const std::string& message) : RunError(message, kStatusFailure) {}
};

// The first line of every out-of-memory message of a run.
extern const char* const kOutOfMemoryLine;

struct Budget {
  std::uint64_t bytes;
  const char* source;  // what set it, for the message
};

// The memory the process may hold in all: the limit of the calling thread's LimitScope, or
// else the least of the control group's limit, the memory in use plus the machine's
// available memory, and the address-space limit. Reads the system's tables: a few
// microseconds.
Budget CurrentBudget();

// The memory the process holds now (its resident set); 0 where unknown.
std::uint64_t ResidentBytes();

// Sets the budget of the runs that the calling thread starts while it lasts (0 changes
// nothing), so that concurrent calls of an interpreter each keep their own. Setting a limit
// may throw std::bad_alloc.
class LimitScope {
 public:
  explicit LimitScope(std::uint64_t bytes);
  ~LimitScope();
  LimitScope(const LimitScope&) = delete;
  LimitScope& operator=(const LimitScope&) = delete;

 private:
  std::uint64_t previous_;
  bool active_;
};

// "8G", "512M", "1.5T", "1000000" (bytes): a whole number of bytes, or a number with a binary
// suffix K, M, G or T (either case); false for anything else, below 1 byte or from 2^64 on.
bool ParseSize(const std::string& text, std::uint64_t& bytes);

// "512.0 MB", "1.50 GB": bytes in the largest binary unit (MB to EB) that leaves at least 1,
// for the messages.
std::string Readable(std::uint64_t bytes);

// The memory of one stage, taken from the budget before the stage holds it. Made on the
// thread that starts the stage; Charge may then be called from any thread.
class Allowance {
 public:
  // `stage` names what would need the memory ("the neighbour graph"), `lower` what to lower
  // ("epsilon").
  Allowance(std::string stage, const char* lower);

  // Takes `bytes` more; ends the run with ShortOfMemory when what the process held at the
  // stage's start plus all that was taken passes the budget. Thread-safe, one atomic add.
  void Charge(std::uint64_t bytes);
  // The same for a stage charged piece by piece, `done` of its `total` pieces taken with
  // this one: a refusal tells the stage's whole need, extrapolated from the pieces taken.
  void ChargePiece(std::uint64_t bytes, std::uint64_t done, std::uint64_t total);

 private:
  [[noreturn]] void Refuse(std::uint64_t needed, bool extrapolated) const;

  std::string stage_;
  const char* lower_;
  Budget budget_;
  std::uint64_t heldAtStart_;
  std::atomic<std::uint64_t> taken_{0};
};

}  // namespace memory

#endif
