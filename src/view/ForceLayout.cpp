#include "view/ForceLayout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <unordered_map>

#include "io/Progress.h"

namespace View {
namespace {

// Repulsion reaches this many ideal edge lengths; past it a uniform grid skips the pair, so an
// iteration costs time in proportion to the vertices and edges.
constexpr double kReach = 3.0;
// Every iteration walks all vertices and edges: big graphs get fewer iterations.
constexpr double kWorkBudget = 4.0e7;
constexpr int kMostIterations = 400;
constexpr int kFewestIterations = 40;

struct Vec3 {
  double x = 0, y = 0, z = 0;
};

// The smallest whole number whose cube is at least n: the radius of a ball that holds n
// vertices spaced about one apart. Whole numbers keep the layout the same on every platform,
// where the math library's cube root may differ in the last bit.
double CubeRootCeiling(int n) {
  int root = 1;
  while (static_cast<std::int64_t>(root) * root * root < n) ++root;
  return root;
}

// A splitmix64 step: well-spread starting positions without the platform's random numbers.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

double Spread(std::uint64_t key, double radius) {
  return (static_cast<double>(Mix(key) >> 11) / 9007199254740992.0 * 2.0 - 1.0) * radius;
}

std::vector<Vec3> StartingPositions(int vertexCount) {
  std::vector<Vec3> positions(static_cast<std::size_t>(vertexCount));
  double radius = CubeRootCeiling(vertexCount);
  for (int i = 0; i < vertexCount; ++i) {
    std::uint64_t key = static_cast<std::uint64_t>(i) * 3;
    positions[i] = {Spread(key, radius), Spread(key + 1, radius), Spread(key + 2, radius)};
  }
  return positions;
}

std::int64_t CellKey(std::int64_t x, std::int64_t y, std::int64_t z) {
  const std::int64_t span = 1 << 20;
  return ((x + span / 2) * span + (y + span / 2)) * span + (z + span / 2);
}

std::int64_t CellOf(double coordinate) {
  return static_cast<std::int64_t>(std::floor(coordinate / kReach));
}

void AddRepulsion(const std::vector<Vec3>& positions, std::vector<Vec3>& forces) {
  std::unordered_map<std::int64_t, std::vector<int>> cells;
  for (int v = 0; v < static_cast<int>(positions.size()); ++v) {
    const Vec3& p = positions[v];
    cells[CellKey(CellOf(p.x), CellOf(p.y), CellOf(p.z))].push_back(v);
  }
  for (int v = 0; v < static_cast<int>(positions.size()); ++v) {
    const Vec3& p = positions[v];
    std::int64_t cx = CellOf(p.x), cy = CellOf(p.y), cz = CellOf(p.z);
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        for (std::int64_t dz = -1; dz <= 1; ++dz) {
          auto cell = cells.find(CellKey(cx + dx, cy + dy, cz + dz));
          if (cell == cells.end()) continue;
          for (int other : cell->second) {
            if (other == v) continue;
            Vec3 d{p.x - positions[other].x, p.y - positions[other].y, p.z - positions[other].z};
            double sq = std::max(d.x * d.x + d.y * d.y + d.z * d.z, 1e-9);
            if (sq > kReach * kReach) continue;
            // Fruchterman-Reingold: a push of 1/distance along the unit direction.
            forces[v].x += d.x / sq;
            forces[v].y += d.y / sq;
            forces[v].z += d.z / sq;
          }
        }
      }
    }
  }
}

void AddAttraction(const std::vector<Vec3>& positions, const std::vector<std::uint32_t>& edges,
                   std::vector<Vec3>& forces) {
  for (std::size_t e = 0; e + 1 < edges.size(); e += 2) {
    const Vec3& a = positions[edges[e]];
    const Vec3& b = positions[edges[e + 1]];
    Vec3 d{b.x - a.x, b.y - a.y, b.z - a.z};
    double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A pull of distance^2 along the unit direction.
    forces[edges[e]].x += d.x * length;
    forces[edges[e]].y += d.y * length;
    forces[edges[e]].z += d.z * length;
    forces[edges[e + 1]].x -= d.x * length;
    forces[edges[e + 1]].y -= d.y * length;
    forces[edges[e + 1]].z -= d.z * length;
  }
}

// A weak pull to the origin keeps separate components from drifting apart for ever.
void AddGravity(const std::vector<Vec3>& positions, std::vector<Vec3>& forces) {
  const double kGravity = 0.01;
  for (std::size_t v = 0; v < positions.size(); ++v) {
    forces[v].x -= kGravity * positions[v].x;
    forces[v].y -= kGravity * positions[v].y;
    forces[v].z -= kGravity * positions[v].z;
  }
}

// Moves each vertex along its force by at most `step`.
void Move(std::vector<Vec3>& positions, const std::vector<Vec3>& forces, double step) {
  for (std::size_t v = 0; v < positions.size(); ++v) {
    const Vec3& f = forces[v];
    double length = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
    if (length == 0.0) continue;
    double scale = std::min(length, step) / length;
    positions[v].x += f.x * scale;
    positions[v].y += f.y * scale;
    positions[v].z += f.z * scale;
  }
}

}  // namespace

std::vector<float> ForceLayout(int vertexCount, const std::vector<std::uint32_t>& edges) {
  std::vector<Vec3> positions = StartingPositions(vertexCount);
  double work = static_cast<double>(vertexCount) + static_cast<double>(edges.size());
  int iterations = static_cast<int>(std::clamp(kWorkBudget / std::max(work, 1.0),
                                               double{kFewestIterations}, double{kMostIterations}));
  double startStep = CubeRootCeiling(vertexCount);
  std::vector<Vec3> forces(positions.size());
  for (int iteration = 0; iteration < iterations; ++iteration) {
    Progress::Checkpoint();
    std::fill(forces.begin(), forces.end(), Vec3{});
    AddRepulsion(positions, forces);
    AddAttraction(positions, edges, forces);
    AddGravity(positions, forces);
    // Cooling: long moves first to untangle, short ones last to settle.
    double cooled = 1.0 - static_cast<double>(iteration) / iterations;
    Move(positions, forces, 0.02 + startStep * cooled);
  }
  std::vector<float> flat;
  flat.reserve(positions.size() * 3);
  for (const Vec3& p : positions) {
    flat.push_back(static_cast<float>(p.x));
    flat.push_back(static_cast<float>(p.y));
    flat.push_back(static_cast<float>(p.z));
  }
  return flat;
}

}  // namespace View
