// Times every stage of a corvane run on a generated point cloud, with the peak memory of each
// stage, and writes the points for the neighbour-search reference run beside it. The runs are
// the run layer's roads, timed at the stages they report.
//
//   bench_pipeline SHAPE COUNT NEIGHBOURS WORKDIR euclidean|graph-distance|graph-road|neighbours
// SHAPE is torus (uniform on the torus surface in R^3, R = 2, r = 0.8), ellipsoid (the
// ellipsoid with semi-axes 3, 2, 1 as the image of uniform points of the sphere, so its
// density varies threefold) or cube8 (uniform in [0, 1]^8); epsilon is chosen for about
// NEIGHBOURS neighbours per point, delta = 3 epsilon, --dim 3. The neighbours road is the
// neighbour stage alone: the whole neighbourhood graph, as query_pairs makes it.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <string>

#include "BenchSupport.h"
#include "graph/WeightedGraphFile.h"
#include "io/TextIO.h"
#include "pipeline/Pipeline.h"
#include "run/Run.h"
#include "sampling/NeighbourhoodGraph.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kDim = 3;

// Uniform doubles in [0, 1) from the generator's raw output, the same on every platform.
double Uniform(std::mt19937_64& generator) {
  return (generator() >> 11) * 0x1.0p-53;
}

void AppendPoint(std::string& text, std::initializer_list<double> coordinates) {
  for (double c : coordinates) {
    TextIO::AppendFloat(text, static_cast<float>(c));
    text.push_back(' ');
  }
  text.push_back('\n');
}

// A surface of area `area` holds about count pi epsilon^2 / area points in a disc of epsilon.
float SurfaceEpsilon(double area, int count, int neighbours) {
  return static_cast<float>(std::sqrt(neighbours * area / (kPi * count)));
}

std::string TorusPoints(int count, int neighbours, bool makeText, float& epsilon) {
  const double R = 2.0, r = 0.8;
  epsilon = SurfaceEpsilon(4 * kPi * kPi * R * r, count, neighbours);
  if (!makeText) return "";
  std::mt19937_64 generator(20261222);
  std::string text = "3\n";
  for (int made = 0; made < count;) {
    double theta = 2 * kPi * Uniform(generator), phi = 2 * kPi * Uniform(generator);
    if (Uniform(generator) * (R + r) > R + r * std::cos(phi)) continue;
    double ring = R + r * std::cos(phi);
    AppendPoint(text, {ring * std::cos(theta), ring * std::sin(theta), r * std::sin(phi)});
    ++made;
  }
  return text;
}

std::string EllipsoidPoints(int count, int neighbours, bool makeText, float& epsilon) {
  const double a = 3, b = 2, c = 1;
  // Thomsen's formula, within about 1 % of the area.
  const double p = 1.6075;
  double mean = (std::pow(a * b, p) + std::pow(a * c, p) + std::pow(b * c, p)) / 3;
  epsilon = SurfaceEpsilon(4 * kPi * std::pow(mean, 1 / p), count, neighbours);
  if (!makeText) return "";
  std::mt19937_64 generator(20261223);
  std::string text = "3\n";
  for (int i = 0; i < count; ++i) {
    double z = 2 * Uniform(generator) - 1, theta = 2 * kPi * Uniform(generator);
    double ring = std::sqrt(1 - z * z);
    AppendPoint(text, {a * ring * std::cos(theta), b * ring * std::sin(theta), c * z});
  }
  return text;
}

std::string CubePoints(int count, int neighbours, bool makeText, float& epsilon) {
  // Volume of the unit ball of R^8 is pi^4 / 24; boundary points have fewer neighbours.
  double ballVolume = std::pow(kPi, 4) / 24;
  epsilon = static_cast<float>(std::pow(neighbours / (ballVolume * count), 1.0 / 8));
  if (!makeText) return "";
  std::mt19937_64 generator(20261222);
  std::string text = "8\n";
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < 8; ++j) {
      TextIO::AppendFloat(text, static_cast<float>(Uniform(generator)));
      text.push_back(' ');
    }
    text.push_back('\n');
  }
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

void ReadPoints(const std::string& path, PointCloud& points) {
  Stage stage("read");
  bench_support::QuietStdout quiet;
  points.ReadPointsFromFile(path.c_str());
}

// Times each stage of a road as the run layer reports it.
class StageClock {
 public:
  void operator()(const char* next) {
    current_.reset();
    if (next != nullptr) current_ = std::make_unique<Stage>(next);
  }

 private:
  std::shared_ptr<Stage> current_;
};

RunParameters Parameters(float epsilon, float delta, bool useGraphDistance) {
  return RunParameters::Checked(epsilon, delta, kDim, useGraphDistance,
                                ParameterNames{"epsilon", "delta", "dim"});
}

RunResult GraphRoad(const std::string& graphPath, float delta, CoordinateTable& table) {
  CompressedRows graph;
  {
    Stage stage("read_graph_file");
    bench_support::QuietStdout quiet;
    graph = ReadWeightedGraphFile(graphPath.c_str(), table);
  }
  GlibcRandom random;
  const auto positionsOf = [&table](const std::vector<VertexIndex>& landmarks) {
    return PositionsOfLandmarks(table, landmarks);
  };
  return RunWeightedGraph(std::move(graph), positionsOf, Parameters(0, delta, true), random,
                          StageClock());
}

void NeighbourStage(const PointCloud& points, float epsilon) {
  SimpleGraph graph;
  {
    Stage stage("neighbour_search");
    ConstructRipsGraph(Scale(epsilon), points, graph);
  }
  std::cout << "edges " << graph.EdgeNum() << std::endl;
}

void Report(const RunResult& result, const std::string& work) {
  std::cout << "landmarks " << result.Landmarks().size() << std::endl;
  std::cout << "complex_simplices " << result.Complex().ComplexSize() << std::endl;
  Stage stage("writers");
  result.Write(work + "/run");
}

// The input of the weighted-graph road: the neighbourhood graph of the points with Euclidean
// weights and the points as its coordinate table.
void WriteGraphFile(const std::string& pointsPath, const std::string& graphPath, float epsilon) {
  bench_support::QuietStdout quiet;
  PointCloud points;
  points.ReadPointsFromFile(pointsPath.c_str());
  SimpleGraph graph;
  ConstructRipsGraph(Scale(epsilon), points, graph);
  ComputeEdgeWeights(points, graph);
  CoordinateTable rows;
  for (PointCount i = 0; i < points.Size(); ++i) {
    rows.emplace_back(points.Point(i), points.Point(i) + points.Dimension());
  }
  graph.WriteWeightedGraph(graphPath.c_str(), rows);
}

// The point file's text, or only epsilon when `makeText` is false.
std::string Points(const std::string& shape, int count, int neighbours, bool makeText,
                   float& epsilon) {
  if (shape == "torus") return TorusPoints(count, neighbours, makeText, epsilon);
  if (shape == "ellipsoid") return EllipsoidPoints(count, neighbours, makeText, epsilon);
  return CubePoints(count, neighbours, makeText, epsilon);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::cerr << "usage: bench_pipeline SHAPE COUNT NEIGHBOURS WORKDIR "
                 "euclidean|graph-distance|graph-road|neighbours\n";
    return 2;
  }
  const std::string shape = argv[1], work = argv[4], road = argv[5];
  const int count = std::atoi(argv[2]), neighbours = std::atoi(argv[3]);
  const std::string name = work + "/" + shape + "_" + std::to_string(count);
  const std::string pointsPath = name + ".txt";
  const bool makeText = !std::filesystem::exists(pointsPath);
  float epsilon = 0;
  if (makeText) {
    TextIO::WriteWholeFileOrFail(pointsPath, Points(shape, count, neighbours, true, epsilon));
  } else {
    Points(shape, count, neighbours, false, epsilon);
  }
  const float delta = 3 * epsilon;
  const std::string graphPath = name + "_k" + std::to_string(neighbours) + "_graph.txt";
  if (road == "graph-road" && !std::filesystem::exists(graphPath)) {
    WriteGraphFile(pointsPath, graphPath, epsilon);
  }
  std::cout << "input " << (road == "graph-road" ? graphPath : pointsPath) << " points " << count
            << " epsilon " << epsilon << " delta " << delta << " road " << road << std::endl;

  bench_support::Stopwatch total;
  PointCloud points;
  CoordinateTable table;
  if (road == "graph-road") {
    Report(GraphRoad(graphPath, delta, table), work);
  } else {
    ReadPoints(pointsPath, points);
    if (road == "neighbours") {
      NeighbourStage(points, epsilon);
    } else {
      GlibcRandom random;
      Report(RunPointCloud(points, Parameters(epsilon, delta, road != "euclidean"), random,
                           StageClock()),
             work);
    }
  }
  std::cout << "total_seconds " << total.Seconds() << std::endl;
}
