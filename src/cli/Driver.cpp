#include "cli/Driver.h"

#include <algorithm>
#include <boost/program_options.hpp>
#include <cmath>
#include <iostream>
#include <new>
#include <stdexcept>

#include "sampling/Subsampling.h"
#include "complex/ComplexWriter.h"
#include "complex/InducedComplex.h"
#include "io/Failure.h"

namespace po = boost::program_options;

const char* strLicense =
    "Corvane\n"
    "Copyright (c) the Corvane authors\n"
    "\n"
    "Permission is hereby granted, free of charge, to any person obtaining a copy\n"
    "of this software and associated documentation files (the \"Software\"), to deal\n"
    "in the Software without restriction, including without limitation the rights\n"
    "to use, copy, modify, merge, publish, distribute, sublicense, and/or sell\n"
    "copies of the Software, and to permit persons to whom the Software is\n"
    "furnished to do so, subject to the following conditions:\n"
    "\n"
    "The above copyright notice and this permission notice shall be included in all\n"
    "copies or substantial portions of the Software.\n"
    "\n"
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR\n"
    "IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,\n"
    "FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE\n"
    "AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER\n"
    "LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,\n"
    "OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE\n"
    "SOFTWARE.";

// Every tree keeps a list per vertex and dimension and the statistics file a line per
// dimension, so an unbounded --dim would exhaust memory before any work; cliques of more than
// a hundred vertices are far beyond what a run can enumerate anyway.
constexpr int kMaximumDimension = 100;

// Values the option library accepts but a run cannot use: a negative or non-finite scale
// never terminates the subsampling, a negative dimension has no complex.
static bool CheckRunSettings(float epsilon, float delta, int dim) {
  const char* problem = nullptr;
  if (!std::isfinite(epsilon) || epsilon < 0) {
    problem = "the argument for option '--epsilon' must be a finite number of at least 0";
  } else if (!std::isfinite(delta) || delta < 0) {
    problem = "the argument for option '--delta' must be a finite number of at least 0";
  } else if (dim < 0 || dim > kMaximumDimension) {
    problem = "the argument for option '--dim' must be an integer from 0 to 100";
  }
  if (problem != nullptr) std::cerr << "ERROR: " << problem << std::endl;
  return problem == nullptr;
}

// The option library fills the placeholders of its messages by searching the whole message
// again after every replacement, so a word holding its own placeholder ("--dim %value%")
// would loop for ever. A command-line word cannot hold a NUL: its '%' signs stand as NULs
// while the message is formatted and are put back after.
class OptionErrorText : public po::error_with_option_name {
 public:
  static std::string Of(po::error& e) {
    auto* named = dynamic_cast<po::error_with_option_name*>(&e);
    if (named == nullptr) return e.what();
    for (auto& entry : named->*&OptionErrorText::m_substitutions) {
      std::replace(entry.second.begin(), entry.second.end(), '%', '\0');
    }
    named->what();
    std::string text = named->*&OptionErrorText::m_message;
    std::replace(text.begin(), text.end(), '\0', '%');
    return text;
  }
};

bool ParseCommand(int argc, char** argv, int& type, std::string& inputFile,
                  std::string& outputPrefix, bool& useGraphDistance, float& epsilon, float& delta,
                  int& dim) {
  try {
    po::options_description options("Corvane Usage", 80, 40);
    options.add_options()(",h", "Help information;")(",l", "License information;")(
        "type", po::value<int>(&type)->required(),
        "Input data type: point cloud (0) or weighted graph (1);")(
        ",I", po::value<std::string>(&inputFile)->required(), "Input file name;")(
        ",O", po::value<std::string>(&outputPrefix)->required(), "Output file name prefix;")(
        ",g", po::value<bool>(&useGraphDistance)->default_value(false),
        "Subsample by Euclidean distance (false) or graph distance (true); for weighted graph "
        "input, it's always (true);")(
        "epsilon", po::value<float>(&epsilon),
        "Parameter for building the Rips graph on input samples; Not used for weighted graph "
        "input;")("delta", po::value<float>(&delta)->required(),
                  "Parameter for generating subsamples from input samples;")(
        "dim", po::value<int>(&dim)->required(),
        "The maximum dimension of simplices in output complex;");
    try {
      po::variables_map settings;
      po::store(po::parse_command_line(argc, argv, options), settings);
      if (settings.count("-h")) std::cout << options << std::endl;
      if (settings.count("-l")) std::cout << strLicense << std::endl;
      po::notify(settings);
    } catch (po::required_option& e) {
      std::cerr << "ERROR: " << OptionErrorText::Of(e) << std::endl;
      return false;
    } catch (po::error& e) {
      std::cerr << "ERROR: " << OptionErrorText::Of(e) << std::endl;
      return false;
    }
    return CheckRunSettings(epsilon, delta, dim);
  } catch (const std::exception& e) {
    std::cerr << "Unhandled Exception reached the top of main: " << e.what()
              << ", application will now exit" << std::endl;
    return false;
  }
}

void ConstructRipsGraph(float epsilon, const PointSet& points, SimpleGraph& graph) {
  float squaredEpsilon = epsilon * epsilon;
  BuildNeighbourhoodGraph(graph, points, static_cast<double>(squaredEpsilon));
}

// The weights are the single-precision lengths `norm(points[i] - points[j])`, computed with
// the same operations in the same order, from one contiguous copy of the coordinates: the
// points' own arrays are scattered on the heap, a cache miss per edge end.
void ComputeEdgeWeights(const PointSet& points, SimpleGraph& graph) {
  const std::size_t d = points.dimension;
  std::vector<float> coordinates;
  coordinates.reserve(points.points->size() * d);
  for (const LongVector& p : *points.points) {
    coordinates.insert(coordinates.end(), p.values, p.values + d);
  }
  LongVector difference(static_cast<int>(d));
  for (SimpleGraphNode& node : graph.nodes) {
    const float* from = coordinates.data() + static_cast<std::size_t>(node.id) * d;
    for (auto& [j, weight] : node.adjacency) {
      const float* to = coordinates.data() + static_cast<std::size_t>(j) * d;
      for (std::size_t k = 0; k < d; ++k) difference[k] = from[k] - to[k];
      weight = norm(difference);
    }
  }
}

void DeltaSparseSampling_EuclideanDistance(const PointSet& points, float delta,
                                           std::map<int, int>& landmarks,
                                           std::vector<int>& colours) {
  colours.resize(points.count, 0);
  float squaredDelta = delta * delta;
  Subsampling_EuclideanDistance(static_cast<double>(squaredDelta), points, landmarks,
                                           colours);
}

void DeltaSparseSampling_GraphDistance(const SimpleGraph& graph, float delta,
                                       std::map<int, int>& landmarks, std::vector<int>& colours) {
  colours.resize(graph.nodes.size(), 0);
  Subsampling_GraphDistance(delta, graph, landmarks, colours);
}

void ComputeBiColoredGraph(float epsilon, float delta, bool useGraphDistance,
                           const PointSet& points, std::map<int, int>& landmarks,
                           SimpleGraph& colouredGraph) {
  SimpleGraph inputGraph;
  std::vector<int> colours;
  ConstructRipsGraph(epsilon, points, inputGraph);
  if (useGraphDistance) {
    ComputeEdgeWeights(points, inputGraph);
    DeltaSparseSampling_GraphDistance(inputGraph, delta, landmarks, colours);
  } else {
    DeltaSparseSampling_EuclideanDistance(points, delta, landmarks, colours);
  }
  SetColorMappingAndExtractColoredGraph(colours, inputGraph, colouredGraph);
  colouredGraph.colorCount = static_cast<int>(landmarks.size());
}

void ComputeBiColoredGraph(const char* fileName, float delta, CoordinateTable& table,
                           std::map<int, int>& landmarks, SimpleGraph& colouredGraph) {
  SimpleGraph inputGraph;
  std::vector<int> colours;
  inputGraph.ReadWeightedGraph(fileName, table);
  DeltaSparseSampling_GraphDistance(inputGraph, delta, landmarks, colours);
  SetColorMappingAndExtractColoredGraph(colours, inputGraph, colouredGraph);
  colouredGraph.colorCount = static_cast<int>(landmarks.size());
}

static void AnnounceConstruction() {
  std::cout << std::endl << "Construct Corvane " << std::endl << std::endl;
}

// The landmark coordinates come from the point set or from the coordinate table.
template <typename Positions>
static void BuildAndWriteComplex(int dim, SimpleGraph& colouredGraph, const std::string& prefix,
                                 const Positions& positions, std::map<int, int>& landmarks) {
  InducedComplex complex(dim, colouredGraph.colorCount, &colouredGraph);
  complex.Construction();
  complex.WriteStatisticsToFile((prefix + "_stat.txt").c_str());
  WriteComplexFile((prefix + "_complex.txt").c_str(), positions, landmarks, complex);
}

static void RunPointCloudRoad(const std::string& inputFile, const std::string& prefix,
                              bool useGraphDistance, float epsilon, float delta, int dim) {
  PointSet points;
  points.ReadPointsFromFile(inputFile.c_str());
  std::map<int, int> landmarks;
  SimpleGraph colouredGraph;
  AnnounceConstruction();
  ComputeBiColoredGraph(epsilon, delta, useGraphDistance, points, landmarks, colouredGraph);
  BuildAndWriteComplex(dim, colouredGraph, prefix, points, landmarks);
}

static void RunWeightedGraphRoad(const std::string& inputFile, const std::string& prefix,
                                 float delta, int dim) {
  CoordinateTable table;
  std::map<int, int> landmarks;
  SimpleGraph colouredGraph;
  ComputeBiColoredGraph(inputFile.c_str(), delta, table, landmarks, colouredGraph);
  AnnounceConstruction();
  BuildAndWriteComplex(dim, colouredGraph, prefix, table, landmarks);
}

int RunCommand(int argc, char** argv) {
  int type = 0;
  std::string inputFile, outputPrefix;
  bool useGraphDistance = false;
  float epsilon = 0.05f, delta = 0.0f;
  int dim = 0;
  if (!ParseCommand(argc, argv, type, inputFile, outputPrefix, useGraphDistance, epsilon, delta,
                    dim)) {
    return kStatusCommandLine;
  }
  if (type == 0) {
    RunPointCloudRoad(inputFile, outputPrefix, useGraphDistance, epsilon, delta, dim);
  } else {
    RunWeightedGraphRoad(inputFile, outputPrefix, delta, dim);
  }
  return kStatusCompleted;
}

int RunCorvane(int argc, char** argv) {
  return ReportFailures([&] { return RunCommand(argc, argv); },
                        "Out of memory: the run needs more memory than is available");
}
