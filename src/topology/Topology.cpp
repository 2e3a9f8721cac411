#include "topology/Topology.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "homology/Persistence.h"
#include "homology/PersistenceFile.h"
#include "io/Failure.h"
#include "memory/MemoryBudget.h"
#include "random/GlibcRandom.h"

namespace topology {

namespace {

constexpr std::size_t kSample = 1000;
constexpr std::uint32_t kSampleSeed = 1;
// The first run looks beyond epsilon, to see which classes alive there die soon after: as far
// as holds this many times the neighbours, a reach that costs alike in every dimension.
constexpr double kReachNeighbours = 1.5;
// The second delta, a little finer than the first: other landmarks, other accidents.
constexpr float kSecondDelta = 5.0f / 6.0f;
// Below this many landmarks a complex is too coarse to show a shape's classes (a torus needs
// seven vertices at least): the points are too few for the neighbours epsilon must hold.
constexpr std::size_t kLeastLandmarks = 12;
// Runs refused for memory are tried again, in turn, with a wider delta, by steps of 2^(1/8)
// up to the suggestion's widest (fewer landmarks, so fewer cliques across their colours, at
// the same density), and at a smaller scale, by steps of 2^(-1/8) down to half: the refusal
// comes from an upper bound, before any clique is built, so a refused try costs only its
// graph. Each alone costs its own kind of feature: wider cells merge thin parts, and a void
// the sample closes near epsilon is born after a smaller one.
constexpr double kWiderDelta = 1.0905077326652577;   // 2^(1/8)
constexpr double kSmallerScale = 0.917004043204671;  // 2^(-1/8)
constexpr int kMostScaleSteps = 8;

// Scales of a run in its births' terms: squared distances.
float BirthOf(float scale) {
  return Homology::BirthOfScale(Homology::ScaleKind::kDistance, scale);
}
double ScaleOf(float birth) {
  return Homology::ScaleOfBirth(Homology::ScaleKind::kDistance, birth);
}

// The classes of one dimension of one run, by how they stand at epsilon and at the reach.
struct ClassCount {
  std::int64_t counted = 0;  // born by epsilon, alive at the reach
  std::int64_t late = 0;     // born after epsilon, alive at the reach
  std::int64_t died = 0;     // alive at epsilon, dead by the reach
  float latestBirth = 0;     // of the counted classes
  double longestOther = 0;   // the longest life, cut at the reach, of a class not counted
};

ClassCount CountClasses(const std::vector<Homology::PersistencePair>& pairs, float epsilon,
                        float reach) {
  ClassCount count;
  for (const Homology::PersistencePair& pair : pairs) {
    const bool bornByEpsilon = pair.birth <= epsilon;
    const bool aliveAtReach = pair.death > reach;
    if (bornByEpsilon && aliveAtReach) {
      ++count.counted;
      count.latestBirth = std::max(count.latestBirth, pair.birth);
      continue;
    }
    if (aliveAtReach) ++count.late;
    if (bornByEpsilon && pair.death > epsilon && !aliveAtReach) ++count.died;
    const double life = ScaleOf(std::min(pair.death, reach)) - ScaleOf(pair.birth);
    count.longestOther = std::max(count.longestOther, life);
  }
  return count;
}

std::vector<ClassCount> ReadRun(const RunResult& run, float epsilon, float reach, int maxDim) {
  const Homology::PersistenceDiagram diagram =
      Homology::PersistencePairs(Homology::FiltrationOf(run.Complex()));
  std::vector<ClassCount> counts;
  for (int d = 0; d <= maxDim; ++d) {
    counts.push_back(d < static_cast<int>(diagram.size())
                         ? CountClasses(diagram[d], BirthOf(epsilon), BirthOf(reach))
                         : ClassCount());
  }
  return counts;
}

std::unique_ptr<RunResult> RunAt(const PointCloud& points, const RunParameters& parameters,
                                 const RunWatch& watch) {
  GlibcRandom random;
  return std::make_unique<RunResult>(RunPointCloud(points, parameters, random, watch));
}

// The doubts of one dimension: the deltas disagree, or a run's classes change between epsilon
// and the reach.
std::vector<std::string> DoubtsOf(const std::vector<ClassCount>& perDelta) {
  std::vector<std::string> doubts;
  for (const ClassCount& count : perDelta) {
    if (count.counted != perDelta.front().counted) {
      doubts.push_back("the deltas disagree");
      break;
    }
  }
  std::int64_t died = 0;
  std::int64_t late = 0;
  for (const ClassCount& count : perDelta) {
    died = std::max(died, count.died);
    late = std::max(late, count.late);
  }
  if (died > 0) {
    doubts.push_back(std::to_string(died) + " class(es) alive at epsilon die before the reach");
  }
  if (late > 0) {
    doubts.push_back(std::to_string(late) + " class(es) born after epsilon live to the reach");
  }
  return doubts;
}

DimensionReading ReadDimension(const std::vector<std::vector<ClassCount>>& runs, int d) {
  std::vector<ClassCount> perDelta;
  for (const std::vector<ClassCount>& run : runs) perDelta.push_back(run[d]);
  DimensionReading reading;
  reading.betti = perDelta.front().counted;
  for (const ClassCount& count : perDelta) reading.perDelta.push_back(count.counted);
  reading.holdsFrom = ScaleOf(perDelta.front().latestBirth);
  for (const ClassCount& count : perDelta) {
    reading.nextLifetime = std::max(reading.nextLifetime, count.longestOther);
  }
  reading.doubts = DoubtsOf(perDelta);
  reading.doubtful = !reading.doubts.empty();
  return reading;
}

void DoubtEveryDimension(Reading& reading, const std::string& doubt) {
  for (DimensionReading& dimension : reading.dimensions) {
    dimension.doubts.push_back(doubt);
    dimension.doubtful = true;
  }
}

std::string TooFewLandmarks(const Reading& reading) {
  return "only " + std::to_string(reading.landmarks.front()) +
         " landmarks: too few points for the scale";
}

// One run with births per delta, all at the reading's scales; the first run and its
// parameters go to `result`.
std::vector<std::vector<ClassCount>> RunAtEveryDelta(const PointCloud& points, int maxDim,
                                                     const ParameterNames& names,
                                                     const RunWatch& watch, Reading& reading,
                                                     TopologyResult& result) {
  std::vector<std::vector<ClassCount>> runs;
  reading.landmarks.clear();
  for (std::size_t k = 0; k < reading.deltas.size(); ++k) {
    // The other deltas stop at epsilon: their landmarks are the check, not the reach.
    const float reach = k == 0 ? reading.reach : reading.epsilon;
    RunParameters parameters =
        RunParameters::Checked(reach, reading.deltas[k], reading.dim, false, names);
    parameters.recordBirths = true;
    std::unique_ptr<RunResult> run = RunAt(points, parameters, watch);
    runs.push_back(ReadRun(*run, reading.epsilon, reach, maxDim));
    reading.landmarks.push_back(run->Landmarks().size());
    if (k == 0) {
      result.parameters = parameters;
      result.run = std::move(run);
    }
  }
  return runs;
}

}  // namespace

TopologyResult ReadTopology(const PointCloud& points, const Choice& choice,
                            const ParameterNames& names, const RunWatch& watch) {
  if (choice.maxDim < 0) Fail("max_dim must be 0 or more", kStatusCommandLine);
  Reading reading;
  reading.suggestion = suggest::Suggest(points, kSample, kSampleSeed);
  reading.epsilon = choice.epsilon.value_or(static_cast<float>(reading.suggestion.epsilon));
  reading.reach = static_cast<float>(
      reading.epsilon *
      std::pow(kReachNeighbours, 1.0 / std::max(1, reading.suggestion.roundedDimension)));
  const float delta = choice.delta.value_or(static_cast<float>(reading.suggestion.delta));
  reading.deltas = {delta, delta * kSecondDelta};
  reading.dim = choice.dim.value_or(choice.maxDim + 1);

  TopologyResult result;
  std::vector<std::vector<ClassCount>> runs;
  reading.firstEpsilon = reading.epsilon;
  reading.firstDelta = reading.deltas.front();
  // A given value is kept: a refusal with both given ends the run, as corvane's would.
  const double widestDelta = choice.delta ? delta : reading.suggestion.deltaHigh;
  int scaleSteps = choice.epsilon ? 0 : kMostScaleSteps;
  for (bool widen = true;; widen = !widen) {
    try {
      runs = RunAtEveryDelta(points, choice.maxDim, names, watch, reading, result);
      break;
    } catch (const memory::ShortOfMemory&) {
      const bool canWiden = reading.deltas.front() * kWiderDelta <= widestDelta;
      if (!canWiden && scaleSteps == 0) throw;
      if (canWiden && (widen || scaleSteps == 0)) {
        for (float& each : reading.deltas) each = static_cast<float>(each * kWiderDelta);
        continue;
      }
      --scaleSteps;
      reading.epsilon = static_cast<float>(reading.epsilon * kSmallerScale);
      reading.reach = static_cast<float>(reading.reach * kSmallerScale);
    }
  }
  for (int d = 0; d <= choice.maxDim; ++d) reading.dimensions.push_back(ReadDimension(runs, d));
  if (reading.landmarks.front() < kLeastLandmarks) {
    DoubtEveryDimension(reading, TooFewLandmarks(reading));
  }
  // Away from the scales the density asks for, an answer can be stably wrong: both deltas
  // agree on a genus-2 surface's b1 = 2 at a lowered epsilon.
  if (reading.epsilon < reading.firstEpsilon || reading.deltas.front() > reading.firstDelta) {
    DoubtEveryDimension(reading, "the scales were changed to fit in memory");
  }
  result.reading = std::move(reading);
  return result;
}

namespace {

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

}  // namespace

std::string DimensionEvidence(const Reading& reading, std::size_t d) {
  const DimensionReading& dimension = reading.dimensions[d];
  std::string line = "dimension " + std::to_string(d) + ": ";
  line += dimension.doubtful ? "doubtful" : "holds";
  if (dimension.betti > 0) {
    line += "; " + std::to_string(dimension.betti) + " class(es) alive from scale " +
            Number(dimension.holdsFrom) + " to " + Number(reading.reach);
  }
  line += "; the longest other class lives " +
          Number(100.0 * dimension.nextLifetime / reading.reach) + "% of the range";
  line += "; counted at each delta:";
  for (std::int64_t count : dimension.perDelta) line += " " + std::to_string(count);
  for (const std::string& doubt : dimension.doubts) line += "; " + doubt;
  return line;
}

std::string BettiLines(const Reading& reading) {
  std::string text;
  for (std::size_t d = 0; d < reading.dimensions.size(); ++d) {
    text +=
        "betti[" + std::to_string(d) + "] = " + std::to_string(reading.dimensions[d].betti) + "\n";
  }
  return text;
}

std::vector<std::string> EvidenceNotes(const Reading& reading) {
  std::string parameters = "parameters: --epsilon " + Number(reading.epsilon) +
                           " (the first run reaches " + Number(reading.reach) + ") --delta";
  for (float delta : reading.deltas) parameters += " " + Number(delta);
  parameters += " --dim " + std::to_string(reading.dim) + "; intrinsic dimension about " +
                Number(reading.suggestion.intrinsicDimension) + "; landmarks";
  for (std::size_t count : reading.landmarks) parameters += " " + std::to_string(count);
  std::vector<std::string> notes{parameters};
  if (reading.deltas.front() > reading.firstDelta) {
    notes.push_back("delta widened from " + Number(reading.firstDelta) +
                    " for the runs to fit in memory");
  }
  if (reading.epsilon < reading.firstEpsilon) {
    notes.push_back("epsilon lowered from " + Number(reading.firstEpsilon) +
                    " for the runs to fit in memory");
  }
  notes.push_back(
      "a class counts when it is born by epsilon and alive at the reach at the first delta, "
      "and alive at epsilon at the second");
  return notes;
}

std::string EvidenceText(const Reading& reading) {
  std::string text;
  for (const std::string& note : EvidenceNotes(reading)) text += note + "\n";
  for (std::size_t d = 0; d < reading.dimensions.size(); ++d) {
    text += DimensionEvidence(reading, d) + "\n";
  }
  return text;
}

}  // namespace topology
