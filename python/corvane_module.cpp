// corvane._corvane: the runs of the command line on numpy arrays. The package corvane
// (python/corvane/__init__.py) re-exports everything here and documents it.
#include <omp.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Vocabulary.h"
#include "complex/ComplexWriter.h"
#include "complex/InducedComplex.h"
#include "homology/BettiNumbers.h"
#include "homology/ComplexFileReader.h"
#include "homology/Persistence.h"
#include "homology/PersistenceFile.h"
#include "io/Failure.h"
#include "io/Progress.h"
#include "io/StagedFiles.h"
#include "io/TextIO.h"
#include "pipeline/Pipeline.h"
#include "points/PointSet.h"
#include "points/Samplers.h"
#include "sampling/Colouring.h"
#include "sampling/NeighbourhoodGraph.h"

namespace py = pybind11;

// corvane_blocks.cpp
void BindBlocks(py::module_ module);
// corvane_extras.cpp
void BindExtras(py::module_ module);
py::object LandmarkCoordinateArray(const LandmarkPositions& positions, std::size_t landmarks);

namespace {

constexpr int kMaximumDimension = 100;
const char* const kOutOfMemory = "Out of memory: the run needs more memory than is available";

[[noreturn]] void Refuse(const std::string& message) {
  throw py::value_error(message);
}

// ---- Numbers as the file readers read them ----

// The float the readers make of the shortest decimal text of `value` (Python's repr). A plain
// cast rounds once to float, which differs from reading that text only when the value lies
// exactly halfway between two floats; only then is the text written and read.
template <typename Real>
float ToCoordinate(Real value) {
  const float cast = static_cast<float>(value);
  if (!std::isfinite(cast) || static_cast<Real>(cast) == value) return cast;
  const float other = std::nextafter(cast, value > static_cast<Real>(cast)
                                               ? std::numeric_limits<float>::infinity()
                                               : -std::numeric_limits<float>::infinity());
  if (value != (static_cast<Real>(cast) + static_cast<Real>(other)) / 2) return cast;
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, value);
  float read = cast;
  TextIO::Scanner(std::string_view(text, static_cast<std::size_t>(written.ptr - text)))
      .ReadFloat(read);
  return read;
}

// Integers convert exactly to their decimal text, and a cast rounds them as the reader does.
template <typename Integer>
float IntegerToCoordinate(Integer value) {
  return static_cast<float>(value);
}

// The arrays of real numbers the module takes, with `visit(float(row, column))` called as
// visit(rows, columns, at) for any supported element type; one conversion, no copy.
template <typename Visit>
void VisitRealMatrix(const py::array& array, Visit&& visit) {
  auto as = [&](auto typed, auto convert) {
    auto view = typed.template unchecked<2>();
    visit(view.shape(0), view.shape(1),
          [&](py::ssize_t row, py::ssize_t column) { return convert(view(row, column)); });
  };
  auto real = [](auto value) { return ToCoordinate(value); };
  auto whole = [](auto value) { return IntegerToCoordinate(value); };
  if (py::isinstance<py::array_t<float>>(array)) return as(py::array_t<float>(array), real);
  if (py::isinstance<py::array_t<double>>(array)) return as(py::array_t<double>(array), real);
  if (py::isinstance<py::array_t<long double>>(array)) {
    return as(py::array_t<long double>(array), real);
  }
  const char kind = array.dtype().kind();
  if (kind == 'i') return as(py::array_t<std::int64_t, py::array::forcecast>(array), whole);
  if (kind == 'u') return as(py::array_t<std::uint64_t, py::array::forcecast>(array), whole);
  // Half precision widens to single precision exactly.
  if (kind == 'f') return as(py::array_t<float, py::array::forcecast>(array), real);
  Refuse("expected an array of real numbers, got dtype " +
         py::str(array.dtype()).cast<std::string>());
}

py::array RequireMatrix(const py::object& object, const char* name) {
  py::array array = py::array::ensure(object);
  if (!array || array.ndim() != 2) Refuse(std::string(name) + " must be a 2-dimensional array");
  if (array.shape(0) > std::numeric_limits<int>::max() ||
      array.shape(1) > std::numeric_limits<int>::max()) {
    Refuse(std::string(name) + " has more rows or columns than a run can index");
  }
  return array;
}

[[noreturn]] void RefuseValue(const char* name, py::ssize_t row, py::ssize_t column) {
  Refuse(std::string(name) + "[" + std::to_string(row) + ", " + std::to_string(column) +
         "] is not a finite number in single precision");
}

// The points of an (n, d) array as the point file reader would hold them.
PointSet PointsFromArray(const py::object& object) {
  py::array array = RequireMatrix(object, "points");
  // A point file without a dimension line holds no points and gives dimension 0.
  if (array.shape(1) == 0 && array.shape(0) != 0) Fail("Invalid dimension 0");
  PointSet set;
  VisitRealMatrix(array, [&](py::ssize_t rows, py::ssize_t columns, auto at) {
    set.dimension = static_cast<unsigned int>(columns);
    set.points.reserve(static_cast<std::size_t>(rows));
    for (py::ssize_t i = 0; i < rows; ++i) {
      LongVector& point = set.points.emplace_back(static_cast<int>(columns));
      for (py::ssize_t k = 0; k < columns; ++k) {
        point.values[k] = at(i, k);
        if (!std::isfinite(point.values[k])) RefuseValue("points", i, k);
      }
    }
  });
  return set;
}

// The landmark rows of an (n, d) coordinate table, as a weighted-graph file's rows would be
// read; a table without rows writes the landmarks' vertex indices, as the command line does.
LandmarkPositions PositionsFromArray(const py::object& object, py::ssize_t vertexCount,
                                     const std::vector<VertexIndex>& landmarks) {
  LandmarkPositions positions;
  if (object.is_none()) return positions;
  py::array array = RequireMatrix(object, "coordinates");
  if (array.shape(0) != vertexCount) {
    Refuse("coordinates must have one row per vertex: " + std::to_string(array.shape(0)) +
           " rows for " + std::to_string(vertexCount) + " vertices");
  }
  if (vertexCount == 0) return positions;
  VisitRealMatrix(array, [&](py::ssize_t rows, py::ssize_t columns, auto at) {
    for (py::ssize_t i = 0; i < rows; ++i) {
      for (py::ssize_t k = 0; k < columns; ++k) {
        if (!std::isfinite(at(i, k))) RefuseValue("coordinates", i, k);
      }
    }
    positions.dimension = static_cast<std::size_t>(columns);
    for (VertexIndex landmark : landmarks) {
      for (py::ssize_t k = 0; k < columns; ++k) positions.coordinates.push_back(at(landmark, k));
    }
  });
  return positions;
}

// A run's scale as the command line reads the same decimal text.
float RunScale(double value, const char* name) {
  const float scale = ToCoordinate(value);
  if (!std::isfinite(scale) || scale < 0) {
    Refuse(std::string(name) + " must be a finite number of at least 0");
  }
  // The run compares squared distances with the single-precision square of the scale.
  if (!std::isfinite(scale * scale)) {
    Refuse(std::string(name) + " must be at most 1.8e19, so that its square is a finite float");
  }
  return scale;
}

void RequireDimension(int dim) {
  if (dim < 0 || dim > kMaximumDimension) Refuse("dim must be an integer from 0 to 100");
}

GlibcRandom RandomOf(std::optional<long long> seed) {
  if (!seed) return GlibcRandom();
  if (*seed < 0 || *seed > std::numeric_limits<std::uint32_t>::max()) {
    Refuse("seed must be an integer from 0 to 4294967295");
  }
  return GlibcRandom(static_cast<std::uint32_t>(*seed));
}

// Integer arrays: vertex indices and landmark ordinals, each within [0, bound).
std::vector<int> IndexVector(const py::object& object, const char* name, py::ssize_t bound) {
  py::array_t<std::int64_t, py::array::forcecast> array;
  py::array raw = py::array::ensure(object);
  if (!raw || (raw.dtype().kind() != 'i' && raw.dtype().kind() != 'u' && raw.size() != 0)) {
    Refuse(std::string(name) + " must be an array of integers");
  }
  array = raw;
  std::vector<int> values;
  values.reserve(static_cast<std::size_t>(array.size()));
  const std::int64_t* data = array.data();
  for (py::ssize_t i = 0; i < array.size(); ++i) {
    if (data[i] < 0 || data[i] >= bound) {
      Refuse(std::string(name) + " holds " + std::to_string(data[i]) + " at position " +
             std::to_string(i) + ", outside 0.." + std::to_string(bound - 1));
    }
    values.push_back(static_cast<int>(data[i]));
  }
  return values;
}

py::array_t<std::int64_t> Int64Array(const std::vector<int>& values) {
  py::array_t<std::int64_t> array(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), array.mutable_data());
  return array;
}

py::array_t<float> FloatMatrix(const PointSet& set) {
  py::array_t<float> array(
      {static_cast<py::ssize_t>(set.points.size()), static_cast<py::ssize_t>(set.dimension)});
  float* out = array.mutable_data();
  for (const LongVector& point : set.points)
    out = std::copy(point.values, point.values + point.dimension, out);
  return array;
}

// ---- The run: thread count, interrupts, the GIL ----

// The OpenMP thread count of one call, put back when the call ends.
class CallThreads {
 public:
  explicit CallThreads(std::optional<int> threads) : previous_(omp_get_max_threads()) {
    if (!threads) return;
    if (*threads < 1) Refuse("threads must be at least 1");
    omp_set_num_threads(*threads);
  }
  ~CallThreads() { omp_set_num_threads(previous_); }
  CallThreads(const CallThreads&) = delete;
  CallThreads& operator=(const CallThreads&) = delete;

 private:
  int previous_;
};

// Takes the GIL back for a moment and ends the run with the pending exception when a signal
// handler raised one (Ctrl-C: KeyboardInterrupt).
void CheckInterrupt() {
  py::gil_scoped_acquire gil;
  if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

// What a run with births measures its edges by; none without births.
using BirthScale = std::optional<Homology::ScaleKind>;

// The result of a run: the landmarks, the colours and the induced complex, with what its
// complex file says of each landmark, and with `births` each simplex's birth.
class Complex {
 public:
  // Builds the complex of `colouredGraph`, which holds only edges between different colours,
  // and frees the graph.
  Complex(Subsample subsample, LandmarkPositions positions, SimpleGraph& colouredGraph, int dim,
          BirthScale births)
      : landmarks_(std::move(subsample.landmarks)),
        colours_(std::move(subsample.colours)),
        positions_(std::move(positions)),
        tree_(std::make_unique<InducedComplex>(dim, colouredGraph.colorCount, &colouredGraph)),
        births_(births) {
    if (births_) tree_->RecordBirths();
    // The graph ends with the call that made it.
    tree_->ConstructionReleasingGraph();
  }

  // A complex rebuilt from its colour sets, as the distributed road gathers them.
  Complex(Subsample subsample, LandmarkPositions positions, std::unique_ptr<InducedComplex> tree,
          BirthScale births = std::nullopt)
      : landmarks_(std::move(subsample.landmarks)),
        colours_(std::move(subsample.colours)),
        positions_(std::move(positions)),
        tree_(std::move(tree)),
        births_(births) {}

  const std::vector<VertexIndex>& landmarks() const { return landmarks_; }
  const std::vector<LandmarkOrdinal>& colours() const { return colours_; }
  int dim() const { return tree_->maxDim; }
  const std::vector<int>& counts() const { return tree_->simplexCount; }
  const LandmarkPositions& positions() const { return positions_; }

  py::array_t<std::int64_t> Simplices(int k) const {
    if (k < 0 || k > dim()) Refuse("k must be an integer from 0 to " + std::to_string(dim()));
    const py::ssize_t count = tree_->simplexCount[k];
    py::array_t<std::int64_t> array({count, static_cast<py::ssize_t>(k + 1)});
    std::int64_t* out = array.mutable_data();
    if (k == 0) {
      for (py::ssize_t v = 0; v < count; ++v) out[v] = v;
      return array;
    }
    tree_->ForEachSimplex(k, [&](NodeHandle simplex) {
      tree_->ForEachLabel(simplex, [&](int label) { *out++ = label; });
    });
    return array;
  }

  std::string ComplexText() const { return ComplexFileText(positions_, landmarks_, *tree_); }

  std::vector<std::int64_t> Betti() const {
    const std::string text = ComplexText();
    py::gil_scoped_release release;
    return Homology::BettiNumbers(ComplexFileReader::ParseComplexText(text, "the complex"));
  }

  // The files of the command line, statistics first, in the same bytes; with births the
  // persistence file of --persistence too.
  void Write(const std::string& prefix) const {
    const std::string statistics = tree_->StatisticsText();
    const std::string complex = ComplexText();
    py::gil_scoped_release release;
    const std::string persistence =
        births_ ? Homology::PersistenceFileText(*tree_, *births_) : std::string();
    // All files or none, as the command line writes them.
    StagedFiles files;
    files.Stage(prefix + "_stat.txt", statistics);
    files.Stage(prefix + "_complex.txt", complex);
    if (births_) files.Stage(prefix + "_persistence.txt", persistence);
    files.Commit();
  }

  bool HasBirths() const { return births_.has_value(); }

  // float64 (count,): the births of the k-simplices as the persistence file shows them, in
  // the order of Simplices(k).
  py::array_t<double> Births(int k) const {
    RequireBirths();
    if (k < 0 || k > dim()) Refuse("k must be an integer from 0 to " + std::to_string(dim()));
    py::array_t<double> array(static_cast<py::ssize_t>(tree_->simplexCount[k]));
    double* out = array.mutable_data();
    const auto shown = [&](NodeHandle simplex) {
      *out++ = Homology::ScaleOfBirth(*births_, tree_->Birth(simplex));
    };
    if (k == 0) {
      for (NodeHandle vertex : tree_->vertexNodes) shown(vertex);
    } else {
      tree_->ForEachSimplex(k, shown);
    }
    return array;
  }

  // Per dimension 0 to dim, a float64 (m, 2) array of (birth, death), death inf for a class
  // that never dies: the diagrams of Rips-persistence tools.
  py::list Persistence() const {
    const Homology::PersistenceDiagram diagram = Diagram();
    py::list dimensions;
    for (const std::vector<Homology::PersistencePair>& pairs : diagram) {
      py::array_t<double> array({static_cast<py::ssize_t>(pairs.size()), py::ssize_t{2}});
      double* out = array.mutable_data();
      for (const Homology::PersistencePair& pair : pairs) {
        *out++ = Homology::ScaleOfBirth(*births_, pair.birth);
        *out++ = std::isinf(pair.death) ? pair.death : Homology::ScaleOfBirth(*births_, pair.death);
      }
      dimensions.append(array);
    }
    return dimensions;
  }

  // The Betti numbers of dimensions 0 to dim of the simplices born by `scale`.
  std::vector<std::int64_t> BettiAt(double scale) const {
    const float bound = Homology::BirthOfScale(*births_, RunScale(scale, "at"));
    return Homology::BettiNumbersAt(Diagram(), bound);
  }

  // The simplices born by `scale`, with their births, as a complex on the same landmarks.
  std::unique_ptr<Complex> At(double scale) const {
    RequireBirths();
    const float bound = Homology::BirthOfScale(*births_, RunScale(scale, "scale"));
    auto cut = std::make_unique<InducedComplex>(dim(), tree_->simplexCount[0], nullptr);
    {
      py::gil_scoped_release release;
      cut->BuildFromColourSets(SetsBornBy(bound));
      cut->SetBirths(BirthsOf(*cut));
    }
    return std::make_unique<Complex>(Subsample{landmarks_, colours_}, positions_, std::move(cut),
                                     births_);
  }

 private:
  void RequireBirths() const {
    if (!births_) Refuse("the complex has no births: build it with persistence=True");
  }

  Homology::PersistenceDiagram Diagram() const {
    RequireBirths();
    py::gil_scoped_release release;
    return Homology::PersistencePairs(Homology::FiltrationOf(*tree_));
  }

  // The colour sets born by `bound`, each keyed by its number in this complex, so that they
  // keep their walk order.
  std::vector<ColourSetTable> SetsBornBy(float bound) const {
    std::vector<ColourSetTable> tables(static_cast<std::size_t>(dim()));
    for (int d = 1; d <= dim(); ++d) {
      ColourSetTable& table = tables[d - 1];
      table.dimension = d;
      tree_->ForEachSimplex(d, [&](NodeHandle simplex) {
        if (tree_->Birth(simplex) > bound) return;
        const std::size_t first = table.colours.size();
        tree_->ForEachLabel(simplex, [&](int label) { table.colours.push_back(label); });
        std::reverse(table.colours.begin() + static_cast<std::ptrdiff_t>(first),
                     table.colours.end());
        table.firstMet.push_back(static_cast<std::uint64_t>(tree_->nodes[simplex].index));
      });
    }
    return tables;
  }

  // The births of this complex's simplices for `cut`, a sub-complex, by its simplex index.
  std::vector<float> BirthsOf(const InducedComplex& cut) const {
    std::vector<float> births(static_cast<std::size_t>(cut.ComplexSize()), 0.0f);
    for (int d = 1; d <= dim(); ++d) {
      cut.ForEachSimplex(d, [&](NodeHandle simplex) {
        std::vector<int> labels;
        cut.ForEachLabel(simplex, [&](int label) { labels.push_back(label); });
        NodeHandle here = tree_->vertexNodes[labels.back()];
        for (auto label = labels.rbegin() + 1; label != labels.rend(); ++label) {
          here = tree_->FindChild(here, *label);
        }
        births[cut.nodes[simplex].index] = tree_->Birth(here);
      });
    }
    return births;
  }

  std::vector<VertexIndex> landmarks_;
  std::vector<LandmarkOrdinal> colours_;
  LandmarkPositions positions_;
  std::unique_ptr<InducedComplex> tree_;
  BirthScale births_;
};

std::unique_ptr<Complex> ComplexOfColoured(ColouredInput& coloured, LandmarkPositions positions,
                                           int dim, BirthScale births = std::nullopt) {
  CheckInterrupt();
  auto complex = std::make_unique<Complex>(std::move(coloured.subsample), std::move(positions),
                                           coloured.colouredGraph, dim, births);
  CheckInterrupt();
  return complex;
}

// The seed of the priority order: any integer from 0 to 2^63 - 1, 0 by default.
std::uint64_t PrioritySeedOf(std::optional<long long> seed) {
  if (!seed) return 0;
  if (*seed < 0) Refuse("seed must be an integer from 0 to 9223372036854775807");
  return static_cast<std::uint64_t>(*seed);
}

BirthScale BirthScaleOf(bool persistence, Homology::ScaleKind kind) {
  return persistence ? BirthScale(kind) : std::nullopt;
}

std::unique_ptr<Complex> InducedComplexOfPoints(const py::object& pointArray, double epsilon,
                                                double delta, int dim, bool graphDistance,
                                                std::optional<int> threads,
                                                std::optional<long long> seed,
                                                const std::string& order, bool persistence) {
  const float scale = RunScale(epsilon, "epsilon");
  const float radius = RunScale(delta, "delta");
  RequireDimension(dim);
  if (order != "draws" && order != "priority") Refuse("order must be 'draws' or 'priority'");
  const bool byPriority = order == "priority";
  GlibcRandom random = byPriority ? GlibcRandom() : RandomOf(seed);
  const std::uint64_t prioritySeed = byPriority ? PrioritySeedOf(seed) : 0;
  const PointSet points = PointsFromArray(pointArray);
  CallThreads callThreads(threads);
  py::gil_scoped_release release;
  ColouredInput coloured =
      byPriority ? ColourPointCloudByPriority(points, scale, radius, graphDistance, prioritySeed,
                                              CheckInterrupt)
                 : ColourPointCloud(points, scale, radius, graphDistance, random, CheckInterrupt);
  if (persistence) SetSquaredEdgeLengths(points, coloured.colouredGraph);
  return ComplexOfColoured(coloured, PositionsOfLandmarks(points, coloured.subsample.landmarks),
                           dim, BirthScaleOf(persistence, Homology::ScaleKind::kDistance));
}

// A graph on `vertexCount` vertices from (m, 2) endpoints and m weights, as the weighted-graph
// reader builds it: a repeated pair takes the last weight.
SimpleGraph GraphFromArrays(py::ssize_t vertexCount, const py::object& edgeArray,
                            const py::object& weightArray, bool weighted) {
  py::array edges = py::array::ensure(edgeArray);
  if (!edges || (!(edges.ndim() == 2 && edges.shape(1) == 2) && edges.size() != 0)) {
    Refuse("edges must be an (m, 2) array of vertex indices");
  }
  const std::vector<int> ends = IndexVector(edges, "edges", vertexCount);
  std::deque<WeightedEdge> list;
  std::vector<float> weights;
  if (weighted) {
    py::array raw = py::array::ensure(weightArray);
    if (!raw || raw.ndim() != 1 || raw.shape(0) * 2 != static_cast<py::ssize_t>(ends.size())) {
      Refuse("weights must be an (m,) array, one weight per edge");
    }
    VisitRealMatrix(raw.reshape({raw.shape(0), py::ssize_t{1}}),
                    [&](py::ssize_t rows, py::ssize_t, auto at) {
                      for (py::ssize_t i = 0; i < rows; ++i) {
                        const float weight = at(i, 0);
                        if (!std::isfinite(weight) || weight < 0) {
                          Refuse("weights[" + std::to_string(i) +
                                 "] is not a finite number of at least 0 in single precision");
                        }
                        weights.push_back(weight);
                      }
                    });
  }
  for (std::size_t e = 0; 2 * e < ends.size(); ++e) {
    list.push_back(WeightedEdge{ends[2 * e], ends[2 * e + 1], weighted ? weights[e] : 0.0f});
  }
  SimpleGraph graph;
  graph.InitNodes(static_cast<int>(vertexCount));
  graph.BuildEdges(list);
  return graph;
}

py::ssize_t RequireVertexCount(long long n) {
  if (n < 0 || n > std::numeric_limits<int>::max()) {
    Refuse("n must be an integer from 0 to " + std::to_string(std::numeric_limits<int>::max()));
  }
  return static_cast<py::ssize_t>(n);
}

std::unique_ptr<Complex> InducedComplexOfGraph(long long n, const py::object& edges,
                                               const py::object& weights, double delta, int dim,
                                               const py::object& coordinates,
                                               std::optional<int> threads,
                                               std::optional<long long> seed, bool persistence) {
  const py::ssize_t vertexCount = RequireVertexCount(n);
  const float radius = RunScale(delta, "delta");
  RequireDimension(dim);
  GlibcRandom random = RandomOf(seed);
  const SimpleGraph graph = GraphFromArrays(vertexCount, edges, weights, true);
  // The rows are checked before the run, the landmarks' taken after it.
  PositionsFromArray(coordinates, vertexCount, {});
  CallThreads callThreads(threads);
  ColouredInput coloured;
  {
    py::gil_scoped_release release;
    coloured = ColourWeightedGraph(graph, radius, random, CheckInterrupt);
    if (persistence) coloured.colouredGraph.TakeWeightsFrom(graph);
  }
  LandmarkPositions positions =
      PositionsFromArray(coordinates, vertexCount, coloured.subsample.landmarks);
  py::gil_scoped_release release;
  return ComplexOfColoured(coloured, std::move(positions), dim,
                           BirthScaleOf(persistence, Homology::ScaleKind::kWeight));
}

// Another front end's landmarks and colours, and any graph on the same vertices.
std::unique_ptr<Complex> ComplexOfParts(const py::object& landmarkArray,
                                        const py::object& colourArray, const py::object& edges,
                                        int dim, const py::object& coordinates) {
  RequireDimension(dim);
  py::array colourView = py::array::ensure(colourArray);
  if (!colourView || colourView.ndim() != 1) Refuse("colours must be a 1-dimensional array");
  const py::ssize_t vertexCount = RequireVertexCount(colourView.shape(0));
  Subsample subsample;
  subsample.landmarks = IndexVector(landmarkArray, "landmarks", vertexCount);
  const py::ssize_t landmarkCount = static_cast<py::ssize_t>(subsample.landmarks.size());
  subsample.colours = IndexVector(colourView, "colours", landmarkCount);
  for (py::ssize_t k = 0; k < landmarkCount; ++k) {
    if (subsample.colours[subsample.landmarks[k]] != k) {
      Refuse("landmark " + std::to_string(k) + " (vertex " +
             std::to_string(subsample.landmarks[k]) + ") must have colour " + std::to_string(k));
    }
  }
  const SimpleGraph graph = GraphFromArrays(vertexCount, edges, py::none(), false);
  LandmarkPositions positions = PositionsFromArray(coordinates, vertexCount, subsample.landmarks);
  ColouredInput coloured{std::move(subsample), SimpleGraph()};
  SetColorMappingAndExtractColoredGraph(coloured.subsample.colours, graph, coloured.colouredGraph);
  coloured.colouredGraph.colorCount = static_cast<int>(landmarkCount);
  py::gil_scoped_release release;
  return ComplexOfColoured(coloured, std::move(positions), dim);
}

// The distributed road's parts: the landmarks by ordinal, every point's colour, the
// landmarks' coordinates (L, d), and per dimension 1 to dim the colour sets, an (m, d + 1)
// array of ascending colours, with their walk keys (complex/ColourSets.h) and, for a run with
// births, their births as a third item.
std::unique_ptr<Complex> ComplexOfColourSets(const py::object& landmarkArray,
                                             const py::object& colourArray,
                                             const py::object& landmarkCoordinates, int dim,
                                             const py::list& tables) {
  RequireDimension(dim);
  py::array colourView = py::array::ensure(colourArray);
  if (!colourView || colourView.ndim() != 1) Refuse("colours must be a 1-dimensional array");
  Subsample subsample;
  subsample.landmarks =
      IndexVector(landmarkArray, "landmarks", RequireVertexCount(colourView.shape(0)));
  const py::ssize_t landmarkCount = static_cast<py::ssize_t>(subsample.landmarks.size());
  subsample.colours = IndexVector(colourView, "colours", landmarkCount);
  std::vector<VertexIndex> ordinals(subsample.landmarks.size());
  std::iota(ordinals.begin(), ordinals.end(), 0);
  LandmarkPositions positions = PositionsFromArray(landmarkCoordinates, landmarkCount, ordinals);
  if (static_cast<int>(tables.size()) != dim) Refuse("one table of colour sets per dimension");
  std::vector<ColourSetTable> sets;
  for (int d = 1; d <= dim; ++d) {
    const py::tuple table = tables[d - 1].cast<py::tuple>();
    ColourSetTable& set = sets.emplace_back();
    set.dimension = d;
    set.colours = IndexVector(table[0], "colour sets", landmarkCount);
    const auto keys = table[1].cast<py::array_t<std::uint64_t, py::array::forcecast>>();
    set.firstMet.assign(keys.data(), keys.data() + keys.size());
    if (set.colours.size() != set.firstMet.size() * static_cast<std::size_t>(d + 1)) {
      Refuse("colour sets of dimension " + std::to_string(d) + " need one key each");
    }
    if (table.size() > 2) {
      const auto births = table[2].cast<py::array_t<float, py::array::forcecast>>();
      set.births.assign(births.data(), births.data() + births.size());
      if (set.births.size() != set.firstMet.size()) {
        Refuse("colour sets of dimension " + std::to_string(d) + " need one birth each");
      }
    }
  }
  const bool withBirths = dim > 0 && std::all_of(tables.begin(), tables.end(), [](auto table) {
                            return table.template cast<py::tuple>().size() > 2;
                          });
  auto tree = std::make_unique<InducedComplex>(dim, static_cast<int>(landmarkCount), nullptr);
  {
    py::gil_scoped_release release;
    tree->BuildFromColourSets(sets);
  }
  return std::make_unique<Complex>(std::move(subsample), std::move(positions), std::move(tree),
                                   BirthScaleOf(withBirths, Homology::ScaleKind::kDistance));
}

// ---- Files and shapes ----

py::array_t<float> ReadPoints(const std::string& path) {
  PointSet set;
  {
    py::gil_scoped_release release;
    set.ReadPointsQuietly(path.c_str());
  }
  return FloatMatrix(set);
}

py::tuple ReadWeightedGraph(const std::string& path) {
  SimpleGraph graph;
  CoordinateTable table;
  {
    py::gil_scoped_release release;
    graph.ReadWeightedGraphQuietly(path.c_str(), table);
  }
  std::vector<int> ends;
  std::vector<float> weights;
  for (std::size_t a = 0; a < graph.nodes.size(); ++a) {
    for (const auto& [b, w] : graph.nodes[a].adjacency) {
      ends.push_back(static_cast<int>(a));
      ends.push_back(b);
      weights.push_back(w);
    }
  }
  py::array edges =
      Int64Array(ends).reshape({static_cast<py::ssize_t>(weights.size()), py::ssize_t{2}});
  py::array_t<float> weightArray(static_cast<py::ssize_t>(weights.size()));
  std::copy(weights.begin(), weights.end(), weightArray.mutable_data());
  py::object coordinates = py::none();
  if (!table.empty()) {
    PointSet rows;
    rows.dimension = static_cast<unsigned int>(table.front().size());
    for (const std::vector<float>& row : table)
      rows.points.emplace_back(row.data(), static_cast<int>(row.size()));
    coordinates = FloatMatrix(rows);
  }
  return py::make_tuple(graph.nodes.size(), edges, weightArray, coordinates);
}

double ShapeValue(const ShapeParameter& parameter, const py::handle& given) {
  const bool whole = parameter.kind != ShapeParameterKind::kPositiveReal;
  double value = 0;
  if (whole) {
    if (py::isinstance<py::bool_>(given) || !PyIndex_Check(given.ptr())) {
      Refuse(std::string("the value for '") + parameter.name + "' must be an integer");
    }
    // Beyond a double's range the value is refused like any other out of range.
    py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(given.ptr()));
    value = PyLong_AsDouble(index.ptr());
    if (value == -1.0 && PyErr_Occurred()) {
      PyErr_Clear();
      value = std::numeric_limits<double>::infinity();
    }
  } else {
    value = py::cast<double>(py::float_(py::reinterpret_borrow<py::object>(given)));
  }
  if (!ShapeValueFits(parameter, value)) {
    Refuse("the value " + py::repr(given).cast<std::string>() + " for '" + parameter.name +
           "' is invalid: expected " + ShapeValueExpectation(parameter));
  }
  return value;
}

py::array_t<float> Sample(const std::string& name, const py::dict& given) {
  const Shape& shape = FindShape(name);
  ShapeValues values;
  std::string known;
  for (const ShapeParameter& parameter : shape.parameters) {
    known += std::string(known.empty() ? "" : ", ") + parameter.name;
    if (given.contains(parameter.name)) {
      values[parameter.name] = ShapeValue(parameter, given[parameter.name]);
    } else if (parameter.defaultText != nullptr) {
      values[parameter.name] = std::stod(parameter.defaultText);
    } else {
      Refuse(std::string("the value for '") + parameter.name + "' is required but missing");
    }
  }
  for (const auto& [key, value] : given) {
    if (!values.count(py::str(key).cast<std::string>())) {
      Refuse("unknown parameter '" + py::str(key).cast<std::string>() + "' for shape '" + name +
             "'; its parameters are " + known);
    }
  }
  RequireShapeSize(shape, values);
  PointSet set;
  {
    py::gil_scoped_release release;
    shape.generate(values, set);
  }
  RequireFinitePoints(set);
  return FloatMatrix(set);
}

py::list ShapeTable() {
  py::list table;
  for (const Shape& shape : Shapes()) {
    py::dict parameters;
    for (const ShapeParameter& parameter : shape.parameters) {
      parameters[parameter.name] = parameter.help;
    }
    table.append(py::make_tuple(shape.name, shape.summary, parameters));
  }
  return table;
}

void TranslateFailures(std::exception_ptr failure) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const FileError& e) {
    PyErr_SetString(PyExc_OSError, e.what());
  } catch (const RunError& e) {
    PyErr_SetString(PyExc_ValueError, e.what());
  } catch (const ShapeError& e) {
    PyErr_SetString(PyExc_ValueError, e.what());
  } catch (const std::bad_alloc&) {
    PyErr_SetString(PyExc_MemoryError, kOutOfMemory);
  } catch (const std::length_error&) {
    PyErr_SetString(PyExc_MemoryError, kOutOfMemory);
  }
}

}  // namespace

PYBIND11_MODULE(_corvane, module) {
  module.doc() = "The compiled core of corvane; use the package corvane, which documents it.";
  py::register_exception_translator(TranslateFailures);
  // The command line's progress on a terminal would land in the interpreter's console.
  Progress::Hide();

  py::class_<Complex>(module, "Complex", "A run's landmarks, colours and induced complex.")
      .def(py::init(&ComplexOfParts), py::arg("landmarks"), py::arg("colours"), py::arg("edges"),
           py::arg("dim"), py::arg("coordinates") = py::none(),
           "The complex induced on `edges` by another front end's landmarks and colours.")
      .def_property_readonly(
          "landmarks", [](const Complex& c) { return Int64Array(c.landmarks()); },
          "int64 (L,): the input index of each landmark.")
      .def_property_readonly(
          "colours", [](const Complex& c) { return Int64Array(c.colours()); },
          "int64 (n,): the landmark ordinal of each vertex.")
      .def_property_readonly("dim", &Complex::dim, "The largest dimension built.")
      .def_property_readonly("counts", &Complex::counts, "Simplices per dimension 0 to dim.")
      .def("simplices", &Complex::Simplices, py::arg("k"),
           "int64 (count, k + 1): the k-simplices as the complex file lists them.")
      .def("betti", &Complex::Betti, "Betti numbers over Z/2, as corvane-betti prints them.")
      .def("write", &Complex::Write, py::arg("prefix"),
           "Writes <prefix>_stat.txt and <prefix>_complex.txt as corvane does.")
      .def_property_readonly("has_births", &Complex::HasBirths,
                             "Whether the run recorded births (persistence=True).")
      .def("births", &Complex::Births, py::arg("k"),
           "float64 (count,): the k-simplices' births, aligned with simplices(k).")
      .def("persistence", &Complex::Persistence,
           "Per dimension 0 to dim, float64 (m, 2) (birth, death) pairs, inf for never dying.")
      .def("betti_at", &Complex::BettiAt, py::arg("scale"),
           "Betti numbers of dimensions 0 to dim of the simplices born by scale.")
      .def("at", &Complex::At, py::arg("scale"), "The sub-complex born by scale.")
      .def("_complex_text", [](const Complex& c) { return py::bytes(c.ComplexText()); })
      .def_property_readonly("_landmark_coordinates", [](const Complex& c) {
        return LandmarkCoordinateArray(c.positions(), c.landmarks().size());
      });
  BindExtras(module);

  module.def("induced_complex", &InducedComplexOfPoints, py::arg("points"), py::arg("epsilon"),
             py::arg("delta"), py::arg("dim"), py::arg("graph_distance") = false,
             py::arg("threads") = py::none(), py::arg("seed") = py::none(),
             py::arg("order") = "draws", py::arg("persistence") = false,
             "The point-cloud road; see corvane.induced_complex.");
  module.def("_complex_of_colour_sets", &ComplexOfColourSets, py::arg("landmarks"),
             py::arg("colours"), py::arg("landmark_coordinates"), py::arg("dim"), py::arg("tables"),
             "The distributed road's complex; see corvane.dask.");
  BindBlocks(module.def_submodule("_blocks", "Blocks of a split point cloud, for corvane.dask."));
  module.def("induced_complex_from_graph", &InducedComplexOfGraph, py::arg("n"), py::arg("edges"),
             py::arg("weights"), py::arg("delta"), py::arg("dim"),
             py::arg("coordinates") = py::none(), py::arg("threads") = py::none(),
             py::arg("seed") = py::none(), py::arg("persistence") = false,
             "The weighted-graph road; see corvane.induced_complex_from_graph.");
  module.def("read_points", &ReadPoints, py::arg("path"),
             "The points of a point file, float32 (n, d); see corvane.read_points.");
  module.def("read_weighted_graph", &ReadWeightedGraph, py::arg("path"),
             "(n, edges, weights, coordinates) of a weighted-graph file.");
  module.def("sample", &Sample, py::arg("shape"), py::arg("parameters"),
             "Points of a named shape; see corvane.sample.");
  module.def("shapes", &ShapeTable, "(name, summary, {parameter: help}) of every shape.");
}
