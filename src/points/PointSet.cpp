#include "points/PointSet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <iostream>
#include <limits>
#include <set>
#include <string>

#include "io/Failure.h"
#include "io/TextIO.h"

PointSet::PointSet(const PointSet& o)
    : minCorner(o.minCorner),
      maxCorner(o.maxCorner),
      count(o.count),
      dimension(o.dimension),
      points(o.points ? std::make_unique<std::vector<LongVector>>(*o.points)
                      : std::make_unique<std::vector<LongVector>>()) {}

// The dimension line: an unsigned decimal number at the start of the line. A leading minus
// sign or a value beyond 32 bits is refused with the text as written; text that is not a
// number counts as 0.
static unsigned int ParseDimensionLine(std::string_view line) {
  std::size_t end = line.front() == '-' ? 1 : 0;
  while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
  std::string_view token = line.substr(0, end);
  if (token == "-") Fail("Invalid dimension 0");
  unsigned long long value = 0;
  bool tooLarge = false;
  for (char c : token.substr(line.front() == '-' ? 1 : 0)) {
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 0xFFFFFFFFull) {
      tooLarge = true;
      break;
    }
  }
  if (line.front() == '-' || tooLarge) Fail("Invalid dimension " + std::string(token));
  if (value == 0) Fail("Invalid dimension 0");
  return static_cast<unsigned int>(value);
}

// Reads the first `dimension` numbers of a point line straight into a new point at the end of
// `points`; false when the line holds fewer readable numbers. Those take at least
// 2 dimension - 1 characters, so a line too short for them is refused before the point's
// array is allocated, which bounds every allocation by the file's size.
static bool ParsePointLine(std::string_view line, unsigned int dimension,
                           std::vector<LongVector>& points) {
  if (line.size() + 1 < 2 * static_cast<std::size_t>(dimension)) return false;
  LongVector& point = points.emplace_back(static_cast<int>(dimension));
  TextIO::Scanner scanner(line);
  for (int k = 0; k < point.dimension; ++k) {
    if (!scanner.ReadFloat(point.values[k])) return false;
  }
  return true;
}

static void ExtendCorners(const LongVector& point, LongVector& minCorner, LongVector& maxCorner) {
  for (int j = 0; j < point.dimension; ++j) {
    if (point[j] > maxCorner[j]) maxCorner[j] = point[j];
    if (minCorner[j] > point[j]) minCorner[j] = point[j];
  }
}

void PointSet::ReadPointsFromFile(const char* fileName) {
  std::cout << "Reading < " << fileName << " > " << std::endl;
  points = std::make_unique<std::vector<LongVector>>();
  std::string text;
  if (!TextIO::ReadWholeFile(fileName, text)) Fail(std::string("Can NOT open file ") + fileName);

  // One entry per line is an upper bound on the points and spares the list's regrowth.
  points->reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
  bool haveDimension = false;
  LongVector lower, upper;
  TextIO::ForEachLine(text, [&](std::string_view line, std::size_t lineNumber) {
    if (!TextIO::IsDataLine(line, true)) return true;
    if (!haveDimension) {
      dimension = ParseDimensionLine(line);
      haveDimension = true;
      return true;
    }
    if (!ParsePointLine(line, dimension, *points)) {
      Fail("Invalid point at line " + std::to_string(lineNumber) + " of " + fileName +
           ": fewer than " + std::to_string(dimension) + " numbers");
    }
    if (points->size() == 1) {
      lower = points->back();
      upper = points->back();
    } else {
      ExtendCorners(points->back(), lower, upper);
    }
    return true;
  });
  minCorner = std::move(lower);
  maxCorner = std::move(upper);
  count = static_cast<unsigned int>(points->size());
  std::cout << "---- Done ---- V[" << count << "]" << std::endl << std::endl;
}

void PointSet::WriteBackToFile(const char* fileName) {
  std::cout << "wrting... " << fileName << std::endl;
  std::string text = std::to_string(dimension) + "\n";
  if (points) {
    for (const LongVector& point : *points) {
      for (int j = 0; j < point.dimension; ++j) {
        TextIO::AppendFloat(text, point[j]);
        text.push_back(' ');
      }
      text.push_back('\n');
    }
  }
  TextIO::WriteWholeFileOrFail(fileName, text);
  std::cout << "Done... " << count << std::endl;
}

void PointSet::WriteColorMappingBackToFile(const char* fileName, int colorCount,
                                           std::vector<int>& colours) {
  std::cout << "wrting... " << std::endl;
  std::string text = std::to_string(colorCount) + "\n";
  for (int colour : colours) text += std::to_string(colour) + " ";
  text.push_back('\n');
  TextIO::WriteWholeFileOrFail(fileName, text);
  std::cout << "Done... " << colorCount << std::endl;
}

void PointSet::CreateSubset(PointSet& target, std::map<int, int>& landmarks) {
  target.maxCorner = maxCorner;
  target.minCorner = minCorner;
  target.dimension = dimension;
  target.count = static_cast<unsigned int>(landmarks.size());
  target.points = std::make_unique<std::vector<LongVector>>(target.count);
  for (const auto& [index, ordinal] : landmarks) {
    bool valid = ordinal >= 0 && static_cast<unsigned>(ordinal) < target.count && index >= 0 &&
                 points && static_cast<std::size_t>(index) < points->size();
    if (valid) (*target.points)[ordinal] = (*points)[index];
  }
}

void PointSet::ResampleByLandmarks(std::map<int, int> ordinals, PointSet& target) {
  target.maxCorner = maxCorner;
  target.minCorner = minCorner;
  target.dimension = dimension;
  target.count = static_cast<unsigned int>(ordinals.size());
  target.points = std::make_unique<std::vector<LongVector>>();
  for (int i = 0; static_cast<std::size_t>(i) < ordinals.size(); ++i) {
    auto entry = ordinals.find(i);
    if (entry == ordinals.end() || !points || entry->second < 0 ||
        static_cast<std::size_t>(entry->second) >= points->size()) {
      continue;
    }
    target.points->push_back((*points)[entry->second]);
  }
  target.count = static_cast<unsigned int>(target.points->size());
}

void PointSet::ClearDuplicatedCopy(const char* fileName) {
  std::set<LongVector, LongVectorLessThan> distinct;
  if (points) {
    for (unsigned int i = 0; i < count && i < points->size(); ++i) distinct.insert((*points)[i]);
  }
  if (distinct.size() < count) {
    std::cout << "DUPLICATED COPIES FOUND" << std::endl;
    points = std::make_unique<std::vector<LongVector>>(distinct.begin(), distinct.end());
    count = static_cast<unsigned int>(points->size());
  } else {
    std::cout << "THERE IS NO COPIES" << std::endl;
  }
  WriteBackToFile(fileName);
}

// ---- Synthetic shapes ----
// The angle constants are the rounded values the shapes have always been generated with;
// the full-precision ones would move every point.

static constexpr float kPi = 3.141592f;
static constexpr float kTwoPi = 6.283184f;

static LongVector MakePoint(std::initializer_list<float> coordinates) {
  return LongVector(coordinates.begin(), static_cast<int>(coordinates.size()));
}

// Discards the old points and sets the dimension; the corners are the caller's business.
static void StartShape(PointSet& set, unsigned int dimension) {
  set.dimension = dimension;
  set.points = std::make_unique<std::vector<LongVector>>();
}

static void SetCubeCorners(PointSet& set, float half) {
  int dimension = static_cast<int>(set.dimension);
  set.maxCorner = LongVector(half, dimension);
  set.minCorner = LongVector(-half, dimension);
}

static void FinishShape(PointSet& set) {
  set.count = static_cast<unsigned int>(set.points->size());
}

void PointSet::SampleTorus(float R, float r, int n) {
  StartShape(*this, 3);
  maxCorner = LongVector(R + r, 3);
  minCorner = LongVector(-R - r, 3);
  float step = kTwoPi / n;
  float theta = 0;
  for (int i = 0; i < n; ++i) {
    float phi = 0;
    for (int j = 0; j < n; ++j) {
      float ring = R + r * cosf(phi);
      points->push_back(MakePoint({ring * cosf(theta), ring * sinf(theta), r * sinf(phi)}));
      phi += step;
    }
    theta += step;
  }
  FinishShape(*this);
}

void PointSet::SampleSphere(float, float r) {
  std::cout << "NOT IMPLEMENTED " << std::endl;
  StartShape(*this, 3);
  SetCubeCorners(*this, r);
  FinishShape(*this);
}

// Steps from the end of each segment towards the origin. A spacing of zero or less, or a
// segment shorter than one step, leaves the origin alone; a step count beyond the int range
// is held at its largest value rather than converted out of range.
static int CrossLineSteps(double s, double L) {
  double ratio = L / s;
  if (!(s > 0 && ratio >= 1)) return 0;
  if (ratio >= static_cast<double>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  return static_cast<int>(ratio);
}

void PointSet::SampleCrossLine(double s, double L) {
  StartShape(*this, 2);
  SetCubeCorners(*this, static_cast<float>(L));
  int k = CrossLineSteps(s, L);
  points->push_back(MakePoint({0.0f, 0.0f}));
  for (int i = 0; i < k; ++i) {
    float towardsEnd = static_cast<float>(i * s - L);
    float fromEnd = static_cast<float>(L - i * s);
    points->push_back(MakePoint({towardsEnd, 0.0f}));
    points->push_back(MakePoint({fromEnd, 0.0f}));
    points->push_back(MakePoint({0.0f, towardsEnd}));
    points->push_back(MakePoint({0.0f, fromEnd}));
  }
  FinishShape(*this);
}

void PointSet::SampleCrossPlane(double, double L) {
  StartShape(*this, 3);
  SetCubeCorners(*this, static_cast<float>(L));
  FinishShape(*this);
}

namespace {

struct SphereEdge {
  int first;
  int second;
  int midpoint = -1;
  int firstChild = -1;
  int secondChild = -1;
};

using SphereFace = std::array<int, 3>;

// Splits every edge of the mesh and every face into four, pushing the new midpoints out to
// the sphere of radius r.
class SphereSubdivision {
 public:
  SphereSubdivision(std::vector<LongVector>& points, float r) : points_(points), r_(r) {}

  void Level() {
    next_.clear();
    std::size_t faceCount = faces_.size();
    for (std::size_t k = 0; k < faceCount; ++k) SplitFace(k);
    edges_.swap(next_);
  }

 private:
  void SplitEdge(SphereEdge& edge) {
    if (edge.midpoint >= 0) return;
    LongVector middle = (points_[edge.first] + points_[edge.second]) / 2.0f;
    unitize(middle);
    points_.push_back(middle * r_);
    edge.midpoint = static_cast<int>(points_.size()) - 1;
    edge.firstChild = AppendNextEdge(edge.first, edge.midpoint);
    edge.secondChild = AppendNextEdge(edge.midpoint, edge.second);
  }

  int AppendNextEdge(int first, int second) {
    next_.push_back(SphereEdge{first, second});
    return static_cast<int>(next_.size()) - 1;
  }

  static int SharedVertex(const SphereEdge& e1, const SphereEdge& e2) {
    return e1.first == e2.first || e1.first == e2.second ? e1.first : e1.second;
  }

  static int ChildTouching(const SphereEdge& edge, int vertex) {
    return edge.first == vertex ? edge.firstChild : edge.secondChild;
  }

  void SplitFace(std::size_t k) {
    for (int e : faces_[k]) SplitEdge(edges_[e]);
    SphereFace inner;
    for (int t = 0; t < 3; ++t) {
      const SphereEdge& e1 = edges_[faces_[k][t]];
      const SphereEdge& e2 = edges_[faces_[k][(t + 1) % 3]];
      int shared = SharedVertex(e1, e2);
      inner[t] = AppendNextEdge(e1.midpoint, e2.midpoint);
      faces_.push_back({inner[t], ChildTouching(e1, shared), ChildTouching(e2, shared)});
    }
    faces_[k] = {inner[2], inner[1], inner[0]};
  }

  std::vector<LongVector>& points_;
  float r_;
  std::vector<SphereEdge> edges_{{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 4},
                                 {2, 4}, {3, 4}, {0, 5}, {1, 5}, {2, 5}, {3, 5}};
  std::vector<SphereFace> faces_{{0, 4, 5}, {1, 5, 6},  {2, 6, 7},   {3, 7, 4},
                                 {0, 8, 9}, {1, 9, 10}, {2, 10, 11}, {3, 11, 8}};
  std::vector<SphereEdge> next_;
};

}  // namespace

void PointSet::SubdivideSphere(int levels, double r) {
  StartShape(*this, 3);
  SetCubeCorners(*this, static_cast<float>(r));
  const double octahedron[6][3] = {{1, 0, 0}, {0, -1, 0}, {-1, 0, 0},
                                   {0, 1, 0}, {0, 0, 1},  {0, 0, -1}};
  for (const auto& vertex : octahedron) {
    points->push_back(
        MakePoint({static_cast<float>(vertex[0] * r), static_cast<float>(vertex[1] * r),
                   static_cast<float>(vertex[2] * r)}));
  }
  SphereSubdivision subdivision(*points, static_cast<float>(r));
  for (int level = 0; level < levels; ++level) subdivision.Level();
  FinishShape(*this);
}

// One draw of the platform generator scaled to [0, 1].
static float UnitDraw() {
  return static_cast<float>(std::rand()) / static_cast<float>(std::numeric_limits<int>::max());
}

void PointSet::SampleCircleProductSphere(int a, int b, int c, float R) {
  StartShape(*this, 5);
  std::srand(static_cast<unsigned int>(std::time(nullptr)));
  float dTheta = kTwoPi / a, dPhi = kTwoPi / b, dPsi = kTwoPi / c;
  float theta = 0, phi = 0, psi = 0;
  for (int i = 0; i < a; ++i) {
    for (int j = 0; j < b; ++j) {
      for (int k = 0; k < c; ++k) {
        float alpha = theta + UnitDraw() * dTheta;
        float beta = phi + UnitDraw() * dPhi;
        float gamma = psi + UnitDraw() * dPsi;
        points->push_back(MakePoint({R * cosf(alpha), R * sinf(alpha), R * cosf(beta) * cosf(gamma),
                                     R * cosf(beta) * sinf(gamma), R * sinf(beta)}));
        psi += dPsi;
      }
      phi += dPhi;
    }
    theta += dTheta;
  }
  FinishShape(*this);
}

void PointSet::SampleCircleProductCircle(int a, int b, float R) {
  StartShape(*this, 4);
  float dTheta = kTwoPi / a, dPhi = kTwoPi / b;
  float theta = 0, phi = 0;
  for (int i = 0; i < a; ++i) {
    for (int j = 0; j < b; ++j) {
      points->push_back(
          MakePoint({R * cosf(theta), R * sinf(theta), R * cosf(phi), R * sinf(phi)}));
      phi += dPhi;
    }
    theta += dTheta;
  }
  FinishShape(*this);
}

void PointSet::SampleEllipticalSphere(float a, float b, float c, int m, int n) {
  if (a <= 0 || b <= 0 || c <= 0) Fail("Elliptical axis ZERO");
  StartShape(*this, 3);
  float dTheta = kPi / m, dPhi = kTwoPi / n;
  float theta = -kPi / 2, phi = -kPi;
  for (int i = 0; i <= m; ++i) {
    for (int j = 0; j <= n; ++j) {
      points->push_back(
          MakePoint({a * cosf(theta) * cosf(phi), b * cosf(theta) * sinf(phi), c * sinf(theta)}));
      phi += dPhi;
    }
    theta += dTheta;
  }
  float largest = a;
  if (b > largest) largest = b;
  if (c > largest) largest = c;
  SetCubeCorners(*this, largest);
  FinishShape(*this);
}
