#include "run/Run.h"

#include <iostream>
#include <utility>

#include "homology/BettiNumbers.h"
#include "homology/ComplexFileReader.h"
#include "io/Failure.h"
#include "sampling/Colouring.h"

RunOutputs::RunOutputs(const std::string& prefix)
    : statistics_(prefix + "_stat.txt"), complex_(prefix + "_complex.txt") {}

void RunOutputs::OpenBeforeTheWork() {
  OpenOrFail(statistics_, "Writing statistics < ");
  OpenOrFail(complex_, "Writing < ");
}

void RunOutputs::OpenOrFail(const std::string& name, const char* announcement) {
  if (files_.Open(name)) return;
  std::cout << announcement << name << " >" << std::endl;
  Fail("Can NOT open file " + name);
}

RunResult::RunResult(ColouredInput&& coloured, LandmarkPositions positions, int dim)
    : landmarks_(std::move(coloured.subsample.landmarks)),
      colours_(std::move(coloured.subsample.colours)),
      positions_(std::move(positions)),
      complex_(std::make_unique<InducedComplex>(dim, coloured.colouredGraph.colorCount,
                                                &coloured.colouredGraph)) {
  // Nothing after the complex reads the coloured graph.
  complex_->ConstructionReleasingGraph();
}

RunResult::RunResult(Subsample subsample, LandmarkPositions positions,
                     std::unique_ptr<InducedComplex> complex)
    : landmarks_(std::move(subsample.landmarks)),
      colours_(std::move(subsample.colours)),
      positions_(std::move(positions)),
      complex_(std::move(complex)) {}

std::string RunResult::StatisticsText() const {
  return complex_->StatisticsText();
}

std::string RunResult::ComplexText() const {
  return ComplexFileText(positions_, landmarks_, *complex_);
}

std::vector<std::int64_t> RunResult::BettiNumbers() const {
  return Homology::BettiNumbers(ComplexFileReader::ParseComplexText(ComplexText(), "the complex"));
}

void RunResult::WriteAnnounced(RunOutputs& outputs) const {
  complex_->WriteStatisticsToFile(outputs.StatisticsName().c_str(), outputs.Files());
  WriteComplexFile(outputs.ComplexName().c_str(), positions_, landmarks_, *complex_,
                   outputs.Files());
  outputs.Files().Commit();
}

void RunResult::Write(const std::string& prefix) const {
  RunOutputs outputs(prefix);
  outputs.Files().Stage(outputs.StatisticsName(), StatisticsText());
  outputs.Files().Stage(outputs.ComplexName(), ComplexText());
  outputs.Files().Commit();
}

namespace {

// The complex of `coloured` on the positions `positionsOf` gives its landmarks.
RunResult Completed(ColouredInput&& coloured, const PositionsOfLandmarksFn& positionsOf, int dim,
                    const RunWatch& watch) {
  watch("complex");
  LandmarkPositions positions = positionsOf(coloured.subsample.landmarks);
  RunResult result(std::move(coloured), std::move(positions), dim);
  watch(nullptr);
  return result;
}

PositionsOfLandmarksFn PositionsIn(const PointSet& points) {
  return [&points](const std::vector<VertexIndex>& landmarks) {
    return PositionsOfLandmarks(points, landmarks);
  };
}

}  // namespace

RunResult RunPointCloud(const PointSet& points, const RunParameters& parameters,
                        GlibcRandom& random, const RunWatch& watch) {
  return Completed(ColourPointCloud(points, parameters.epsilon, parameters.delta,
                                    parameters.useGraphDistance, random, watch),
                   PositionsIn(points), parameters.dim, watch);
}

RunResult RunPointCloudByPriority(const PointSet& points, const RunParameters& parameters,
                                  std::uint64_t seed, const RunWatch& watch) {
  return Completed(ColourPointCloudByPriority(points, parameters.epsilon, parameters.delta,
                                              parameters.useGraphDistance, seed, watch),
                   PositionsIn(points), parameters.dim, watch);
}

RunResult RunWeightedGraph(SimpleGraph&& graph, const PositionsOfLandmarksFn& positionsOf,
                           const RunParameters& parameters, GlibcRandom& random,
                           const RunWatch& watch) {
  return Completed(ColourWeightedGraph(std::move(graph), parameters.delta, random, watch),
                   positionsOf, parameters.dim, watch);
}

RunResult RunOnColours(Subsample subsample, const SimpleGraph& graph, LandmarkPositions positions,
                       int dim) {
  ColouredInput coloured{std::move(subsample), SimpleGraph()};
  SetColorMappingAndExtractColoredGraph(coloured.subsample.colours, graph, coloured.colouredGraph);
  coloured.colouredGraph.colorCount = static_cast<int>(coloured.subsample.landmarks.size());
  return RunResult(std::move(coloured), std::move(positions), dim);
}

RunResult RunOnColourSets(Subsample subsample, LandmarkPositions positions, int dim,
                          const std::vector<ColourSetTable>& sets) {
  const int colourCount = static_cast<int>(subsample.landmarks.size());
  auto complex = std::make_unique<InducedComplex>(dim, colourCount, nullptr);
  complex->BuildFromColourSets(sets);
  return RunResult(std::move(subsample), std::move(positions), std::move(complex));
}
