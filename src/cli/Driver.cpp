#include "cli/Driver.h"

#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "cli/CommandLine.h"
#include "complex/ComplexWriter.h"
#include "complex/InducedComplex.h"
#include "homology/PersistenceFile.h"
#include "io/Failure.h"
#include "io/Progress.h"
#include "io/StagedFiles.h"
#include "pipeline/Pipeline.h"
#include "sampling/NeighbourhoodGraph.h"

namespace {

void AnnounceConstruction() {
  std::cout << std::endl << "Construct Corvane " << std::endl << std::endl;
}

// The two outputs of a run, and the persistence file when asked: staged together, so a failed
// run leaves the files of the previous run as they were.
struct RunOutputs {
  std::string statistics;
  std::string complex;
  std::string persistence;  // empty when not asked
  StagedFiles files;

  RunOutputs(const std::string& prefix, bool withPersistence)
      : statistics(prefix + "_stat.txt"),
        complex(prefix + "_complex.txt"),
        persistence(withPersistence ? prefix + "_persistence.txt" : "") {}

  // Creates both files' temporaries before any work, so an output folder that cannot take
  // them ends the run at once, with the lines that the failed write would print.
  void OpenBeforeTheWork() {
    OpenOrFail(statistics, "Writing statistics < ");
    OpenOrFail(complex, "Writing < ");
    if (!persistence.empty()) OpenOrFail(persistence, "Writing persistence < ");
  }

  void OpenOrFail(const std::string& name, const char* announcement) {
    if (files.Open(name)) return;
    std::cout << announcement << name << " >" << std::endl;
    Fail("Can NOT open file " + name);
  }
};

// The landmark coordinates come from the point set or from the coordinate table. With a
// persistence file the coloured graph's edges carry the values that `kind` names.
template <typename Positions>
void BuildAndWriteComplex(int dim, ColouredInput& coloured, RunOutputs& outputs,
                          const Positions& positions, Homology::ScaleKind kind) {
  SimpleGraph& graph = coloured.colouredGraph;
  InducedComplex complex(dim, graph.colorCount, &graph);
  if (!outputs.persistence.empty()) complex.RecordBirths();
  // Nothing after the complex reads the coloured graph.
  complex.ConstructionReleasingGraph();
  complex.WriteStatisticsToFile(outputs.statistics.c_str(), outputs.files);
  WriteComplexFile(outputs.complex.c_str(), positions, coloured.subsample.landmarks, complex,
                   outputs.files);
  if (!outputs.persistence.empty()) {
    outputs.files.Stage(outputs.persistence, Homology::PersistenceFileText(complex, kind));
  }
  outputs.files.Commit();
}

void RunPointCloudRoad(const RunSettings& run, RunOutputs& outputs) {
  PointSet points;
  points.ReadPointsFromFile(run.inputFile.c_str());
  AnnounceConstruction();
  GlibcRandom random;
  ColouredInput coloured =
      ColourPointCloud(points, run.epsilon, run.delta, run.useGraphDistance, random);
  if (run.persistence) SetSquaredEdgeLengths(points, coloured.colouredGraph);
  BuildAndWriteComplex(run.dim, coloured, outputs, points, Homology::ScaleKind::kDistance);
}

// Births need the weights on the coloured graph, which the colouring does not keep: the graph
// is then held until they are copied.
ColouredInput ColourWeightedGraphForRun(SimpleGraph&& graph, const RunSettings& run,
                                        GlibcRandom& random) {
  if (!run.persistence) return ColourWeightedGraph(std::move(graph), run.delta, random);
  ColouredInput coloured = ColourWeightedGraph(graph, run.delta, random);
  coloured.colouredGraph.TakeWeightsFrom(graph);
  return coloured;
}

void RunWeightedGraphRoad(const RunSettings& run, RunOutputs& outputs) {
  CoordinateTable table;
  SimpleGraph graph;
  graph.ReadWeightedGraph(run.inputFile.c_str(), table);
  GlibcRandom random;
  ColouredInput coloured = ColourWeightedGraphForRun(std::move(graph), run, random);
  AnnounceConstruction();
  BuildAndWriteComplex(run.dim, coloured, outputs, table, Homology::ScaleKind::kWeight);
}

}  // namespace

int RunCommand(int argc, char** argv) {
  RunSettings run;
  if (!ParseCommand(argc, argv, run)) return kStatusCommandLine;
  Progress::Run progress;
  RunOutputs outputs(run.outputPrefix, run.persistence);
  outputs.OpenBeforeTheWork();
  if (run.type == 0) {
    RunPointCloudRoad(run, outputs);
  } else {
    RunWeightedGraphRoad(run, outputs);
  }
  return kStatusCompleted;
}

int RunCorvane(int argc, char** argv) {
  return ReportFailures([&] { return RunCommand(argc, argv); },
                        "Out of memory: the run needs more memory than is available");
}
