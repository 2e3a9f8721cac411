#include "cli/Driver.h"

#include <iostream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "complex/ComplexWriter.h"
#include "complex/InducedComplex.h"
#include "io/Failure.h"
#include "io/Progress.h"
#include "pipeline/Pipeline.h"

namespace {

void AnnounceConstruction() {
  std::cout << std::endl << "Construct Corvane " << std::endl << std::endl;
}

// The landmark coordinates come from the point set or from the coordinate table.
template <typename Positions>
void BuildAndWriteComplex(int dim, ColouredInput& coloured, const std::string& prefix,
                          const Positions& positions) {
  SimpleGraph& graph = coloured.colouredGraph;
  InducedComplex complex(dim, graph.colorCount, &graph);
  complex.Construction();
  complex.WriteStatisticsToFile((prefix + "_stat.txt").c_str());
  WriteComplexFile((prefix + "_complex.txt").c_str(), positions, coloured.subsample.landmarks,
                   complex);
}

void RunPointCloudRoad(const RunSettings& run) {
  PointSet points;
  points.ReadPointsFromFile(run.inputFile.c_str());
  AnnounceConstruction();
  GlibcRandom random;
  ColouredInput coloured =
      ColourPointCloud(points, run.epsilon, run.delta, run.useGraphDistance, random);
  BuildAndWriteComplex(run.dim, coloured, run.outputPrefix, points);
}

void RunWeightedGraphRoad(const RunSettings& run) {
  CoordinateTable table;
  SimpleGraph graph;
  graph.ReadWeightedGraph(run.inputFile.c_str(), table);
  GlibcRandom random;
  ColouredInput coloured = ColourWeightedGraph(graph, run.delta, random);
  AnnounceConstruction();
  BuildAndWriteComplex(run.dim, coloured, run.outputPrefix, table);
}

}  // namespace

int RunCommand(int argc, char** argv) {
  RunSettings run;
  if (!ParseCommand(argc, argv, run)) return kStatusCommandLine;
  Progress::Run progress;
  if (run.type == 0) {
    RunPointCloudRoad(run);
  } else {
    RunWeightedGraphRoad(run);
  }
  return kStatusCompleted;
}

int RunCorvane(int argc, char** argv) {
  return ReportFailures([&] { return RunCommand(argc, argv); },
                        "Out of memory: the run needs more memory than is available");
}
