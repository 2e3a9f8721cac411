// Builds the flag complex and the induced complex of a random geometric graph in [0, 1]^3
// with about 30 neighbours per vertex, coloured by the cells of a grid four radii wide, and
// reports simplices per second and peak bytes per flag simplex. The baseline is a plain
// recursive enumeration of the same cliques over sorted neighbour arrays that stores nothing.
// Same-colour edges are kept: the induced construction has to drop their cliques itself.
//
// With `torus`, the graph is instead the coloured graph of a run: points uniform on the torus
// surface (R = 2, r = 0.8), epsilon for about 60 neighbours, delta = 3 epsilon, Euclidean
// subsampling; it reports the induced complex, the statistics and the complex file (written
// to /dev/null) with the peak memory they add. The thread count follows OMP_NUM_THREADS.
//
//   cmake -S . -B build-bench -DCORVANE_BENCH=ON && cmake --build build-bench --target
//   bench_complex build-bench/bench/bench_complex [VERTICES=60000] [MAXDIM=3]
//   build-bench/bench/bench_complex torus [POINTS=1000000] [MAXDIM=3]
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "complex/FlagComplex.h"
#include "complex/InducedComplex.h"
#include "complexfile/ComplexFileWriter.h"
#include "pipeline/Pipeline.h"
#include "points/Samplers.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kNeighbours = 30;
constexpr double kColourCellRadii = 4;

struct Point {
  double x, y, z;
};

// Cell of side `side` holding p, as indices along the three axes.
struct Cell {
  int x, y, z;
};

Cell CellOf(const Point& p, double side) {
  return {static_cast<int>(p.x / side), static_cast<int>(p.y / side), static_cast<int>(p.z / side)};
}

// Vertices in the bucket grid of side `radius`, so each vertex looks at 27 buckets only.
class Buckets {
 public:
  Buckets(const std::vector<Point>& points, double radius)
      : cells_(static_cast<int>(std::ceil(1 / radius))), radius_(radius) {
    members_.resize(static_cast<std::size_t>(cells_) * cells_ * cells_);
    for (int v = 0; v < static_cast<int>(points.size()); ++v) {
      members_[Key(CellOf(points[v], radius_))].push_back(v);
    }
  }
  template <typename Visit>
  void ForEachNear(const Point& p, Visit&& visit) const {
    Cell c = CellOf(p, radius_);
    for (int x = c.x - 1; x <= c.x + 1; ++x) {
      for (int y = c.y - 1; y <= c.y + 1; ++y) {
        for (int z = c.z - 1; z <= c.z + 1; ++z) {
          if (Inside(x) && Inside(y) && Inside(z)) {
            for (int v : members_[Key({x, y, z})]) visit(v);
          }
        }
      }
    }
  }

 private:
  bool Inside(int i) const { return i >= 0 && i < cells_; }
  std::size_t Key(const Cell& c) const {
    return (static_cast<std::size_t>(c.x) * cells_ + c.y) * cells_ + c.z;
  }
  int cells_;
  double radius_;
  std::vector<std::vector<int>> members_;
};

SimpleGraph MakeColouredGeometricGraph(int vertexCount) {
  std::mt19937_64 generator(20261222);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<Point> points(vertexCount);
  for (Point& p : points) p = {unit(generator), unit(generator), unit(generator)};
  const double radius = std::cbrt(kNeighbours / (4.0 / 3.0 * kPi * vertexCount));
  const double colourSide = kColourCellRadii * radius;
  const int colourCells = static_cast<int>(std::ceil(1 / colourSide));
  SimpleGraph graph;
  graph.InitNodes(vertexCount);
  graph.colourCount = colourCells * colourCells * colourCells;
  Buckets buckets(points, radius);
  for (int v = 0; v < vertexCount; ++v) {
    const Point& p = points[v];
    Cell c = CellOf(p, colourSide);
    graph.nodes[v].colour = (c.x * colourCells + c.y) * colourCells + c.z;
    buckets.ForEachNear(p, [&](int w) {
      const Point& q = points[w];
      double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
      if (w > v && dx * dx + dy * dy + dz * dz <= radius * radius) graph.AddEdge(v, w, 0.0f);
    });
  }
  return graph;
}

// Counts the cliques of 2 to maxDim+1 vertices: each clique grows by the common neighbours
// above its largest vertex.
class CliqueCounter {
 public:
  CliqueCounter(const SimpleGraph& graph, int maxDim) : maxDim_(maxDim) {
    for (const SimpleGraphNode& node : graph.nodes) {
      above_.emplace_back();
      for (const auto& entry : node.adjacency) above_.back().push_back(entry.first);
    }
  }
  long long Count() {
    long long total = 0;
    for (const std::vector<int>& candidates : above_) total += Grow(candidates, 1);
    return total;
  }

 private:
  long long Grow(const std::vector<int>& candidates, int d) {
    if (d > maxDim_) return 0;
    long long total = static_cast<long long>(candidates.size());
    if (d == maxDim_) return total;
    std::vector<int> common;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      const std::vector<int>& neighbours = above_[candidates[i]];
      common.clear();
      auto n = neighbours.begin();
      for (std::size_t j = i + 1; j < candidates.size() && n != neighbours.end();) {
        if (candidates[j] < *n) {
          ++j;
        } else if (*n < candidates[j]) {
          ++n;
        } else {
          common.push_back(*n);
          ++j;
          ++n;
        }
      }
      total += Grow(common, d + 1);
    }
    return total;
  }
  int maxDim_;
  std::vector<std::vector<int>> above_;
};

void ResetPeak() {
  FILE* refs = std::fopen("/proc/self/clear_refs", "w");
  if (refs == nullptr) return;
  std::fputs("5", refs);
  std::fclose(refs);
}

// The complex stage of a run on the torus at the working density.
void RunTorus(int pointCount, int maxDim) {
  constexpr double R = 2, r = 0.8;
  constexpr int kRunNeighbours = 60;
  PointCloud points;
  SampleTorusUniform(points, R, r, pointCount, 20261223);
  const double area = 4 * kPi * kPi * R * r;
  const float epsilon = static_cast<float>(std::sqrt(kRunNeighbours * area / (kPi * pointCount)));
  GlibcRandom random;
  ColouredInput coloured = [&] {
    bench_support::QuietStdout quiet;
    return ColourPointCloud(points, Scale(epsilon), Scale(3 * epsilon), false, random);
  }();
  SimpleGraph graph = SimpleGraphOf(coloured.colouredGraph);
  std::cout << "torus: " << pointCount << " points, epsilon " << epsilon << ", "
            << coloured.subsample.landmarks.size() << " landmarks, coloured graph "
            << graph.EdgeNum() << " edges, maxDim " << maxDim << ", " << omp_get_max_threads()
            << " threads\n";

  ResetPeak();
  const long long before = bench_support::ResidentBytes();
  long long flagSimplices = 0;
  {
    bench_support::Stopwatch flagClock;
    FlagComplex flag(maxDim, static_cast<int>(graph.nodes.size()), &graph);
    flag.Construction();
    flagSimplices = flag.ComplexSize() - flag.simplexCount[0];
    std::cout << "FlagComplex::Construction: " << flagClock.Seconds() << " s, " << flagSimplices
              << " flag simplices\n";
  }
  bench_support::Stopwatch inducedClock;
  const InducedComplex complex(maxDim, graph.colourCount, std::move(graph));
  std::cout << "InducedComplex (flag complex, mapping, release): " << inducedClock.Seconds()
            << " s, " << complex.ComplexSize() << " simplices\n";
  bench_support::Stopwatch writeClock;
  {
    bench_support::QuietStdout quiet;
    WriteStatisticsFile("/dev/null", complex);
    WriteComplexFile("/dev/null", points, coloured.subsample.landmarks, complex);
  }
  std::cout << "statistics and complex file: " << writeClock.Seconds() << " s\n";
  const long long peak = bench_support::PeakResidentBytes();
  std::cout << "peak added by the complexes: " << (peak - before) / 1e6 << " MB, "
            << static_cast<double>(peak - before) / flagSimplices
            << " bytes per flag simplex; resident before " << before / 1e6 << " MB, peak "
            << peak / 1e6 << " MB\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "torus") {
    RunTorus(argc > 2 ? std::atoi(argv[2]) : 1000000, argc > 3 ? std::atoi(argv[3]) : 3);
    return 0;
  }
  const int vertexCount = argc > 1 ? std::atoi(argv[1]) : 60000;
  const int maxDim = argc > 2 ? std::atoi(argv[2]) : 3;
  SimpleGraph graph = MakeColouredGeometricGraph(vertexCount);
  std::cout << "graph: " << vertexCount << " vertices, " << graph.EdgeNum() << " edges, "
            << graph.colourCount << " colours, maxDim " << maxDim << "\n";

  bench_support::Stopwatch countClock;
  long long cliques = CliqueCounter(graph, maxDim).Count();
  double countSeconds = countClock.Seconds();

  // The induced complex first, as a run builds it on fresh memory; its peak is that of the
  // flag complex it holds. Then the flag complex alone, to split the time.
  // The complex frees the graph it reads: the flag complex below reads a copy.
  SimpleGraph copy = graph;
  ResetPeak();
  const long long before = bench_support::PeakResidentBytes();
  bench_support::Stopwatch corvaneClock;
  const InducedComplex complex(maxDim, graph.colourCount, std::move(copy));
  const double corvaneSeconds = corvaneClock.Seconds();
  const long long flagPeak = bench_support::PeakResidentBytes() - before;

  bench_support::Stopwatch flagClock;
  double flagSeconds = 0;
  long long flagSimplices = 0;
  {
    FlagComplex flag(maxDim, vertexCount, &graph);
    flag.Construction();
    flagSeconds = flagClock.Seconds();
    flagSimplices = flag.ComplexSize() - vertexCount;
  }
  const double flagReleaseSeconds = flagClock.Seconds() - flagSeconds;

  std::cout << "flag simplices (dim 1.." << maxDim << "): " << flagSimplices
            << ", cliques counted by the baseline: " << cliques << "\n";
  std::cout << "induced simplices (dim 1.." << maxDim
            << "): " << complex.ComplexSize() - graph.colourCount << "\n";
  std::cout << "baseline enumeration: " << countSeconds << " s, " << cliques / countSeconds
            << " cliques/s\n";
  std::cout << "FlagComplex::Construction (warm allocator): " << flagSeconds << " s, "
            << flagSimplices / flagSeconds << " simplices/s, " << flagSeconds / countSeconds
            << "x the baseline time\n";
  std::cout << "FlagComplex release: " << flagReleaseSeconds << " s\n";
  std::cout << "InducedComplex (flag complex, mapping, release): " << corvaneSeconds << " s, "
            << flagSimplices / corvaneSeconds << " flag simplices/s, "
            << corvaneSeconds / countSeconds << "x the baseline time\n";
  std::cout << "peak bytes per flag simplex: " << static_cast<double>(flagPeak) / flagSimplices
            << " (node " << sizeof(FlagNode) << " bytes, "
            << static_cast<double>(flagPeak) / flagSimplices / sizeof(FlagNode) << "x its size)\n";
}
