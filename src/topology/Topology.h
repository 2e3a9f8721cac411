#ifndef CORVANE_TOPOLOGY_H
#define CORVANE_TOPOLOGY_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "points/PointCloud.h"
#include "run/Run.h"
#include "suggest/Suggestion.h"

// The Betti numbers of a point cloud without parameters: the scales come from the suggestion;
// a run with births at the first delta reaches beyond epsilon, where half as many neighbours
// again lie, and counts the classes born by epsilon and still alive at the reach; a run at a
// second, finer delta counts those alive at epsilon. An answer the runs do not agree on, one
// that changes between epsilon and the reach, or one from too few landmarks, is doubtful.
// Runs refused memory are tried again with a wider delta and a smaller scale in turn; their
// answer is doubtful.
namespace topology {

// What a caller fixes; the rest is read from the data.
struct Choice {
  std::optional<float> epsilon;
  std::optional<float> delta;
  std::optional<int> dim;  // the complex's top dimension, max_dim + 1 when not given
  int maxDim = 2;
};

// The answer of one dimension and what it rests on. Scales are distances.
struct DimensionReading {
  std::int64_t betti = 0;
  bool doubtful = false;
  std::vector<std::int64_t> perDelta;  // the classes counted at each delta, the first answers
  double holdsFrom = 0;                // the latest birth of a counted class
  double nextLifetime = 0;             // the longest life within the reach of a class not counted
  std::vector<std::string> doubts;
};

struct Reading {
  suggest::Suggestion suggestion;
  float epsilon = 0;
  float reach = 0;  // the first run's own epsilon
  // The epsilon and first delta of the first try: the runs refused memory there were tried
  // again with a wider delta, then a smaller epsilon.
  float firstEpsilon = 0;
  float firstDelta = 0;
  std::vector<float> deltas;
  std::vector<std::size_t> landmarks;  // of the run at each delta
  int dim = 0;
  std::vector<DimensionReading> dimensions;  // 0 .. maxDim
};

struct TopologyResult {
  Reading reading;
  RunParameters parameters;        // of the run at the first delta
  std::unique_ptr<RunResult> run;  // that run, births recorded
};

// Ends the run (Fail) for fewer points than the suggestion needs or a maxDim below 0; a
// given value is checked as the command line checks it, under the names of `names`.
TopologyResult ReadTopology(const PointCloud& points, const Choice& choice,
                            const ParameterNames& names, const RunWatch& watch = Unwatched);

// "betti[d] = N" for d from 0 to maxDim, as corvane-betti prints them.
std::string BettiLines(const Reading& reading);
// The parameters chosen, then a line per dimension with its scales and doubts.
std::string EvidenceText(const Reading& reading);
// The lines of EvidenceText before the dimensions' lines, without their line feeds.
std::vector<std::string> EvidenceNotes(const Reading& reading);
// The line of EvidenceText of dimension d, without its line feed.
std::string DimensionEvidence(const Reading& reading, std::size_t d);

}  // namespace topology

#endif
