// Times every stage of a corvane run on a generated point cloud, with the peak memory of each
// stage, and writes the points for the neighbour-search reference run beside it.
//
//   bench_pipeline SHAPE COUNT WORKDIR euclidean|graph-distance|graph-road
// SHAPE is torus (surface in R^3, R = 2, r = 0.8) or cube8 (uniform in [0, 1]^8); epsilon is
// chosen for about 20 neighbours per point, delta = 3 epsilon, --dim 3.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <map>
#include <random>
#include <string>

#include "BenchSupport.h"
#include "cli/Driver.h"
#include "complex/ComplexWriter.h"
#include "complex/FlagComplex.h"
#include "complex/InducedComplex.h"
#include "io/TextIO.h"
#include "sampling/Subsampling.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kNeighbours = 20;

// Uniform doubles in [0, 1) from the generator's raw output, the same on every platform.
double Uniform(std::mt19937_64& generator) {
  return (generator() >> 11) * 0x1.0p-53;
}

std::string TorusPoints(int count, float& epsilon) {
  const double R = 2.0, r = 0.8;
  std::mt19937_64 generator(20261222);
  std::string text = "3\n";
  for (int made = 0; made < count;) {
    double theta = 2 * kPi * Uniform(generator), phi = 2 * kPi * Uniform(generator);
    if (Uniform(generator) * (R + r) > R + r * std::cos(phi)) continue;
    double ring = R + r * std::cos(phi);
    for (double c : {ring * std::cos(theta), ring * std::sin(theta), r * std::sin(phi)}) {
      TextIO::AppendFloat(text, static_cast<float>(c));
      text.push_back(' ');
    }
    text.push_back('\n');
    ++made;
  }
  double area = 4 * kPi * kPi * R * r;
  epsilon = static_cast<float>(std::sqrt(kNeighbours * area / (kPi * count)));
  return text;
}

std::string CubePoints(int count, float& epsilon) {
  std::mt19937_64 generator(20261222);
  std::string text = "8\n";
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < 8; ++j) {
      TextIO::AppendFloat(text, static_cast<float>(Uniform(generator)));
      text.push_back(' ');
    }
    text.push_back('\n');
  }
  // Volume of the unit ball of R^8 is pi^4 / 24; boundary points have fewer neighbours.
  double ballVolume = std::pow(kPi, 4) / 24;
  epsilon = static_cast<float>(std::pow(kNeighbours / (ballVolume * count), 1.0 / 8));
  return text;
}

// Prints one stage: its time and the peak resident memory reached during it.
class Stage {
 public:
  explicit Stage(const char* name) : name_(name) { ResetPeak(); }
  ~Stage() {
    std::cout << "stage " << name_ << " seconds " << clock_.Seconds() << " peak_mb "
              << bench_support::PeakResidentBytes() / 1e6 << std::endl;
  }

 private:
  static void ResetPeak() {
    FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    if (refs != nullptr) {
      std::fputs("5", refs);
      std::fclose(refs);
    }
  }
  const char* name_;
  bench_support::Stopwatch clock_;
};

void WriteText(const std::string& path, const std::string& text) {
  TextIO::WriteWholeFileOrFail(path, text);
}

struct Run {
  PointSet points;
  CoordinateTable table;
  SimpleGraph colouredGraph;
  std::map<int, int> landmarks;
};

void ColourGraph(const SimpleGraph& inputGraph, const std::vector<int>& colours, Run& run) {
  Stage stage("colouring");
  SetColorMappingAndExtractColoredGraph(colours, inputGraph, run.colouredGraph);
  run.colouredGraph.colorCount = static_cast<int>(run.landmarks.size());
}

void PointCloudStages(const std::string& pointsPath, float epsilon, float delta, bool graphDistance,
                      Run& run) {
  {
    Stage stage("read");
    bench_support::QuietStdout quiet;
    run.points.ReadPointsFromFile(pointsPath.c_str());
  }
  SimpleGraph inputGraph;
  std::vector<int> colours;
  long long before = bench_support::ResidentBytes();
  {
    Stage stage("neighbourhood_graph");
    ConstructRipsGraph(epsilon, run.points, inputGraph);
  }
  std::cout << "edges " << inputGraph.EdgeNum() << " graph_bytes "
            << bench_support::ResidentBytes() - before << std::endl;
  if (graphDistance) {
    {
      Stage stage("edge_weights");
      ComputeEdgeWeights(run.points, inputGraph);
    }
    Stage stage("subsampling");
    DeltaSparseSampling_GraphDistance(inputGraph, delta, run.landmarks, colours);
  } else {
    Stage stage("subsampling");
    DeltaSparseSampling_EuclideanDistance(run.points, delta, run.landmarks, colours);
  }
  ColourGraph(inputGraph, colours, run);
}

// The input of the weighted-graph road: the neighbourhood graph of the points with Euclidean
// weights and the points as its coordinate table.
std::string WriteGraphFile(const std::string& pointsPath, const std::string& work, float epsilon) {
  std::string graphPath = work + "/graph.txt";
  {
    bench_support::QuietStdout quiet;
    PointSet points;
    points.ReadPointsFromFile(pointsPath.c_str());
    SimpleGraph graph;
    ConstructRipsGraph(epsilon, points, graph);
    ComputeEdgeWeights(points, graph);
    CoordinateTable rows;
    for (const LongVector& p : points.points) rows.emplace_back(p.values, p.values + p.dimension);
    graph.WriteWeightedGraph(graphPath.c_str(), rows);
  }
  return graphPath;
}

void GraphFileStages(const std::string& graphPath, float delta, Run& run) {
  SimpleGraph inputGraph;
  std::vector<int> colours;
  {
    Stage stage("read_graph_file");
    bench_support::QuietStdout quiet;
    inputGraph.ReadWeightedGraph(graphPath.c_str(), run.table);
  }
  {
    Stage stage("subsampling");
    DeltaSparseSampling_GraphDistance(inputGraph, delta, run.landmarks, colours);
  }
  ColourGraph(inputGraph, colours, run);
}

// The flag complex alone, measured apart from the run: returns its seconds so that the
// whole-run figure can leave it out (the induced complex builds its own).
double FlagComplexAlone(Run& run, int dim) {
  bench_support::Stopwatch clock;
  Stage stage("flag_complex");
  FlagComplex flag(dim, static_cast<int>(run.colouredGraph.nodes.size()), &run.colouredGraph);
  flag.Construction();
  std::cout << "flag_simplices " << flag.ComplexSize() << std::endl;
  return clock.Seconds();
}

template <typename Positions>
double ComplexStages(Run& run, const Positions& positions, const std::string& work) {
  const int dim = 3;
  std::cout << "landmarks " << run.landmarks.size() << std::endl;
  std::cout << "coloured_edges " << run.colouredGraph.EdgeNum() << std::endl;
  double flagAlone = FlagComplexAlone(run, dim);
  InducedComplex complex(dim, run.colouredGraph.colorCount, &run.colouredGraph);
  {
    Stage stage("flag_and_induced_complex");
    complex.Construction();
  }
  std::cout << "complex_simplices " << complex.ComplexSize() << std::endl;
  Stage stage("writers");
  bench_support::QuietStdout quiet;
  complex.WriteStatisticsToFile((work + "/run_stat.txt").c_str());
  WriteComplexFile((work + "/run_complex.txt").c_str(), positions, run.landmarks, complex);
  return flagAlone;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::cerr << "usage: bench_pipeline SHAPE COUNT WORKDIR euclidean|graph-distance|graph-road\n";
    return 2;
  }
  std::string shape = argv[1], work = argv[3], road = argv[4];
  int count = std::atoi(argv[2]);
  float epsilon = 0;
  std::string pointsPath = work + "/" + shape + "_" + std::to_string(count) + ".txt";
  WriteText(pointsPath,
            shape == "torus" ? TorusPoints(count, epsilon) : CubePoints(count, epsilon));
  float delta = 3 * epsilon;
  std::cout << "input " << pointsPath << " points " << count << " epsilon " << epsilon << " delta "
            << delta << " road " << road << std::endl;

  std::string graphPath = road == "graph-road" ? WriteGraphFile(pointsPath, work, epsilon) : "";

  bench_support::Stopwatch total;
  Run run;
  double flagAlone;
  if (road == "graph-road") {
    GraphFileStages(graphPath, delta, run);
    flagAlone = ComplexStages(run, run.table, work);
  } else {
    PointCloudStages(pointsPath, epsilon, delta, road == "graph-distance", run);
    flagAlone = ComplexStages(run, run.points, work);
  }
  std::cout << "total_seconds " << total.Seconds() - flagAlone << " peak_mb_overall ";
  std::cout << bench_support::PeakResidentBytes() / 1e6 << std::endl;
}
