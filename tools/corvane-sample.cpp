// corvane-sample: writes a point file of a shape of known topology, the test input for a
// corvane run.
//
//   corvane-sample SHAPE [options] -O FILE
//   corvane-sample -h
//
// Exit status: 0 when the file is written, 2 for a rejected command line, 1 for any other
// failure.

#include <boost/program_options.hpp>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <map>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "io/Failure.h"
#include "points/PointSet.h"

namespace po = boost::program_options;

namespace {

// Far beyond any useful test input, and small enough that building the set cannot exhaust
// memory on an ordinary machine.
constexpr double kMaxPoints = 20000000;
constexpr double kTwoPi = 6.283185307179586;

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---- Uniform samples with a generator whose sequence is the same on every platform ----

// A double in [0, 1) from 53 bits of two draws. The standard distributions may differ
// between library implementations; this derivation does not.
double UniformUnit(std::mt19937& generator) {
  double high = static_cast<double>(generator() >> 5);
  double low = static_cast<double>(generator() >> 6);
  return (high * 67108864.0 + low) / 9007199254740992.0;
}

void StartUniformSet(PointSet& set, float half) {
  set.dimension = 3;
  set.points = std::make_unique<std::vector<LongVector>>();
  set.maxCorner = LongVector(half, 3);
  set.minCorner = LongVector(-half, 3);
}

void AppendPoint(PointSet& set, double x, double y, double z) {
  const float coordinates[3] = {static_cast<float>(x), static_cast<float>(y),
                                static_cast<float>(z)};
  set.points->emplace_back(coordinates, 3);
}

// The area element of the torus at tube angle phi is proportional to R + r cos phi, so a
// tube angle drawn uniformly is kept with probability (R + r cos phi) / (R + r).
double AreaUniformTubeAngle(double R, double r, std::mt19937& generator) {
  while (true) {
    double phi = kTwoPi * UniformUnit(generator);
    double keep = UniformUnit(generator);
    if (keep * (R + r) < R + r * std::cos(phi)) return phi;
  }
}

void SampleTorusUniform(double R, double r, int count, std::uint32_t seed, PointSet& set) {
  std::mt19937 generator(seed);
  StartUniformSet(set, static_cast<float>(R + r));
  for (int i = 0; i < count; ++i) {
    double phi = AreaUniformTubeAngle(R, r, generator);
    double theta = kTwoPi * UniformUnit(generator);
    double ring = R + r * std::cos(phi);
    AppendPoint(set, ring * std::cos(theta), ring * std::sin(theta), r * std::sin(phi));
  }
  set.count = static_cast<unsigned int>(set.points->size());
}

// Archimedes: the height of a uniform point of the sphere is uniform in [-r, r].
void SampleSphereUniform(double r, int count, std::uint32_t seed, PointSet& set) {
  std::mt19937 generator(seed);
  StartUniformSet(set, static_cast<float>(r));
  for (int i = 0; i < count; ++i) {
    double z = 2 * UniformUnit(generator) - 1;
    double theta = kTwoPi * UniformUnit(generator);
    double ring = std::sqrt(1 - z * z);
    AppendPoint(set, r * ring * std::cos(theta), r * ring * std::sin(theta), r * z);
  }
  set.count = static_cast<unsigned int>(set.points->size());
}

// ---- Shapes and their options ----

enum class Kind { kPositiveReal, kPositiveWhole, kWhole, kSeed };

struct Parameter {
  const char* name;
  Kind kind;
  const char* help;
  const char* defaultText;  // null for a required option
};

using Values = std::map<std::string, double>;

int Whole(const Values& values, const char* name) {
  return static_cast<int>(values.at(name));
}
float Real(const Values& values, const char* name) {
  return static_cast<float>(values.at(name));
}

struct Shape {
  const char* name;
  const char* summary;
  std::vector<Parameter> parameters;
  double (*pointCount)(const Values&);
  void (*generate)(const Values&, PointSet&);
};

void RequireRingTorus(const Values& v) {
  if (!(v.at("r") < v.at("R"))) {
    throw UsageError("the tube radius --r must be smaller than the centre radius --R");
  }
}

const Parameter kSeedParameter{"seed", Kind::kSeed, "generator seed, 0 to 4294967295", "1"};
const Parameter kOutputCountParameter{"count", Kind::kPositiveWhole, "number of points", nullptr};

const std::vector<Shape>& Shapes() {
  static const std::vector<Shape> shapes{
      {"torus",
       "n x n grid of points on the torus with centre radius R and tube radius r",
       {{"R", Kind::kPositiveReal, "centre radius", nullptr},
        {"r", Kind::kPositiveReal, "tube radius, smaller than R", nullptr},
        {"n", Kind::kPositiveWhole, "steps around each circle", nullptr}},
       [](const Values& v) { return std::pow(v.at("n"), 2); },
       [](const Values& v, PointSet& set) {
         RequireRingTorus(v);
         set.SampleTorus(Real(v, "R"), Real(v, "r"), Whole(v, "n"));
       }},
      {"torus-uniform",
       "points drawn uniformly by area on the torus with centre radius R and tube radius r",
       {{"R", Kind::kPositiveReal, "centre radius", nullptr},
        {"r", Kind::kPositiveReal, "tube radius, smaller than R", nullptr},
        kOutputCountParameter,
        kSeedParameter},
       [](const Values& v) { return v.at("count"); },
       [](const Values& v, PointSet& set) {
         RequireRingTorus(v);
         SampleTorusUniform(v.at("R"), v.at("r"), Whole(v, "count"),
                            static_cast<std::uint32_t>(v.at("seed")), set);
       }},
      {"crossline",
       "two perpendicular segments from -L to L through the origin, points s apart",
       {{"s", Kind::kPositiveReal, "spacing", nullptr},
        {"L", Kind::kPositiveReal, "half length", nullptr}},
       [](const Values& v) { return 1 + 4 * std::floor(v.at("L") / v.at("s")); },
       [](const Values& v, PointSet& set) { set.SampleCrossLine(v.at("s"), v.at("L")); }},
      {"sphere",
       "the octahedron subdivided --levels times, its vertices on the sphere of radius r",
       {{"levels", Kind::kWhole, "subdivision levels, 0 for the octahedron", nullptr},
        {"r", Kind::kPositiveReal, "radius", nullptr}},
       [](const Values& v) { return std::pow(4.0, v.at("levels") + 1) + 2; },
       [](const Values& v, PointSet& set) { set.SubdivideSphere(Whole(v, "levels"), v.at("r")); }},
      {"sphere-uniform",
       "points drawn uniformly on the sphere of radius r",
       {{"r", Kind::kPositiveReal, "radius", nullptr}, kOutputCountParameter, kSeedParameter},
       [](const Values& v) { return v.at("count"); },
       [](const Values& v, PointSet& set) {
         SampleSphereUniform(v.at("r"), Whole(v, "count"), static_cast<std::uint32_t>(v.at("seed")),
                             set);
       }},
      {"circle-sphere",
       "a x b x c jittered grid on the product of a circle and a 2-sphere, both of radius R "
       "(different points on every run)",
       {{"a", Kind::kPositiveWhole, "steps around the circle", nullptr},
        {"b", Kind::kPositiveWhole, "latitude steps of the sphere", nullptr},
        {"c", Kind::kPositiveWhole, "longitude steps of the sphere", nullptr},
        {"R", Kind::kPositiveReal, "radius", nullptr}},
       [](const Values& v) { return v.at("a") * v.at("b") * v.at("c"); },
       [](const Values& v, PointSet& set) {
         set.SampleCircleProductSphere(Whole(v, "a"), Whole(v, "b"), Whole(v, "c"), Real(v, "R"));
       }},
      {"circle-circle",
       "a x b grid on the product of two circles of radius R (a torus in 4 dimensions)",
       {{"a", Kind::kPositiveWhole, "steps around the first circle", nullptr},
        {"b", Kind::kPositiveWhole, "steps around the second circle", nullptr},
        {"R", Kind::kPositiveReal, "radius", nullptr}},
       [](const Values& v) { return v.at("a") * v.at("b"); },
       [](const Values& v, PointSet& set) {
         set.SampleCircleProductCircle(Whole(v, "a"), Whole(v, "b"), Real(v, "R"));
       }},
      {"ellipsoid",
       "(m + 1) x (n + 1) latitude-longitude grid on the ellipsoid with semi-axes a, b, c",
       {{"a", Kind::kPositiveReal, "semi-axis along x", nullptr},
        {"b", Kind::kPositiveReal, "semi-axis along y", nullptr},
        {"c", Kind::kPositiveReal, "semi-axis along z", nullptr},
        {"m", Kind::kPositiveWhole, "latitude steps", nullptr},
        {"n", Kind::kPositiveWhole, "longitude steps", nullptr}},
       [](const Values& v) { return (v.at("m") + 1) * (v.at("n") + 1); },
       [](const Values& v, PointSet& set) {
         set.SampleEllipticalSphere(Real(v, "a"), Real(v, "b"), Real(v, "c"), Whole(v, "m"),
                                    Whole(v, "n"));
       }},
  };
  return shapes;
}

const Shape& FindShape(const std::string& name) {
  for (const Shape& shape : Shapes()) {
    if (name == shape.name) return shape;
  }
  std::string known;
  for (const Shape& shape : Shapes()) known += std::string(known.empty() ? "" : ", ") + shape.name;
  throw UsageError("unknown shape '" + name + "'; the shapes are " + known);
}

// ---- Command line ----

[[noreturn]] void RejectValue(const Parameter& parameter, const std::string& text,
                              const char* expected) {
  throw UsageError("the argument ('" + text + "') for option '--" + parameter.name +
                   "' is invalid: expected " + expected);
}

// A positive number that is finite and stays positive and finite as a float, since the
// samplers take floats.
double ParseReal(const Parameter& parameter, const std::string& text) {
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  bool valid = error == std::errc() && end == text.data() + text.size() && value > 0 &&
               value <= std::numeric_limits<float>::max() && static_cast<float>(value) > 0;
  if (!valid) RejectValue(parameter, text, "a positive number");
  return value;
}

double ParseWhole(const Parameter& parameter, const std::string& text) {
  long long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  bool complete = error == std::errc() && end == text.data() + text.size();
  long long lowest = parameter.kind == Kind::kPositiveWhole ? 1 : 0;
  long long highest = parameter.kind == Kind::kSeed ? std::numeric_limits<std::uint32_t>::max()
                                                    : std::numeric_limits<int>::max();
  if (!complete || value < lowest || value > highest) {
    std::string expected =
        "a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest);
    RejectValue(parameter, text, expected.c_str());
  }
  return static_cast<double>(value);
}

double ParseValue(const Parameter& parameter, const std::string& text) {
  return parameter.kind == Kind::kPositiveReal ? ParseReal(parameter, text)
                                               : ParseWhole(parameter, text);
}

struct Request {
  Values values;
  std::string outputFile;
  bool helpOnly = false;
};

po::options_description ShapeOptions(const Shape& shape, std::map<std::string, std::string>& texts,
                                     std::string& outputFile) {
  po::options_description options(std::string("corvane-sample ") + shape.name + " options");
  auto add = options.add_options();
  add("help,h", "print this help");
  for (const Parameter& parameter : shape.parameters) {
    auto* value = po::value<std::string>(&texts[parameter.name]);
    if (parameter.defaultText != nullptr) {
      value->default_value(parameter.defaultText);
    } else {
      value->required();
    }
    add(parameter.name, value, parameter.help);
  }
  add(",O", po::value<std::string>(&outputFile)->required(), "output point file");
  return options;
}

void PrintShapeHelp(const Shape& shape, const po::options_description& options) {
  std::cout << shape.name << ": " << shape.summary << "\n" << options << std::endl;
}

Request ParseShapeOptions(const Shape& shape, const std::vector<std::string>& arguments) {
  Request request;
  std::map<std::string, std::string> texts;
  po::options_description options = ShapeOptions(shape, texts, request.outputFile);
  // No abbreviated option names: --R and --r are different options.
  int style = po::command_line_style::default_style & ~po::command_line_style::allow_guessing;
  po::variables_map map;
  // An empty positional table makes every stray word an error instead of being ignored.
  po::positional_options_description noPositional;
  po::store(po::command_line_parser(arguments)
                .options(options)
                .positional(noPositional)
                .style(style)
                .run(),
            map);
  if (map.count("help")) {
    PrintShapeHelp(shape, options);
    request.helpOnly = true;
    return request;
  }
  po::notify(map);
  for (const Parameter& parameter : shape.parameters) {
    request.values[parameter.name] = ParseValue(parameter, texts[parameter.name]);
  }
  if (!(shape.pointCount(request.values) <= kMaxPoints)) {
    throw UsageError("these options ask for more than " +
                     std::to_string(static_cast<long>(kMaxPoints)) + " points");
  }
  return request;
}

void PrintOverview() {
  std::cout << "Usage: corvane-sample SHAPE [options] -O FILE\n"
               "Writes a point file of a shape of known topology.\n\n";
  for (const Shape& shape : Shapes()) {
    std::map<std::string, std::string> texts;
    std::string outputFile;
    PrintShapeHelp(shape, ShapeOptions(shape, texts, outputFile));
  }
}

int Run(int argc, char** argv) {
  if (argc < 2) throw UsageError("no shape given; corvane-sample -h lists the shapes");
  std::string first = argv[1];
  if (first == "-h" || first == "--help") {
    PrintOverview();
    return kStatusCompleted;
  }
  const Shape& shape = FindShape(first);
  Request request = ParseShapeOptions(shape, std::vector<std::string>(argv + 2, argv + argc));
  if (request.helpOnly) return kStatusCompleted;
  PointSet set;
  shape.generate(request.values, set);
  set.WriteBackToFile(request.outputFile.c_str());
  return kStatusCompleted;
}

int RunOrRefuse(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const po::error& e) {
    std::cerr << "ERROR: " << e.what() << std::endl;
  } catch (const UsageError& e) {
    std::cerr << "ERROR: " << e.what() << std::endl;
  }
  return kStatusCommandLine;
}

}  // namespace

int main(int argc, char** argv) {
  return ReportFailures([&] { return RunOrRefuse(argc, argv); },
                        "Out of memory: the shape needs more memory than is available");
}
