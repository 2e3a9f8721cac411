#ifndef CORVANE_SAMPLERS_H
#define CORVANE_SAMPLERS_H

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "points/PointCloud.h"

// Synthetic shapes of known topology, the test inputs of corvane runs. Each sampler replaces
// the points of `set` and sets its dimension; the grid shapes also set its corners.

// n x n grid on the torus with centre radius R and tube radius r.
void SampleTorus(PointCloud& set, float R, float r, int n);
// Two perpendicular segments from -L to L through the origin, points s apart.
void SampleCrossLine(PointCloud& set, double s, double L);
// The octahedron subdivided `levels` times, its vertices on the sphere of radius r.
void SubdivideSphere(PointCloud& set, int levels, double r);
// a x b x c jittered grid on the product of a circle and a 2-sphere; different on every run.
void SampleCircleProductSphere(PointCloud& set, int a, int b, int c, float R);
// a x b grid on the product of two circles of radius R.
void SampleCircleProductCircle(PointCloud& set, int a, int b, float R);
// (m + 1) x (n + 1) latitude-longitude grid on the ellipsoid; a semi-axis of at most 0 fails.
void SampleEllipticalSphere(PointCloud& set, float a, float b, float c, int m, int n);
// Points drawn uniformly by area, reproducibly from `seed` on every platform.
void SampleTorusUniform(PointCloud& set, double R, double r, int count, std::uint32_t seed);
void SampleSphereUniform(PointCloud& set, double r, int count, std::uint32_t seed);

// ---- The shapes by name, as corvane-sample and the other front ends offer them ----

// Far beyond any useful test input, and small enough that building the set cannot exhaust
// memory on an ordinary machine.
constexpr double kMaxShapePoints = 20000000;

// A shape's parameters that do not fit together, or an unknown shape.
struct ShapeError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

enum class ShapeParameterKind { kPositiveReal, kPositiveWhole, kWhole, kSeed };

struct ShapeParameter {
  const char* name;
  ShapeParameterKind kind;
  const char* help;
  const char* defaultText;  // null for a required option
};

using ShapeValues = std::map<std::string, double>;

struct Shape {
  const char* name;
  const char* summary;
  std::vector<ShapeParameter> parameters;
  double (*pointCount)(const ShapeValues&);
  void (*generate)(const ShapeValues&, PointCloud&);
};

const std::vector<Shape>& Shapes();
// Throws ShapeError naming the known shapes.
const Shape& FindShape(const std::string& name);

// Whether `value` is one of the parameter's kind: a positive number that stays positive and
// finite as a float (the samplers take floats), or a whole number in the kind's range.
bool ShapeValueFits(const ShapeParameter& parameter, double value);
// What the refusal of a value that does not fit says it must be, e.g. "a positive number".
std::string ShapeValueExpectation(const ShapeParameter& parameter);
// Throws ShapeError when the values ask for more than kMaxShapePoints points.
void RequireShapeSize(const Shape& shape, const ShapeValues& values);
// Throws ShapeError when a sampled coordinate is not finite: values near the largest float
// make the samplers' arithmetic overflow, and inf and nan are no sample of the shape.
void RequireFinitePoints(const PointCloud& set);

#endif
