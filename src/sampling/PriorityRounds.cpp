/*
 * Decides by rounds of parallel ball searches which vertices are landmarks, then gives each vertex
 * its nearest one. The schedule draws a threshold from the largest undecided priorities, repeats
 * rounds at it until no candidate is left, and recounts the landmarks to size the next prefix. A
 * round reads and writes the shared state and block marks through relaxed atomics, since threads
 * racing on one slot store the same value; landmarks are chosen outside the parallel loops.
 * Colouring works from the caller's ordinals, not from the states.
 */
#include "sampling/PriorityRounds.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <optional>

#include "Parallel.h"
#include "io/Failure.h"

namespace {

// Ball searches one task of the rounds runs: one task's worth wakes no other thread.
constexpr std::size_t kItemsPerTask = 64;

// Distances are never negative, so their bit patterns order as they do.
std::uint64_t Bits(double distance) {
  std::uint64_t bits;
  std::memcpy(&bits, &distance, sizeof bits);
  return bits;
}

// An atomic minimum. A failed exchange reloads `current`, so the loop ends as soon as another
// thread has stored a value as small, and the result does not depend on thread order.
template <typename T>
void LowerTo(std::atomic<T>& slot, T value) {
  T current = slot.load(std::memory_order_relaxed);
  while (value < current &&
         !slot.compare_exchange_weak(current, value, std::memory_order_relaxed)) {
  }
}

// This floor also keeps the prefix above zero before the first landmark, where 2 * 0 would make
// NextThreshold's `place` wrap around.
constexpr std::size_t kFirstPrefix = 1024;

std::size_t PrefixSize(std::size_t landmarkCount) {
  return std::max(kFirstPrefix, 2 * landmarkCount);
}

// How many of its largest undecided priorities each participant gives for a prefix of `want`:
// all of them from one; from many, a share twice their even part, enough to come near the
// prefix, as the priorities are spread evenly over the participants.
std::size_t ShareOf(std::size_t want, std::size_t participants) {
  if (participants <= 1) return want;
  // For a prefix of 1024, 4 participants give up to 513 each; 100 participants would give 21, so
  // the floor of 64 holds.
  return std::max<std::size_t>(64, 2 * want / participants + 1);
}

// The PrefixSize(landmarkCount)-th largest of `undecided`, or their smallest when there are
// fewer; nothing when no vertex is left undecided.
std::optional<std::uint64_t> NextThreshold(std::vector<std::uint64_t> undecided,
                                           std::size_t landmarkCount) {
  if (undecided.empty()) return std::nullopt;
  // A zero-based place in descending order: with 600 landmarks and 3000 undecided it is 1199, with
  // only 500 undecided it is 499, the smallest.
  const std::size_t place = std::min(PrefixSize(landmarkCount), undecided.size()) - 1;
  std::nth_element(undecided.begin(), undecided.begin() + static_cast<std::ptrdiff_t>(place),
                   undecided.end(), std::greater<std::uint64_t>());
  return undecided[place];
}

}  // namespace

void RunPrioritySchedule(const PriorityParticipants& participants) {
  std::size_t landmarkCount = 0;
  for (;;) {
    const std::size_t most = ShareOf(PrefixSize(landmarkCount), participants.count);
    const std::optional<std::uint64_t> threshold =
        NextThreshold(participants.undecided(most), landmarkCount);
    if (!threshold) return;
    // A round may leave blocked candidates behind, so the same threshold runs again until none is
    // reported; the next threshold is then drawn from lower priorities.
    while (participants.round(*threshold) > 0) {
    }
    landmarkCount = participants.landmarkCount();
  }
}

// The callbacks hold a reference, so `rounds` must outlive the result. The count stays 1, which
// makes ShareOf ask for the whole prefix.
PriorityParticipants PriorityRounds::Alone(PriorityRounds& rounds) {
  PriorityParticipants alone;
  alone.undecided = [&rounds](std::size_t most) { return rounds.UndecidedPriorities(most); };
  alone.round = [&rounds](std::uint64_t threshold) { return rounds.Round(threshold); };
  alone.landmarkCount = [&rounds] { return rounds.LandmarkCount(); };
  return alone;
}

std::size_t PriorityRounds::LandmarkCount() const {
  std::size_t count = 0;
  for (std::size_t v = 0; v < Size(); ++v) {
    // Counting owned landmarks only lets the participants' counts be added without counting a halo
    // vertex twice.
    if (owned_[v] && StateOf(static_cast<VertexIndex>(v)) == kLandmark) ++count;
  }
  return count;
}

// The tables are sized from the member `priority_`, already moved into, so it must stay declared
// before them. Atomics cannot be moved, so the tables keep this size.
PriorityRounds::PriorityRounds(std::vector<std::uint64_t> priority, std::vector<bool> owned,
                               BallSearch search, int threads)
    : priority_(std::move(priority)),
      owned_(std::move(owned)),
      search_(std::move(search)),
      threads_(threads),
      state_(priority_.size()),
      blocked_(priority_.size()),
      searched_(priority_.size(), false) {
  for (std::size_t v = 0; v < priority_.size(); ++v) {
    state_[v].store(kUndecided, std::memory_order_relaxed);
    blocked_[v].store(0, std::memory_order_relaxed);
  }
}

std::vector<std::uint8_t> PriorityRounds::States() const {
  std::vector<std::uint8_t> states(Size());
  for (std::size_t v = 0; v < Size(); ++v) {
    states[v] = StateOf(static_cast<VertexIndex>(v)) | (searched_[v] ? kSearched : 0);
  }
  return states;
}

// The searched flags are replaced too: a landmark that arrives without its flag has its ball
// searched in the next round, one that arrives with it is skipped.
void PriorityRounds::SetStates(const std::vector<std::uint8_t>& states) {
  for (std::size_t v = 0; v < Size(); ++v) {
    state_[v].store(states[v] & kDecision, std::memory_order_relaxed);
    searched_[v] = (states[v] & kSearched) != 0;
  }
}

void PriorityRounds::SetStates(const std::vector<std::uint8_t>& states,
                               const std::vector<std::uint8_t>& others) {
  std::vector<std::uint8_t> merged(states);
  for (std::size_t v = 0; v < Size(); ++v) {
    // Another side's searched flag is dropped: own 0 with the owner's 5 gives 1, a landmark whose
    // ball this side still has to search for its own vertices.
    if (!owned_[v]) merged[v] = (states[v] & kSearched) | (others[v] & kDecision);
  }
  SetStates(merged);
}

std::vector<std::uint64_t> PriorityRounds::UndecidedPriorities(std::size_t most) const {
  std::vector<std::uint64_t> undecided;
  for (std::size_t v = 0; v < Size(); ++v) {
    if (owned_[v] && StateOf(static_cast<VertexIndex>(v)) == kUndecided) {
      undecided.push_back(priority_[v]);
    }
  }
  const std::size_t kept = std::min(most, undecided.size());
  std::partial_sort(undecided.begin(), undecided.begin() + kept, undecided.end(),
                    std::greater<std::uint64_t>());
  undecided.resize(kept);
  return undecided;
}

void PriorityRounds::CoverFromNewLandmarks() {
  std::vector<VertexIndex> landmarks;
  for (std::size_t v = 0; v < Size(); ++v) {
    if (!searched_[v] && StateOf(static_cast<VertexIndex>(v)) == kLandmark) {
      // Marked here, before the threads start, because neighbouring elements of a vector<bool>
      // share a word and could not be written concurrently.
      searched_[v] = true;
      landmarks.push_back(static_cast<VertexIndex>(v));
    }
  }
  parallel::ForEachOnThreads(
      threads_, landmarks.size(), kItemsPerTask, [&](int thread, std::size_t k) {
        const VertexIndex landmark = landmarks[k];
        search_(thread, landmark, [&](VertexIndex v, double) {
          // The order test matters because an undecided vertex that comes before the landmark may
          // still become one itself.
          if (owned_[v] && StateOf(v) == kUndecided && ComesFirst(landmark, v)) {
            state_[v].store(kCovered, std::memory_order_relaxed);
          }
        });
      });
}

std::size_t PriorityRounds::Round(std::uint64_t threshold) {
  // Picks up landmarks that SetStates brought in since the last round, so that vertices they cover
  // do not become candidates.
  CoverFromNewLandmarks();
  std::vector<VertexIndex> candidates;
  for (std::size_t v = 0; v < Size(); ++v) {
    // Vertices not owned are candidates too, as they can block owned ones; their own decision is
    // skipped below.
    if (priority_[v] >= threshold && StateOf(static_cast<VertexIndex>(v)) == kUndecided) {
      candidates.push_back(static_cast<VertexIndex>(v));
    }
  }
  parallel::ForEachOnThreads(threads_, candidates.size(), kItemsPerTask,
                             [&](int thread, std::size_t k) {
                               const VertexIndex candidate = candidates[k];
                               // A candidate found in its own ball does not block itself, as it
                               // does not come before itself. No state changes during this loop,
                               // so all candidates are judged against the same states.
                               search_(thread, candidate, [&](VertexIndex v, double) {
                                 if (owned_[v] && priority_[v] >= threshold &&
                                     StateOf(v) == kUndecided && ComesFirst(candidate, v)) {
                                   blocked_[v].store(1, std::memory_order_relaxed);
                                 }
                               });
                             });
  std::size_t left = 0;
  for (VertexIndex v : candidates) {
    if (!owned_[v]) continue;
    // Blocked is not yet covered, as the blocker may itself fall. Take priorities 9, 7 and 5,
    // where 9 and 7 reach each other, and so do 7 and 5. The first round blocks 7 and 5, makes 9 a
    // landmark and returns 2, though the covering below then takes 7. The next round has only 5,
    // makes it a landmark and returns 0. The exchange clears the mark for that round.
    if (blocked_[v].exchange(0, std::memory_order_relaxed)) {
      ++left;
    } else {
      state_[v].store(kLandmark, std::memory_order_relaxed);
    }
  }
  CoverFromNewLandmarks();
  return left;
}

// One pass keeps each vertex's least distance to a landmark, a second the least ordinal at
// that distance.
std::vector<LandmarkOrdinal> PriorityRounds::Colours(
    const std::vector<LandmarkOrdinal>& ordinal) const {
  std::vector<VertexIndex> landmarks;
  for (std::size_t v = 0; v < Size(); ++v) {
    if (ordinal[v] >= 0) landmarks.push_back(static_cast<VertexIndex>(v));
  }
  // Larger than any real ordinal, so the first landmark at the least distance replaces it.
  constexpr LandmarkOrdinal kNone = std::numeric_limits<LandmarkOrdinal>::max();
  std::vector<std::atomic<std::uint64_t>> nearest(Size());
  std::vector<std::atomic<LandmarkOrdinal>> owner(Size());
  for (std::size_t v = 0; v < Size(); ++v) {
    nearest[v].store(Bits(std::numeric_limits<double>::infinity()), std::memory_order_relaxed);
    owner[v].store(kNone, std::memory_order_relaxed);
  }
  parallel::ForEachOnThreads(
      threads_, landmarks.size(), kItemsPerTask, [&](int thread, std::size_t k) {
        search_(thread, landmarks[k],
                [&](VertexIndex v, double distance) { LowerTo(nearest[v], Bits(distance)); });
      });
  // Must follow the complete first pass, and relies on a repeated search giving bit-identical
  // distances. With ordinals 7 and 3 at distance 2.0 and ordinal 1 at 2.5, the first pass keeps
  // 2.0 and this one keeps 3.
  parallel::ForEachOnThreads(threads_, landmarks.size(), kItemsPerTask,
                             [&](int thread, std::size_t k) {
                               search_(thread, landmarks[k], [&](VertexIndex v, double distance) {
                                 if (Bits(distance) == nearest[v].load(std::memory_order_relaxed)) {
                                   LowerTo(owner[v], ordinal[landmarks[k]]);
                                 }
                               });
                             });
  std::vector<LandmarkOrdinal> colours(Size());
  for (std::size_t v = 0; v < Size(); ++v) {
    const LandmarkOrdinal found = owner[v].load(std::memory_order_relaxed);
    // Only a negative or undefined radius leaves a landmark outside its own ball.
    if (found == kNone && owned_[v]) Fail("isolated point !!!");
    colours[v] = found == kNone ? -1 : found;
  }
  return colours;
}
