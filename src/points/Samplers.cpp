#include "points/Samplers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <initializer_list>
#include <limits>
#include <random>

#include "io/Failure.h"
#include "io/Progress.h"
#include "random/GlibcRandom.h"

// The angle constants are the rounded values the shapes have always been generated with;
// the full-precision ones would move every point.

static constexpr float kPi = 3.141592f;
static constexpr float kTwoPi = 6.283184f;

// Discards the old points and sets the dimension; the corners are the caller's business.
static void StartShape(PointCloud& set, PointDimension dimension) {
  PointCloud shape(dimension);
  shape.minCorner = std::move(set.minCorner);
  shape.maxCorner = std::move(set.maxCorner);
  set = std::move(shape);
}

static void SetCubeCorners(PointCloud& set, float half) {
  set.maxCorner.assign(set.Dimension(), half);
  set.minCorner.assign(set.Dimension(), -half);
}

void SampleTorus(PointCloud& set, float R, float r, int n) {
  StartShape(set, 3);
  set.maxCorner.assign(3, R + r);
  set.minCorner.assign(3, -R - r);
  float step = kTwoPi / n;
  float theta = 0;
  for (int i = 0; i < n; ++i) {
    float phi = 0;
    for (int j = 0; j < n; ++j) {
      Progress::CheckpointEvery(static_cast<std::size_t>(j));
      float ring = R + r * cosf(phi);
      set.Append({ring * cosf(theta), ring * sinf(theta), r * sinf(phi)});
      phi += step;
    }
    theta += step;
  }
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

void SampleCrossLine(PointCloud& set, double s, double L) {
  StartShape(set, 2);
  SetCubeCorners(set, static_cast<float>(L));
  int k = CrossLineSteps(s, L);
  set.Append({0.0f, 0.0f});
  for (int i = 0; i < k; ++i) {
    Progress::CheckpointEvery(static_cast<std::size_t>(i));
    float towardsEnd = static_cast<float>(i * s - L);
    float fromEnd = static_cast<float>(L - i * s);
    set.Append({towardsEnd, 0.0f});
    set.Append({fromEnd, 0.0f});
    set.Append({0.0f, towardsEnd});
    set.Append({0.0f, fromEnd});
  }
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
  SphereSubdivision(PointCloud& points, float r) : points_(points), r_(r) {}

  void Level() {
    next_.clear();
    std::size_t faceCount = faces_.size();
    for (std::size_t k = 0; k < faceCount; ++k) {
      Progress::CheckpointEvery(k);
      SplitFace(k);
    }
    edges_.swap(next_);
  }

 private:
  void SplitEdge(SphereEdge& edge) {
    if (edge.midpoint >= 0) return;
    points_.Append(PushedOut(points_.Point(edge.first), points_.Point(edge.second)).data());
    edge.midpoint = static_cast<int>(points_.Size()) - 1;
    edge.firstChild = AppendNextEdge(edge.first, edge.midpoint);
    edge.secondChild = AppendNextEdge(edge.midpoint, edge.second);
  }

  // The midpoint of a and b scaled to length 1, in single precision with the sum of squares in
  // coordinate order (a midpoint of squared length exactly 0 or 1 is kept), then to length r.
  std::array<float, 3> PushedOut(const float* a, const float* b) const {
    std::array<float, 3> middle;
    float squaredLength = 0.0f;
    for (int k = 0; k < 3; ++k) {
      middle[k] = (a[k] + b[k]) / 2.0f;
      squaredLength += middle[k] * middle[k];
    }
    const bool unit = squaredLength == 1.0f || squaredLength == 0.0f;
    const float length = unit ? 1.0f : sqrtf(squaredLength);
    for (float& x : middle) x = (unit ? x : x / length) * r_;
    return middle;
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

  PointCloud& points_;
  float r_;
  std::vector<SphereEdge> edges_{{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 4},
                                 {2, 4}, {3, 4}, {0, 5}, {1, 5}, {2, 5}, {3, 5}};
  std::vector<SphereFace> faces_{{0, 4, 5}, {1, 5, 6},  {2, 6, 7},   {3, 7, 4},
                                 {0, 8, 9}, {1, 9, 10}, {2, 10, 11}, {3, 11, 8}};
  std::vector<SphereEdge> next_;
};

}  // namespace

void SubdivideSphere(PointCloud& set, int levels, double r) {
  StartShape(set, 3);
  SetCubeCorners(set, static_cast<float>(r));
  const double octahedron[6][3] = {{1, 0, 0}, {0, -1, 0}, {-1, 0, 0},
                                   {0, 1, 0}, {0, 0, 1},  {0, 0, -1}};
  for (const auto& vertex : octahedron) {
    set.Append({static_cast<float>(vertex[0] * r), static_cast<float>(vertex[1] * r),
                static_cast<float>(vertex[2] * r)});
  }
  SphereSubdivision subdivision(set, static_cast<float>(r));
  for (int level = 0; level < levels; ++level) subdivision.Level();
}

// One draw of the C library's generator scaled to [0, 1].
static float UnitDraw(GlibcRandom& random) {
  return static_cast<float>(random.Next()) / static_cast<float>(std::numeric_limits<int>::max());
}

void SampleCircleProductSphere(PointCloud& set, int a, int b, int c, float R) {
  StartShape(set, 5);
  GlibcRandom random(static_cast<std::uint32_t>(std::time(nullptr)));
  float dTheta = kTwoPi / a, dPhi = kTwoPi / b, dPsi = kTwoPi / c;
  float theta = 0, phi = 0, psi = 0;
  for (int i = 0; i < a; ++i) {
    for (int j = 0; j < b; ++j) {
      for (int k = 0; k < c; ++k) {
        Progress::CheckpointEvery(static_cast<std::size_t>(k));
        float alpha = theta + UnitDraw(random) * dTheta;
        float beta = phi + UnitDraw(random) * dPhi;
        float gamma = psi + UnitDraw(random) * dPsi;
        set.Append({R * cosf(alpha), R * sinf(alpha), R * cosf(beta) * cosf(gamma),
                    R * cosf(beta) * sinf(gamma), R * sinf(beta)});
        psi += dPsi;
      }
      phi += dPhi;
    }
    theta += dTheta;
  }
}

void SampleCircleProductCircle(PointCloud& set, int a, int b, float R) {
  StartShape(set, 4);
  float dTheta = kTwoPi / a, dPhi = kTwoPi / b;
  float theta = 0, phi = 0;
  for (int i = 0; i < a; ++i) {
    for (int j = 0; j < b; ++j) {
      Progress::CheckpointEvery(static_cast<std::size_t>(j));
      set.Append({R * cosf(theta), R * sinf(theta), R * cosf(phi), R * sinf(phi)});
      phi += dPhi;
    }
    theta += dTheta;
  }
}

void SampleEllipticalSphere(PointCloud& set, float a, float b, float c, int m, int n) {
  if (a <= 0 || b <= 0 || c <= 0) Fail("Elliptical axis ZERO");
  StartShape(set, 3);
  float dTheta = kPi / m, dPhi = kTwoPi / n;
  float theta = -kPi / 2, phi = -kPi;
  for (int i = 0; i <= m; ++i) {
    for (int j = 0; j <= n; ++j) {
      Progress::CheckpointEvery(static_cast<std::size_t>(j));
      set.Append({a * cosf(theta) * cosf(phi), b * cosf(theta) * sinf(phi), c * sinf(theta)});
      phi += dPhi;
    }
    theta += dTheta;
  }
  float largest = a;
  if (b > largest) largest = b;
  if (c > largest) largest = c;
  SetCubeCorners(set, largest);
}

// ---- Uniform samples with a generator whose sequence is the same on every platform ----

namespace {

constexpr double kTwoPiDouble = 6.283185307179586;

// A double in [0, 1) from 53 bits of two draws. The standard distributions may differ
// between library implementations; this derivation does not.
double UniformUnit(std::mt19937& generator) {
  double high = static_cast<double>(generator() >> 5);
  double low = static_cast<double>(generator() >> 6);
  return (high * 67108864.0 + low) / 9007199254740992.0;
}

void StartUniformSet(PointCloud& set, float half) {
  set = PointCloud(3);
  set.maxCorner.assign(3, half);
  set.minCorner.assign(3, -half);
}

void AppendPoint(PointCloud& set, double x, double y, double z) {
  const float coordinates[3] = {static_cast<float>(x), static_cast<float>(y),
                                static_cast<float>(z)};
  set.Append(coordinates);
}

// The area element of the torus at tube angle phi is proportional to R + r cos phi, so a
// tube angle drawn uniformly is kept with probability (R + r cos phi) / (R + r).
double AreaUniformTubeAngle(double R, double r, std::mt19937& generator) {
  while (true) {
    double phi = kTwoPiDouble * UniformUnit(generator);
    double keep = UniformUnit(generator);
    if (keep * (R + r) < R + r * std::cos(phi)) return phi;
  }
}

}  // namespace

void SampleTorusUniform(PointCloud& set, double R, double r, int count, std::uint32_t seed) {
  std::mt19937 generator(seed);
  StartUniformSet(set, static_cast<float>(R + r));
  for (int i = 0; i < count; ++i) {
    Progress::CheckpointEvery(static_cast<std::size_t>(i));
    double phi = AreaUniformTubeAngle(R, r, generator);
    double theta = kTwoPiDouble * UniformUnit(generator);
    double ring = R + r * std::cos(phi);
    AppendPoint(set, ring * std::cos(theta), ring * std::sin(theta), r * std::sin(phi));
  }
}

// Archimedes: the height of a uniform point of the sphere is uniform in [-r, r].
void SampleSphereUniform(PointCloud& set, double r, int count, std::uint32_t seed) {
  std::mt19937 generator(seed);
  StartUniformSet(set, static_cast<float>(r));
  for (int i = 0; i < count; ++i) {
    Progress::CheckpointEvery(static_cast<std::size_t>(i));
    double z = 2 * UniformUnit(generator) - 1;
    double theta = kTwoPiDouble * UniformUnit(generator);
    double ring = std::sqrt(1 - z * z);
    AppendPoint(set, r * ring * std::cos(theta), r * ring * std::sin(theta), r * z);
  }
}

namespace {

int Whole(const ShapeValues& values, const char* name) {
  return static_cast<int>(values.at(name));
}
float Real(const ShapeValues& values, const char* name) {
  return static_cast<float>(values.at(name));
}

void RequireRingTorus(const ShapeValues& v) {
  if (!(v.at("r") < v.at("R"))) {
    throw ShapeError("the tube radius --r must be smaller than the centre radius --R");
  }
}

const ShapeParameter kSeedParameter{"seed", ShapeParameterKind::kSeed,
                                    "generator seed, 0 to 4294967295", "1"};
const ShapeParameter kOutputCountParameter{"count", ShapeParameterKind::kPositiveWhole,
                                           "number of points", nullptr};

}  // namespace

const std::vector<Shape>& Shapes() {
  static const std::vector<Shape> shapes{
      {"torus",
       "n x n grid of points on the torus with centre radius R and tube radius r",
       {{"R", ShapeParameterKind::kPositiveReal, "centre radius", nullptr},
        {"r", ShapeParameterKind::kPositiveReal, "tube radius, smaller than R", nullptr},
        {"n", ShapeParameterKind::kPositiveWhole, "steps around each circle", nullptr}},
       [](const ShapeValues& v) { return std::pow(v.at("n"), 2); },
       [](const ShapeValues& v, PointCloud& set) {
         RequireRingTorus(v);
         SampleTorus(set, Real(v, "R"), Real(v, "r"), Whole(v, "n"));
       }},
      {"torus-uniform",
       "points drawn uniformly by area on the torus with centre radius R and tube radius r",
       {{"R", ShapeParameterKind::kPositiveReal, "centre radius", nullptr},
        {"r", ShapeParameterKind::kPositiveReal, "tube radius, smaller than R", nullptr},
        kOutputCountParameter,
        kSeedParameter},
       [](const ShapeValues& v) { return v.at("count"); },
       [](const ShapeValues& v, PointCloud& set) {
         RequireRingTorus(v);
         SampleTorusUniform(set, v.at("R"), v.at("r"), Whole(v, "count"),
                            static_cast<std::uint32_t>(v.at("seed")));
       }},
      {"crossline",
       "two perpendicular segments from -L to L through the origin, points s apart",
       {{"s", ShapeParameterKind::kPositiveReal, "spacing", nullptr},
        {"L", ShapeParameterKind::kPositiveReal, "half length", nullptr}},
       [](const ShapeValues& v) { return 1 + 4 * std::floor(v.at("L") / v.at("s")); },
       [](const ShapeValues& v, PointCloud& set) { SampleCrossLine(set, v.at("s"), v.at("L")); }},
      {"sphere",
       "the octahedron subdivided --levels times, its vertices on the sphere of radius r",
       {{"levels", ShapeParameterKind::kWhole, "subdivision levels, 0 for the octahedron", nullptr},
        {"r", ShapeParameterKind::kPositiveReal, "radius", nullptr}},
       [](const ShapeValues& v) { return std::pow(4.0, v.at("levels") + 1) + 2; },
       [](const ShapeValues& v, PointCloud& set) {
         SubdivideSphere(set, Whole(v, "levels"), v.at("r"));
       }},
      {"sphere-uniform",
       "points drawn uniformly on the sphere of radius r",
       {{"r", ShapeParameterKind::kPositiveReal, "radius", nullptr},
        kOutputCountParameter,
        kSeedParameter},
       [](const ShapeValues& v) { return v.at("count"); },
       [](const ShapeValues& v, PointCloud& set) {
         SampleSphereUniform(set, v.at("r"), Whole(v, "count"),
                             static_cast<std::uint32_t>(v.at("seed")));
       }},
      {"circle-sphere",
       "a x b x c jittered grid on the product of a circle and a 2-sphere, both of radius R "
       "(different points on every run)",
       {{"a", ShapeParameterKind::kPositiveWhole, "steps around the circle", nullptr},
        {"b", ShapeParameterKind::kPositiveWhole, "latitude steps of the sphere", nullptr},
        {"c", ShapeParameterKind::kPositiveWhole, "longitude steps of the sphere", nullptr},
        {"R", ShapeParameterKind::kPositiveReal, "radius", nullptr}},
       [](const ShapeValues& v) { return v.at("a") * v.at("b") * v.at("c"); },
       [](const ShapeValues& v, PointCloud& set) {
         SampleCircleProductSphere(set, Whole(v, "a"), Whole(v, "b"), Whole(v, "c"), Real(v, "R"));
       }},
      {"circle-circle",
       "a x b grid on the product of two circles of radius R (a torus in 4 dimensions)",
       {{"a", ShapeParameterKind::kPositiveWhole, "steps around the first circle", nullptr},
        {"b", ShapeParameterKind::kPositiveWhole, "steps around the second circle", nullptr},
        {"R", ShapeParameterKind::kPositiveReal, "radius", nullptr}},
       [](const ShapeValues& v) { return v.at("a") * v.at("b"); },
       [](const ShapeValues& v, PointCloud& set) {
         SampleCircleProductCircle(set, Whole(v, "a"), Whole(v, "b"), Real(v, "R"));
       }},
      {"ellipsoid",
       "(m + 1) x (n + 1) latitude-longitude grid on the ellipsoid with semi-axes a, b, c",
       {{"a", ShapeParameterKind::kPositiveReal, "semi-axis along x", nullptr},
        {"b", ShapeParameterKind::kPositiveReal, "semi-axis along y", nullptr},
        {"c", ShapeParameterKind::kPositiveReal, "semi-axis along z", nullptr},
        {"m", ShapeParameterKind::kPositiveWhole, "latitude steps", nullptr},
        {"n", ShapeParameterKind::kPositiveWhole, "longitude steps", nullptr}},
       [](const ShapeValues& v) { return (v.at("m") + 1) * (v.at("n") + 1); },
       [](const ShapeValues& v, PointCloud& set) {
         SampleEllipticalSphere(set, Real(v, "a"), Real(v, "b"), Real(v, "c"), Whole(v, "m"),
                                Whole(v, "n"));
       }},
  };
  return shapes;
}

namespace {

double LowestWhole(const ShapeParameter& parameter) {
  return parameter.kind == ShapeParameterKind::kPositiveWhole ? 1 : 0;
}

double HighestWhole(const ShapeParameter& parameter) {
  return parameter.kind == ShapeParameterKind::kSeed ? std::numeric_limits<std::uint32_t>::max()
                                                     : std::numeric_limits<int>::max();
}

}  // namespace

bool ShapeValueFits(const ShapeParameter& parameter, double value) {
  if (parameter.kind == ShapeParameterKind::kPositiveReal) {
    return value > 0 && value <= std::numeric_limits<float>::max() && static_cast<float>(value) > 0;
  }
  return value == std::floor(value) && value >= LowestWhole(parameter) &&
         value <= HighestWhole(parameter);
}

std::string ShapeValueExpectation(const ShapeParameter& parameter) {
  if (parameter.kind == ShapeParameterKind::kPositiveReal) return "a positive number";
  return "a whole number from " + std::to_string(static_cast<long long>(LowestWhole(parameter))) +
         " to " + std::to_string(static_cast<long long>(HighestWhole(parameter)));
}

void RequireShapeSize(const Shape& shape, const ShapeValues& values) {
  if (!(shape.pointCount(values) <= kMaxShapePoints)) {
    throw ShapeError("these options ask for more than " +
                     std::to_string(static_cast<long>(kMaxShapePoints)) + " points");
  }
}

void RequireFinitePoints(const PointCloud& set) {
  const Coordinate* coordinates = set.Data();
  const std::size_t count = set.Size() * set.Dimension();
  if (!std::all_of(coordinates, coordinates + count, [](float x) { return std::isfinite(x); })) {
    throw ShapeError("these options give coordinates beyond the range of a float");
  }
}

const Shape& FindShape(const std::string& name) {
  for (const Shape& shape : Shapes()) {
    if (name == shape.name) return shape;
  }
  std::string known;
  for (const Shape& shape : Shapes()) known += std::string(known.empty() ? "" : ", ") + shape.name;
  throw ShapeError("unknown shape '" + name + "'; the shapes are " + known);
}
