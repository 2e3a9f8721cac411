/*
 * Carries each kind of input through colouring to a RunResult, and turns that result into texts
 * and staged files. The roads from points and weighted graphs meet in Completed, which fixes the
 * landmark positions, builds the complex and reports the end to the watch. The roads that start
 * from given colours or colour sets build their RunResult directly. Large inputs are moved from
 * step to step, so whatever is still needed from them has to be read before the move.
 */
#include "run/Run.h"

#include <iostream>
#include <utility>

#include "homology/BettiNumbers.h"
#include "io/Failure.h"
#include "io/Progress.h"
#include "sampling/Colouring.h"
#include "sampling/NeighbourhoodGraph.h"

// An empty persistence_ is the mark that no such file is wanted; OpenBeforeTheWork and
// WriteAnnounced both test it.
RunOutputs::RunOutputs(const std::string& prefix, bool withPersistence)
    : statistics_(prefix + "_stat.txt"),
      complex_(prefix + "_complex.txt"),
      persistence_(withPersistence ? prefix + "_persistence.txt" : "") {}

void RunOutputs::OpenBeforeTheWork() {
  OpenOrFail(statistics_, "Writing statistics < ");
  OpenOrFail(complex_, "Writing < ");
  if (!persistence_.empty()) OpenOrFail(persistence_, "Writing persistence < ");
}

void RunOutputs::OpenOrFail(const std::string& name, const char* announcement) {
  if (files_.Open(name)) return;
  // std::endl flushes the line, so it is out before Fail ends the run.
  std::cout << announcement << name << " >" << std::endl;
  Fail("Can NOT open file " + name);
}

namespace {

// The complex of a coloured graph as the stage "complexes", which shows its progress.
std::unique_ptr<InducedComplex> ComplexOf(int dim, ColouredGraph&& colouredGraph,
                                          bool recordBirths) {
  // The stage lives until the function returns, so it spans the whole construction below.
  Progress::Stage stage("complexes", InducedComplex::ConstructionSteps(dim));
  const ComplexProgress progress{Progress::Reached, Progress::Checkpoint};
  // Copied out first: passed straight to make_unique it would be a reference into the graph that
  // the same call moves.
  const int colourCount = colouredGraph.colourCount;
  return std::make_unique<InducedComplex>(dim, colourCount, std::move(colouredGraph), recordBirths,
                                          progress);
}

}  // namespace

// The landmarks and colours are moved out of coloured before the complex is built; ComplexOf then
// consumes only the graph, a separate member.
RunResult::RunResult(ColouredInput&& coloured, LandmarkPositions positions, int dim,
                     bool recordBirths, Homology::ScaleKind scale)
    : landmarks_(std::move(coloured.subsample.landmarks)),
      colours_(std::move(coloured.subsample.colours)),
      positions_(std::move(positions)),
      // Nothing after the complex reads the coloured graph.
      complex_(ComplexOf(dim, std::move(coloured.colouredGraph), recordBirths)),
      scale_(scale) {}

// The complex must not be null, as HasBirths and the text methods dereference it unchecked.
RunResult::RunResult(Subsample subsample, LandmarkPositions positions,
                     std::unique_ptr<InducedComplex> complex, Homology::ScaleKind scale)
    : landmarks_(std::move(subsample.landmarks)),
      colours_(std::move(subsample.colours)),
      positions_(std::move(positions)),
      complex_(std::move(complex)),
      scale_(scale) {}

std::string RunResult::StatisticsText() const {
  // The leading :: is needed: inside the class the plain name finds this member, which takes no
  // argument.
  return ::StatisticsText(*complex_);
}

std::string RunResult::ComplexText() const {
  return ComplexFileText(positions_, landmarks_, *complex_);
}

std::vector<std::int64_t> RunResult::BettiNumbers() const {
  return Homology::BettiNumbers(*complex_);
}

std::string RunResult::PersistenceText() const {
  return Homology::PersistenceFileText(*complex_, scale_);
}

void RunResult::WriteAnnounced(RunOutputs& outputs) const {
  WriteStatisticsFile(outputs.StatisticsName().c_str(), *complex_, outputs.Files());
  WriteComplexFile(outputs.ComplexName().c_str(), positions_, landmarks_, *complex_,
                   outputs.Files());
  // The persistence file has no console line: the other lines stay those of a plain run.
  if (!outputs.PersistenceName().empty()) {
    // The name in outputs decides here, not HasBirths(), so outputs made with persistence belong
    // to a result with births.
    outputs.Files().Stage(outputs.PersistenceName(), PersistenceText());
  }
  // Committing comes last, once every text has been made and staged, so a failure on the way
  // replaces no file.
  outputs.Files().Commit();
}

void RunResult::Write(const std::string& prefix) const {
  StagedFiles files;
  Stage(prefix, files);
  files.Commit();
}

void RunResult::Stage(const std::string& prefix, StagedFiles& files) const {
  // Serves only for its file names: its own StagedFiles is never opened, and the texts go to the
  // caller's files, which the caller must commit.
  const RunOutputs names(prefix, HasBirths());
  files.Stage(names.StatisticsName(), StatisticsText());
  files.Stage(names.ComplexName(), ComplexText());
  if (HasBirths()) files.Stage(names.PersistenceName(), PersistenceText());
}

namespace {

PositionsOfLandmarksFn PositionsIn(const PointCloud& points) {
  // The points are captured by reference, so the function must not be kept beyond their life; here
  // it is used up within the run.
  return [&points](const std::vector<VertexIndex>& landmarks) {
    return PositionsOfLandmarks(points, landmarks);
  };
}

// The complex of `coloured` on the positions `positionsOf` gives its landmarks; with births
// the coloured graph's edges carry the values of `scale`.
RunResult Completed(ColouredInput&& coloured, const PositionsOfLandmarksFn& positionsOf,
                    const RunParameters& parameters, Homology::ScaleKind scale,
                    const RunWatch& watch) {
  watch("complex");
  // The positions come first because the next statement moves the landmarks out of coloured.
  LandmarkPositions positions = positionsOf(coloured.subsample.landmarks);
  RunResult result(std::move(coloured), std::move(positions), parameters.dim,
                   parameters.recordBirths, scale);
  // A null stage name tells the watch that the last stage is over; it is not sent if building the
  // complex throws.
  watch(nullptr);
  return result;
}

}  // namespace

// The point-cloud roads' births are the squared Euclidean lengths of the coloured edges.
RunResult CompletedOnPoints(ColouredInput&& coloured, const PointCloud& points,
                            const RunParameters& parameters, const RunWatch& watch) {
  // The lengths must be set before the graph is moved on, as the complex takes its births from the
  // edges. Two points at distance 5 give their edge the value 25.
  if (parameters.recordBirths) SetSquaredEdgeLengths(points, coloured.colouredGraph);
  return Completed(std::move(coloured), PositionsIn(points), parameters,
                   Homology::ScaleKind::kDistance, watch);
}

PreparedPoints::PreparedPoints(const PointCloud& points, const RunWatch& watch) : points_(points) {
  watch("kd_tree");
  tree_.emplace(points);
}

// Can be called once. Moving from the optional's value would leave it engaged with a moved-from
// tree, so reset() empties it; after that neither Tree() nor a second call has a tree to read.
KdTree PreparedPoints::TakeTree() {
  KdTree taken = std::move(*tree_);
  tree_.reset();
  return taken;
}

RunResult RunPointCloud(const PointCloud& points, const RunParameters& parameters,
                        GlibcRandom& random, const RunWatch& watch) {
  // The temporary lives until the whole return expression is done, so the run can take its tree
  // and read its points.
  return RunPointCloud(PreparedPoints(points, watch), parameters, random, watch);
}

RunResult RunPointCloud(PreparedPoints&& prepared, const RunParameters& parameters,
                        GlibcRandom& random, const RunWatch& watch) {
  // The order in which the arguments are evaluated does not matter: Points() returns the reference
  // to the caller's points, which TakeTree() leaves alone.
  return CompletedOnPoints(
      ColourPointCloud(prepared.TakeTree(), parameters.epsilon, parameters.delta,
                       parameters.useGraphDistance, random, watch),
      prepared.Points(), parameters, watch);
}

RunResult RunPointCloudByPriority(const PointCloud& points, const RunParameters& parameters,
                                  std::uint64_t seed, const RunWatch& watch) {
  return RunPointCloudByPriority(PreparedPoints(points, watch), parameters, seed, watch);
}

RunResult RunPointCloudByPriority(PreparedPoints&& prepared, const RunParameters& parameters,
                                  std::uint64_t seed, const RunWatch& watch) {
  // Differs from the road by draws only in the colouring call, which takes a seed by value and so
  // advances no generator of the caller's.
  return CompletedOnPoints(
      ColourPointCloudByPriority(prepared.TakeTree(), parameters.epsilon, parameters.delta,
                                 parameters.useGraphDistance, seed, watch),
      prepared.Points(), parameters, watch);
}

RunResult RunWeightedGraph(CompressedRows&& bothWays, const PositionsOfLandmarksFn& positionsOf,
                           const RunParameters& parameters, GlibcRandom& random,
                           const RunWatch& watch) {
  // Here recordBirths already goes to the colouring, where the weights are at hand; the point
  // roads instead compute edge values afterwards from the coordinates.
  return Completed(ColourWeightedGraph(std::move(bothWays), parameters.delta,
                                       parameters.recordBirths, random, watch),
                   positionsOf, parameters, Homology::ScaleKind::kWeight, watch);
}

RunResult RunWeightedGraph(SimpleGraph&& graph, const PositionsOfLandmarksFn& positionsOf,
                           const RunParameters& parameters, GlibcRandom& random,
                           const RunWatch& watch) {
  return Completed(ColourWeightedGraph(std::move(graph), parameters.delta, parameters.recordBirths,
                                       random, watch),
                   positionsOf, parameters, Homology::ScaleKind::kWeight, watch);
}

RunResult RunOnColours(Subsample subsample, const SimpleGraph& graph, LandmarkPositions positions,
                       int dim) {
  SimpleGraph colouredMaps;
  // The colours are read here, before the subsample is moved into coloured.
  SetColourMappingAndExtractColouredGraph(subsample.colours, graph, colouredMaps);
  ColouredInput coloured{std::move(subsample), ColouredGraphOf(colouredMaps)};
  // Frees the map-based graph before the complex is built, so that the two are not in memory
  // together.
  colouredMaps = SimpleGraph();
  // The extraction leaves colourCount alone, so it is set here, one colour per landmark: three
  // landmarks give 3, even if one of them has no edge to another colour.
  coloured.colouredGraph.colourCount = static_cast<int>(coloured.subsample.landmarks.size());
  return RunResult(std::move(coloured), std::move(positions), dim);
}

RunResult RunOnColourSets(Subsample subsample, LandmarkPositions positions, int dim,
                          const std::vector<ColourSetTable>& sets) {
  // Counted before the subsample is moved into the result.
  const int colourCount = static_cast<int>(subsample.landmarks.size());
  auto complex = std::make_unique<InducedComplex>(dim, colourCount, sets);
  return RunResult(std::move(subsample), std::move(positions), std::move(complex));
}
