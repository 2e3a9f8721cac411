/*
 * Takes one run from the command line to its exit status. RunCommand parses the settings, sets up
 * the memory limit, threads, progress and outputs, then follows one of two roads by input type.
 * Each road reads its input, prints warnings, and passes the data with a new random source to the
 * run code, whose result is written to the shared outputs. Exceptions are not caught on the way;
 * RunCorvane runs it all inside ReportFailures.
 */
#include "cli/Driver.h"

#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/CommandLine.h"
#include "graph/WeightedGraphFile.h"
#include "io/Failure.h"
#include "io/Progress.h"
#include "memory/MemoryBudget.h"
#include "run/Run.h"
#include "suggest/RunWarnings.h"
#include "threads/ThreadTeam.h"

namespace {

void AnnounceConstruction() {
  std::cout << std::endl << "Construct Corvane " << std::endl << std::endl;
}

// On standard error, which leaves standard output and the files as they are.
void Warn(const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) std::cerr << warning << std::endl;
}

void RunPointCloudRoad(const RunSettings& run, RunOutputs& outputs) {
  PointCloud points;
  points.ReadPointsFromFile(run.inputFile.c_str());
  PreparedPoints prepared(points);
  // Must come before the move below, which gives up `prepared` and the tree read here.
  Warn(suggest::PointCloudWarnings(points, prepared.Tree(), run.parameters.epsilon.Value(),
                                   run.parameters.delta.Value()));
  AnnounceConstruction();
  GlibcRandom random;
  RunPointCloud(std::move(prepared), run.parameters, random).WriteAnnounced(outputs);
}

void RunWeightedGraphRoad(const RunSettings& run, RunOutputs& outputs) {
  CoordinateTable table;
  CompressedRows graph = ReadWeightedGraphFile(run.inputFile.c_str(), table);
  Warn(suggest::WeightedGraphWarnings(graph));
  GlibcRandom random;
  // The graph road announces the complex once its colours are known.
  const auto watch = [](const char* next) {
    // The null test comes first because a string_view cannot be built from a null pointer.
    if (next != nullptr && std::string_view(next) == "complex") AnnounceConstruction();
  };
  // Captures `table` by reference, so it must not be called after this function returns.
  const auto positionsOf = [&table](const std::vector<VertexIndex>& landmarks) {
    return PositionsOfLandmarks(table, landmarks);
  };
  RunWeightedGraph(std::move(graph), positionsOf, run.parameters, random, watch)
      .WriteAnnounced(outputs);
}

}  // namespace

int RunCommand(int argc, char** argv) {
  RunSettings run;
  if (!ParseCommand(argc, argv, run)) return kStatusCommandLine;
  // Named, so that it lives until RunCommand returns, around both roads.
  const memory::LimitScope memoryLimit(run.memoryLimit);
  threads::FitTeam();
  Progress::Run progress;
  RunOutputs outputs(run.outputPrefix, run.parameters.recordBirths);
  outputs.OpenBeforeTheWork();
  if (run.type == 0) {
    RunPointCloudRoad(run, outputs);
  } else {
    RunWeightedGraphRoad(run, outputs);
  }
  return kStatusCompleted;
}

int RunCorvane(int argc, char** argv) {
  return ReportFailures([&] { return RunCommand(argc, argv); }, memory::kOutOfMemoryLine);
}
