#ifndef CORVANE_PRIORITY_ROUNDS_H
#define CORVANE_PRIORITY_ROUNDS_H

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "Vocabulary.h"

struct PriorityParticipants;

// The rounds that find the greedy delta-net of the priority order (PriorityOrder.h) over a
// set of vertices some of which are owned: only owned vertices are decided here, the others
// (a block's halo) are decided elsewhere and their states set by the caller between rounds.
// On one machine every vertex is owned.
//
// A round takes as candidates the undecided vertices of priority at least a threshold. Every
// vertex before a candidate then has a priority at least the threshold too, so it is decided
// or a candidate. The round covers from the landmarks not yet searched, lets every
// candidate block the owned candidates after it in its ball, makes each unblocked owned
// candidate a landmark (every vertex that could cover it is decided, none a landmark), and
// covers from the new landmarks. The first undecided candidate of all is never blocked once
// every state is current, so the rounds end. Lowering the threshold step by step keeps the
// searches to the vertices that could still become landmarks.
class PriorityRounds {
 public:
  enum State : std::uint8_t { kUndecided = 0, kLandmark = 1, kCovered = 2 };
  // In States(): the decision in the low bits, and a flag on the landmarks whose balls this
  // side has searched to cover from them.
  static constexpr std::uint8_t kDecision = 3;
  static constexpr std::uint8_t kSearched = 4;
  using Visit = std::function<void(VertexIndex, double)>;
  // Calls visit(vertex, distance) for every vertex of the ball of `centre`, with distances of
  // one monotone measure; up to `threads` calls run at once, each with its thread number.
  using BallSearch = std::function<void(int thread, VertexIndex centre, const Visit& visit)>;

  PriorityRounds(std::vector<std::uint64_t> priority, std::vector<bool> owned, BallSearch search,
                 int threads);

  std::size_t Size() const { return priority_.size(); }
  // Every vertex's state, and the state to go on from: a side that keeps its own states
  // between rounds sets only the decisions of the others (kSearched stays its own).
  std::vector<std::uint8_t> States() const;
  void SetStates(const std::vector<std::uint8_t>& states);
  // SetStates of this side's own `states` with the decisions of the vertices it does not own
  // taken from `others` (their owners' states).
  void SetStates(const std::vector<std::uint8_t>& states, const std::vector<std::uint8_t>& others);
  // Whether each state is a landmark's.
  static bool IsLandmark(std::uint8_t state) { return (state & kDecision) == kLandmark; }
  // The number of owned landmarks.
  std::size_t LandmarkCount() const;

  // The `most` largest priorities of the owned undecided vertices, descending.
  std::vector<std::uint64_t> UndecidedPriorities(std::size_t most) const;
  // One round over the candidates of priority at least `threshold`; returns how many owned
  // candidates are left undecided.
  std::size_t Round(std::uint64_t threshold);
  // For every vertex, the ordinal of its nearest landmark, the first in order among equally
  // near ones; `ordinal` gives each landmark's (and -1 elsewhere). Owned vertices always have
  // one; a vertex that is not owned has -1 when no landmark known here reaches it.
  std::vector<LandmarkOrdinal> Colours(const std::vector<LandmarkOrdinal>& ordinal) const;

  // This side as the one participant of a schedule, owning every vertex.
  static PriorityParticipants Alone(PriorityRounds& rounds);

 private:
  bool ComesFirst(VertexIndex a, VertexIndex b) const {
    return priority_[a] > priority_[b] || (priority_[a] == priority_[b] && a < b);
  }
  std::uint8_t StateOf(VertexIndex v) const { return state_[v].load(std::memory_order_relaxed); }
  void CoverFromNewLandmarks();

  std::vector<std::uint64_t> priority_;
  std::vector<bool> owned_;
  BallSearch search_;
  int threads_;
  std::vector<std::atomic<std::uint8_t>> state_;
  std::vector<std::atomic<std::uint8_t>> blocked_;
  // Landmarks whose balls were searched for covering.
  std::vector<bool> searched_;
};

// The sides that together decide every vertex once, as the schedule sees them: one
// PriorityRounds owning everything on one machine, or the blocks of a cluster, whose driver
// moves the states between them.
struct PriorityParticipants {
  std::size_t count = 1;
  // The `most` largest priorities of every participant's owned undecided vertices, joined.
  std::function<std::vector<std::uint64_t>(std::size_t most)> undecided;
  // One round of every participant at `threshold`, each given the others' states of the round
  // before; the number of owned candidates left undecided over all of them.
  std::function<std::size_t(std::uint64_t threshold)> round;
  // The number of landmarks over all participants.
  std::function<std::size_t()> landmarkCount;
};

// Runs the rounds of the schedule of thresholds until every vertex is decided. Each step's
// threshold is the priority of the last of the PrefixSize(landmarks so far) largest undecided
// priorities, PrefixSize being max(1024, 2 * landmarks): twice as many undecided vertices as
// there are landmarks so far are enough to find the next landmarks on every core, few enough
// that most searches are of vertices that become landmarks. Any threshold gives the same net;
// this one keeps the rounds near the prefix. The rounds at one threshold go on until no owned
// candidate is left undecided.
void RunPrioritySchedule(const PriorityParticipants& participants);

#endif
