#ifndef CORVANE_RUN_H
#define CORVANE_RUN_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vocabulary.h"
#include "complex/ColourSets.h"
#include "complex/InducedComplex.h"
#include "complexfile/ComplexFileWriter.h"
#include "graph/SimpleGraph.h"
#include "homology/PersistenceFile.h"
#include "io/StagedFiles.h"
#include "pipeline/Pipeline.h"
#include "points/KdTree.h"
#include "points/PointCloud.h"
#include "random/GlibcRandom.h"
#include "run/RunParameters.h"

// A whole run, for every front end: one function per road from its input to a RunResult,
// and the result's texts, Betti numbers and files. The front ends only read their inputs,
// check their values through RunParameters and call these.

// The two files of a run, <prefix>_stat.txt and <prefix>_complex.txt, and with
// `withPersistence` <prefix>_persistence.txt, staged together, so that a failed run leaves the
// files of the previous run as they were.
class RunOutputs {
 public:
  explicit RunOutputs(const std::string& prefix, bool withPersistence = false);

  const std::string& StatisticsName() const { return statistics_; }
  const std::string& ComplexName() const { return complex_; }
  // Empty without the persistence file.
  const std::string& PersistenceName() const { return persistence_; }
  StagedFiles& Files() { return files_; }

  // Creates both files' temporaries before any work, so an output folder that cannot take
  // them ends the run at once, after the console line that the failed write would print.
  void OpenBeforeTheWork();

 private:
  void OpenOrFail(const std::string& name, const char* announcement);

  std::string statistics_;
  std::string complex_;
  std::string persistence_;
  StagedFiles files_;
};

// What a front end is told of a road's stages (Pipeline.h): the roads below end with the stage
// "complex", which builds the induced complex once the colours are known.
using RunWatch = StageBoundary;
inline void Unwatched(const char*) {}

// The landmark positions the complex file gives, made from the landmarks once they are known:
// a front end that holds only an array of all rows copies just the landmarks' rows.
using PositionsOfLandmarksFn =
    std::function<LandmarkPositions(const std::vector<VertexIndex>& landmarks)>;

// The result of a run: the landmarks by ordinal, every vertex's colour, the induced complex
// and the landmark positions of its complex file; with births, what a scale measures.
class RunResult {
 public:
  // Builds the complex of `coloured`'s graph, which holds only edges between different
  // colours, up to dimension `dim`; the graph is freed as the complex reads it. With
  // `recordBirths` the graph's edges carry the values of `scale`.
  RunResult(ColouredInput&& coloured, LandmarkPositions positions, int dim,
            bool recordBirths = false, Homology::ScaleKind scale = Homology::ScaleKind::kDistance);
  // A complex already built (from its colour sets, say), with births when it has them.
  RunResult(Subsample subsample, LandmarkPositions positions,
            std::unique_ptr<InducedComplex> complex,
            Homology::ScaleKind scale = Homology::ScaleKind::kDistance);

  const std::vector<VertexIndex>& Landmarks() const { return landmarks_; }
  const std::vector<LandmarkOrdinal>& Colours() const { return colours_; }
  const InducedComplex& Complex() const { return *complex_; }
  const LandmarkPositions& Positions() const { return positions_; }
  bool HasBirths() const { return complex_->HasBirths(); }
  Homology::ScaleKind BirthScale() const { return scale_; }

  std::string StatisticsText() const;
  std::string ComplexText() const;
  // Over Z/2, of dimensions 0 to the top dimension present, as corvane-betti prints them.
  std::vector<std::int64_t> BettiNumbers() const;
  // With births: the persistence file's text.
  std::string PersistenceText() const;

  // Stages both files in `outputs` with the command line's console lines, and the
  // persistence file when `outputs` names one, then puts them in place.
  void WriteAnnounced(RunOutputs& outputs) const;
  // The same files without a console line; with births the persistence file too.
  void Write(const std::string& prefix) const;
  // Those files staged in `files`, for a front end that puts them in place with its own.
  void Stage(const std::string& prefix, StagedFiles& files) const;

 private:
  std::vector<VertexIndex> landmarks_;
  std::vector<LandmarkOrdinal> colours_;
  LandmarkPositions positions_;
  std::unique_ptr<InducedComplex> complex_;
  Homology::ScaleKind scale_;
};

// The points of a point-cloud run with the search tree that both its roads start from, built
// once: a front end's warnings read the tree before the run (suggest/RunWarnings.h), then the
// run takes it, instead of each sorting the points into a tree of its own. Holds the tree,
// about the points' size again, until the run takes it.
class PreparedPoints {
 public:
  // `points` must outlive the object. Tells the watch "kd_tree", then builds the tree.
  explicit PreparedPoints(const PointCloud& points, const RunWatch& watch = Unwatched);
  PreparedPoints(PointCloud&& points, const RunWatch& watch = Unwatched) = delete;

  const PointCloud& Points() const { return points_; }
  // Until a run takes it.
  const KdTree& Tree() const { return *tree_; }
  KdTree TakeTree();

 private:
  const PointCloud& points_;
  std::optional<KdTree> tree_;
};

// The point-cloud road with the landmarks of the stream of draws of `random`, subsampled by
// Euclidean distance or, with parameters.useGraphDistance, by graph distance over the Rips
// graph's Euclidean edge lengths.
RunResult RunPointCloud(const PointCloud& points, const RunParameters& parameters,
                        GlibcRandom& random, const RunWatch& watch = Unwatched);
// The same road on prepared points, which it takes the tree of: its stages start after
// "kd_tree".
RunResult RunPointCloud(PreparedPoints&& prepared, const RunParameters& parameters,
                        GlibcRandom& random, const RunWatch& watch = Unwatched);
// The same roads with the landmarks in the priority order of `seed` (PriorityOrder.h).
RunResult RunPointCloudByPriority(const PointCloud& points, const RunParameters& parameters,
                                  std::uint64_t seed, const RunWatch& watch = Unwatched);
RunResult RunPointCloudByPriority(PreparedPoints&& prepared, const RunParameters& parameters,
                                  std::uint64_t seed, const RunWatch& watch = Unwatched);
// The end of both point-cloud roads once the colours are known: the complex of `coloured` on
// the points' landmarks, with births the squared lengths of its edges.
RunResult CompletedOnPoints(ColouredInput&& coloured, const PointCloud& points,
                            const RunParameters& parameters, const RunWatch& watch = Unwatched);
// The weighted-graph road: subsampling by graph distance over the weights of `bothWays`, every
// edge in the rows of both its ends with its weight (as the weighted-graph file reader gives
// them). parameters.epsilon is unused.
RunResult RunWeightedGraph(CompressedRows&& bothWays, const PositionsOfLandmarksFn& positionsOf,
                           const RunParameters& parameters, GlibcRandom& random,
                           const RunWatch& watch = Unwatched);
// The same on a graph, whose memory is released as soon as its rows are made.
RunResult RunWeightedGraph(SimpleGraph&& graph, const PositionsOfLandmarksFn& positionsOf,
                           const RunParameters& parameters, GlibcRandom& random,
                           const RunWatch& watch = Unwatched);
// Another front end's landmarks and colours on any graph of the same vertices.
RunResult RunOnColours(Subsample subsample, const SimpleGraph& graph, LandmarkPositions positions,
                       int dim);
// The complex rebuilt from the colour sets of dimensions 1 to dim with their walk keys, as
// the blocks of a split run list them, reduced (ColourSets.h).
RunResult RunOnColourSets(Subsample subsample, LandmarkPositions positions, int dim,
                          const std::vector<ColourSetTable>& sets);

#endif
