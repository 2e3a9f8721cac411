// Times the sampling stages on generated point clouds: the neighbourhood graph, the Euclidean
// subsampling, the graph-distance subsampling (on the graph weighted with Euclidean lengths)
// and the colouring, with the peak resident memory after each stage. Each input runs in its own
// process so the peaks do not mix. Baselines measured in the same run: the ball queries alone
// against the whole neighbourhood graph, and the landmark draw through an ordered set walked to
// the drawn position against the order-statistics set.
//
// Build: cmake -S . -B build-bench -DCORVANE_BENCH=ON && cmake --build build-bench -j4
//        --target bench_sampling
// or:    g++ -std=c++17 -O2 -ffp-contract=off -Isrc bench/bench_sampling.cpp
//        build/libcorvanelib.a -lann -o bench_sampling
// Run:   bench_sampling [points...]   (default: 100000 1000000)
#include <ANN/ANN.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ANNSearchSampling.h"
#include "BenchSupport.h"
#include "Driver.h"
#include "PointSet.h"
#include "SimpleGraph.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kNeighbours = 20.0;
constexpr double kDeltaOverEpsilon = 3.0;

struct Shape {
  const char* name;
  unsigned int dimension;
  // Returns epsilon for about kNeighbours neighbours and fills the points.
  double (*generate)(int n, std::vector<std::vector<float>>& rows);
};

// Uniform by area on the torus with radii 2 and 0.8: the tube angle is drawn with density
// proportional to the distance from the axis.
double Torus(int n, std::vector<std::vector<float>>& rows) {
  const double R = 2.0, r = 0.8;
  std::mt19937 random(1);
  std::uniform_real_distribution<double> angle(0.0, 2 * kPi), unit(0.0, 1.0);
  while (static_cast<int>(rows.size()) < n) {
    double u = angle(random), v = angle(random);
    if (unit(random) * (R + r) > R + r * std::cos(v)) continue;
    double ring = R + r * std::cos(v);
    rows.push_back({static_cast<float>(ring * std::cos(u)), static_cast<float>(ring * std::sin(u)),
                    static_cast<float>(r * std::sin(v))});
  }
  const double area = 4 * kPi * kPi * R * r;
  return std::sqrt(kNeighbours * area / (kPi * n));
}

double Cube4(int n, std::vector<std::vector<float>>& rows) {
  std::mt19937 random(2);
  std::uniform_real_distribution<float> coordinate(0.0f, 1.0f);
  rows.assign(n, std::vector<float>(4));
  for (auto& row : rows) {
    for (float& x : row) x = coordinate(random);
  }
  const double unitBall = kPi * kPi / 2;
  return std::pow(kNeighbours / (unitBall * n), 0.25);
}

PointSet MakePoints(const std::vector<std::vector<float>>& rows, unsigned int dimension) {
  PointSet points;
  points.dimension = dimension;
  points.points = std::make_unique<std::vector<LongVector>>();
  points.points->reserve(rows.size());
  for (const auto& row : rows) points.points->emplace_back(row.data(), static_cast<int>(dimension));
  points.count = static_cast<unsigned int>(rows.size());
  return points;
}

double MiB(long long bytes) {
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

void Report(const char* stage, double seconds, const std::string& detail) {
  std::printf("  %-34s %8.3f s   peak %8.1f MiB   %s\n", stage, seconds,
              MiB(bench_support::PeakResidentBytes()), detail.c_str());
  std::fflush(stdout);
}

// The counting and the reporting query of every point, as the neighbourhood graph makes them,
// without storing an edge.
double BallQueriesOnly(const PointSet& points, double sqRadius, long long& reported) {
  const int n = static_cast<int>(points.points->size());
  const int d = static_cast<int>(points.dimension);
  ANNpointArray data = annAllocPts(n, d);
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < d; ++c) data[i][c] = (*points.points)[i][c];
  }
  std::vector<ANNidx> indices(n);
  std::vector<ANNdist> distances(n);
  bench_support::Stopwatch watch;
  ANNkd_tree* tree = new ANNkd_tree(data, n, d, 1, ANN_KD_SUGGEST);
  reported = 0;
  for (int i = 0; i < n; ++i) {
    int k = tree->annkFRSearch(data[i], sqRadius, 0, indices.data(), distances.data(), 0.0);
    reported += tree->annkFRSearch(data[i], sqRadius, k, indices.data(), distances.data(), 0.0);
  }
  double seconds = watch.Seconds();
  delete tree;
  annDeallocPts(data);
  annClose();
  return seconds;
}

// The same draws and removals on both structures: `draws` landmarks, each followed by the
// removal of an equal share of the remaining members in a fixed random order.
template <typename Set>
double DrawAndRemove(int n, int draws, Set& set) {
  std::mt19937 random(3);
  std::vector<int> order(n);
  for (int v = 0; v < n; ++v) order[v] = v;
  std::shuffle(order.begin(), order.end(), random);
  std::vector<bool> present(n, true);
  const std::size_t share = static_cast<std::size_t>(n / std::max(draws, 1));
  std::size_t next = 0;
  std::srand(1);
  bench_support::Stopwatch watch;
  while (set.Size() > 0) {
    int drawn = set.Select(std::rand() % set.Size());
    set.Remove(drawn);
    present[drawn] = false;
    for (std::size_t removed = 0; removed < share && next < order.size(); ++next) {
      if (!present[order[next]]) continue;
      set.Remove(order[next]);
      present[order[next]] = false;
      ++removed;
    }
  }
  return watch.Seconds();
}

// The ordered set of the literal description, walked from its smallest member.
struct WalkedSet {
  std::set<int> members;
  explicit WalkedSet(int n) {
    for (int v = 0; v < n; ++v) members.insert(members.end(), v);
  }
  int Size() const { return static_cast<int>(members.size()); }
  int Select(int position) const { return *std::next(members.begin(), position); }
  void Remove(int v) { members.erase(v); }
};

void RunShape(const Shape& shape, int n, bool withWalkedBaseline) {
  std::vector<std::vector<float>> rows;
  const double epsilon = shape.generate(n, rows);
  PointSet points = MakePoints(rows, shape.dimension);
  rows = {};
  const float eps = static_cast<float>(epsilon);
  const float delta = static_cast<float>(kDeltaOverEpsilon * epsilon);
  const double sqEpsilon = static_cast<double>(eps * eps);
  const double sqDelta = static_cast<double>(delta * delta);
  std::printf("%s, %d points, epsilon %.5f, delta %.5f\n", shape.name, n, eps, delta);
  Report("input", 0.0, "");

  long long reported = 0;
  double queriesOnly = BallQueriesOnly(points, sqEpsilon, reported);
  Report("baseline: ball queries only", queriesOnly,
         "neighbours/point " + std::to_string(static_cast<double>(reported) / n - 1.0));

  SimpleGraph graph;
  bench_support::Stopwatch watch;
  ANNSearch::BuildDistanceGraph_ann(graph, points, sqEpsilon);
  double graphSeconds = watch.Seconds();
  Report("neighbourhood graph", graphSeconds,
         std::to_string(graph.EdgeNum()) + " edges, " + std::to_string(graphSeconds / queriesOnly) +
             "x the queries alone");

  std::map<int, int> landmarks;
  std::vector<int> colours(n, 0);
  watch = bench_support::Stopwatch();
  ANNSearch::Subsampling_EuclideanDistance(sqDelta, points, landmarks, colours);
  Report("subsampling, Euclidean", watch.Seconds(),
         std::to_string(landmarks.size()) + " landmarks");
  const int euclideanLandmarks = static_cast<int>(landmarks.size());

  watch = bench_support::Stopwatch();
  SimpleGraph coloured;
  ANNSearch::SetColorMappingAndExtractColoredGraph(colours, graph, coloured);
  Report("colouring", watch.Seconds(), std::to_string(coloured.EdgeNum()) + " edges kept");
  coloured = SimpleGraph();

  watch = bench_support::Stopwatch();
  ComputeEdgeWeights(points, graph);
  Report("edge weights (driver stage)", watch.Seconds(), "");

  std::map<int, int> graphLandmarks;
  watch = bench_support::Stopwatch();
  ANNSearch::Subsampling_GraphDistance(delta, graph, graphLandmarks, colours);
  Report("subsampling, graph distance", watch.Seconds(),
         std::to_string(graphLandmarks.size()) + " landmarks");

  ANNSearch::UnclaimedSet fenwick(n);
  double fast = DrawAndRemove(n, euclideanLandmarks, fenwick);
  std::string detail = std::to_string(euclideanLandmarks) + " draws";
  if (withWalkedBaseline) {
    WalkedSet walked(n);
    double slow = DrawAndRemove(n, euclideanLandmarks, walked);
    detail +=
        ", ordered-set walk " + std::to_string(slow) + " s = " + std::to_string(slow / fast) + "x";
  }
  Report("landmark draws and removals", fast, detail);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int a = 1; a < argc; ++a) sizes.push_back(std::atoi(argv[a]));
  if (sizes.empty()) sizes = {100000, 1000000};
  const Shape shapes[] = {{"torus surface in R^3", 3, Torus}, {"uniform cube in R^4", 4, Cube4}};
  for (const Shape& shape : shapes) {
    for (int n : sizes) {
      std::fflush(stdout);
      pid_t child = fork();
      if (child == 0) {
        RunShape(shape, n, n <= 100000);
        std::fflush(stdout);
        _exit(0);
      }
      int status = 0;
      waitpid(child, &status, 0);
      std::printf("\n");
    }
  }
  return 0;
}
