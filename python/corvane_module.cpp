// corvane._corvane: the runs of the command line on numpy arrays. The package corvane
// (python/corvane/__init__.py) re-exports everything here and documents it. The runs are the
// core's (run/Run.h); this file translates arguments, results and failures.
#include <omp.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Vocabulary.h"
#include "corvane_arguments.h"
#include "corvane_arrays.h"
#include "homology/Persistence.h"
#include "homology/PersistenceFile.h"
#include "io/Failure.h"
#include "io/Progress.h"
#include "memory/MemoryBudget.h"
#include "points/PointCloud.h"
#include "points/Samplers.h"
#include "run/PointCloudRun.h"
#include "run/Run.h"
#include "suggest/RunWarnings.h"
#include "suggest/Suggestion.h"
#include "threads/ThreadTeam.h"
#include "topology/Topology.h"
#include "topology/TopologyPage.h"
#ifdef CORVANE_MODULE_PAGES
#include "view/ViewerResources.h"
#endif

namespace py = pybind11;
using namespace binding;

// corvane_blocks.cpp
void BindBlocks(py::module_ module);
// corvane_extras.cpp
void BindExtras(py::module_ module);
py::object LandmarkCoordinateArray(const LandmarkPositions& positions, std::size_t landmarks);
// corvane_watch.cpp
void BindWatch(py::module_ module);
// corvane_fork.cpp
void EndThreadTeamsBeforeForks();

namespace {

// The text of a MemoryError made from a plain failed allocation. A memory::ShortOfMemory brings
// its own message instead, through RaiseShortOfMemory.
const char* const kOutOfMemory = "Out of memory: the run needs more memory than is available";

// ---- The run: thread count, interrupts, the GIL ----

// The OpenMP thread count of one call, put back when the call ends. More threads than the
// cores that concurrent calls leave are not started, nor more than can start now.
class CallThreads {
 public:
  // Remembers the calling thread's count, then takes a share of the cores for the wanted one. If
  // the check in Requested refuses, the constructor throws before omp_set_num_threads is reached,
  // so there is nothing to put back.
  explicit CallThreads(const py::handle& threads)
      : previous_(omp_get_max_threads()), share_(Requested(threads, previous_)) {
    // The OpenMP setting belongs to the thread that makes it, so the object must be made on the
    // thread that does the run. Releasing the GIL later does not change that thread.
    omp_set_num_threads(share_.Team());
  }
  // The count goes back before share_ is given up, since members are destroyed after this body.
  ~CallThreads() { omp_set_num_threads(previous_); }
  // A copy would put the count back a second time, perhaps in the middle of another call, so there
  // is none.
  CallThreads(const CallThreads&) = delete;
  CallThreads& operator=(const CallThreads&) = delete;

 private:
  // Turns the threads argument into a count from 1 to the largest int. None gives byDefault; 0 or
  // -5 is refused as below 1, and 2147483648 as above the top. An argument for which
  // IntegerArgument gives no number gets the upper-limit message too.
  static int Requested(const py::handle& threads, int byDefault) {
    if (threads.is_none()) return byDefault;
    const std::optional<long long> count = IntegerArgument(threads, "threads");
    if (count && *count < 1) Refuse("threads must be at least 1");
    if (!count || *count > std::numeric_limits<int>::max()) {
      Refuse("threads must be at most " + std::to_string(std::numeric_limits<int>::max()));
    }
    // Both bounds have been checked by now, so the narrowing keeps the value.
    return static_cast<int>(*count);
  }

  // Must stay declared before share_: members are initialised in this order, and share_ is made
  // from previous_.
  int previous_;
  threads::CoreShare share_;
};

// Takes the GIL back for a moment as a stage begins and ends the run with the pending
// exception when a signal handler raised one (Ctrl-C: KeyboardInterrupt).
void CheckInterrupt(const char*) {
  // The runs call this with the GIL released, and both PyErr_CheckSignals and the making of
  // error_already_set need it. The guard gives it up again when the function is left, by return or
  // by throw.
  py::gil_scoped_acquire gil;
  // Python sets the pending exception when a handler raises; error_already_set takes it over and
  // carries it through the core's C++ frames, where destructors clean up, back to pybind11, which
  // restores it in the interpreter.
  if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

// The result of a run as the module holds it; its methods are bound through Constructed.
class Complex {
 public:
  // Takes the result over and owns it alone. The pointer is set here and not replaced, so Result()
  // can dereference it without a check.
  explicit Complex(RunResult result) : result_(std::make_unique<RunResult>(std::move(result))) {}

  // The reference lives as long as this Complex; a method that hands parts of it to another object
  // has to copy them, as At does.
  const RunResult& Result() const { return *result_; }

  int Dim() const { return Result().Complex().maxDim; }

  // Gives an int64 array of shape (count, k + 1), one simplex per row in the walk order of
  // ForEachSimplex. Births fills its array by the same walk, which is what lines up the two; a
  // change of order here must be made there too.
  py::array_t<std::int64_t> Simplices(const py::handle& dimension) const {
    const InducedComplex& complex = Result().Complex();
    const std::optional<long long> given = IntegerArgument(dimension, "k");
    // A missing number, a negative one and one above maxDim all become -1, so the one test below
    // refuses them together and the cast sees just values that fit.
    const int k = given && *given >= 0 && *given <= complex.maxDim ? static_cast<int>(*given) : -1;
    if (k < 0) {
      Refuse("k must be an integer from 0 to " + std::to_string(complex.maxDim));
    }
    // The array is sized from simplexCount and then filled through a bare pointer, so the walk
    // must visit exactly this many simplices. With 5 triangles, k = 2 gives shape (5, 3) and 15
    // numbers written.
    const py::ssize_t count = complex.simplexCount[k];
    py::array_t<std::int64_t> array({count, static_cast<py::ssize_t>(k + 1)});
    std::int64_t* out = array.mutable_data();
    // Dimension 0 needs no walk: a vertex's label is its own ordinal, so row v holds v. With 4
    // landmarks the rows are 0, 1, 2, 3.
    if (k == 0) {
      for (py::ssize_t v = 0; v < count; ++v) out[v] = v;
      return array;
    }
    // ForEachLabel goes from the deepest label of a simplex up to its root vertex, so a simplex
    // stored along the path 1, 4, 7 is written as the row 7, 4, 1.
    complex.ForEachSimplex(k, [&](NodeHandle simplex) {
      complex.ForEachLabel(simplex, [&](int label) { *out++ = label; });
    });
    return array;
  }

  std::vector<std::int64_t> Betti() const {
    const RunResult& result = Result();
    // The reference is taken before the release and the numbers are plain C++ values. The guard
    // ends as the function returns, so pybind11 builds the Python list with the GIL held again.
    py::gil_scoped_release release;
    return result.BettiNumbers();
  }

  // The files of the command line, statistics first, in the same bytes; with births the
  // persistence file of --persistence too.
  void Write(const py::handle& prefix) const {
    const RunResult& result = Result();
    // The path is read from the Python object while the GIL is still held; past the release below
    // no Python object may be touched.
    const std::string path = PathArgument(prefix, "prefix");
    py::gil_scoped_release release;
    result.Write(path);
  }

  // float64 (count,): the births of the k-simplices as the persistence file shows them, in
  // the order of Simplices(k).
  py::array_t<double> Births(const py::handle& dimension) const {
    // Comes before the check of k, so a complex without births is reported as such whatever k is.
    RequireBirths();
    const InducedComplex& complex = Result().Complex();
    const int k = DimensionOf(dimension);
    py::array_t<double> array(static_cast<py::ssize_t>(complex.simplexCount[k]));
    double* out = array.mutable_data();
    // Writes one birth and moves on, shared by both branches below. The pointer is captured by
    // reference, so it advances across calls.
    const auto shown = [&](NodeHandle simplex) { *out++ = Shown(complex.Birth(simplex)); };
    if (k == 0) {
      // vertexNodes is indexed by the vertex label, so this order matches the rows 0, 1, 2 and so
      // on that Simplices gives for dimension 0.
      for (NodeHandle vertex : complex.vertexNodes) shown(vertex);
    } else {
      complex.ForEachSimplex(k, shown);
    }
    return array;
  }

  // Per dimension 0 to dim, a float64 (m, 2) array of (birth, death), death inf for a class
  // that never dies: the diagrams of Rips-persistence tools.
  py::list Persistence() const {
    // Diagram releases the GIL for its own work and has it back on return, which the list and
    // arrays built below need.
    const Homology::PersistenceDiagram diagram = Diagram();
    py::list dimensions;
    for (const std::vector<Homology::PersistencePair>& pairs : diagram) {
      // A dimension without pairs still gets its array, of shape (0, 2), so the list index stays
      // equal to the dimension.
      py::array_t<double> array({static_cast<py::ssize_t>(pairs.size()), py::ssize_t{2}});
      double* out = array.mutable_data();
      // Births and finite deaths are turned from the run's internal values into the user's scale.
      // An infinite death is passed on as it is, as the mark of a class that never dies.
      for (const Homology::PersistencePair& pair : pairs) {
        *out++ = Shown(pair.birth);
        *out++ = std::isinf(pair.death) ? pair.death : Shown(pair.death);
      }
      dimensions.append(array);
    }
    return dimensions;
  }

  // The Betti numbers of dimensions 0 to dim of the simplices born by `scale`.
  std::vector<std::int64_t> BettiAt(const py::handle& scale) const {
    // Checked here, ahead of Diagram's own check, because BirthBound reads the birth scale first.
    RequireBirths();
    const float bound = BirthBound(scale, "at");
    // The diagram of the whole complex is computed anew on each call and then counted at the
    // bound; nothing is kept between calls, so asking for ten scales does that work ten times.
    return Homology::BettiNumbersAt(Diagram(), bound);
  }

  // The simplices born by `scale`, with their births, as a complex on the same landmarks.
  std::unique_ptr<Complex> At(const py::handle& scale) const {
    // Builds the cut in three steps: the colour sets born in time, a new complex from them, and
    // the births carried over by looking each simplex up in this complex. This complex is left
    // unchanged.
    RequireBirths();
    const float bound = BirthBound(scale, "scale");
    const RunResult& result = Result();
    const InducedComplex& complex = result.Complex();
    std::unique_ptr<InducedComplex> cut;
    {
      py::gil_scoped_release release;
      // The vertex count and maxDim are those of this complex, whatever the bound: vertices are
      // never dropped, and a dimension in which nothing is born yet stays as an empty one.
      cut = std::make_unique<InducedComplex>(complex.maxDim, complex.simplexCount[0],
                                             SetsBornBy(bound));
      // Has to follow the construction, because the births are ordered by the simplex numbers that
      // the new complex has just given out.
      cut->SetBirths(BirthsOf(*cut));
    }
    // Landmarks, colours and positions are copied, so the cut and this complex can outlive one
    // another. The birth scale goes along unchanged, which keeps the cut's births readable in the
    // same units and lets it be cut again.
    return std::make_unique<Complex>(RunResult(Subsample{result.Landmarks(), result.Colours()},
                                               result.Positions(), std::move(cut),
                                               result.BirthScale()));
  }

 private:
  // The guard of the methods that read births. It must run before the first call of Birth, Shown
  // or BirthBound.
  void RequireBirths() const {
    if (!Result().HasBirths()) Refuse("the complex has no births: build it with persistence=True");
  }

  int DimensionOf(const py::handle& dimension) const {
    const int top = Dim();
    const std::optional<long long> given = IntegerArgument(dimension, "k");
    if (!given || *given < 0 || *given > top) {
      Refuse("k must be an integer from 0 to " + std::to_string(top));
    }
    return static_cast<int>(*given);
  }

  // From the internal birth to the scale a user sees. BirthBound goes the other way, and filtering
  // compares internal values with internal values, so the two kinds must not be mixed.
  double Shown(float birth) const { return Homology::ScaleOfBirth(Result().BirthScale(), birth); }

  // The internal birth bound of a scale that a user gives.
  float BirthBound(const py::handle& scale, const char* name) const {
    // NaN and infinity fail isfinite and negative values the second test; 0 is allowed. The name
    // is that used in the refusal's text.
    const float value = ScaleArgument(scale, name);
    if (!std::isfinite(value) || value < 0) {
      Refuse(std::string(name) + " must be a finite number of at least 0");
    }
    return Homology::BirthOfScale(Result().BirthScale(), value);
  }

  Homology::PersistenceDiagram Diagram() const {
    // Tested while the GIL is still held and before any work; Persistence has no check of its own
    // and relies on this one.
    RequireBirths();
    const InducedComplex& complex = Result().Complex();
    py::gil_scoped_release release;
    return Homology::PersistencePairs(Homology::FiltrationOf(complex));
  }

  // The colour sets born by `bound`, each keyed by its number in this complex, so that they
  // keep their walk order.
  std::vector<ColourSetTable> SetsBornBy(float bound) const {
    const InducedComplex& complex = Result().Complex();
    std::vector<ColourSetTable> tables(static_cast<std::size_t>(complex.maxDim));
    for (int d = 1; d <= complex.maxDim; ++d) {
      // Vertices have no table, so dimension d sits at position d - 1.
      ColourSetTable& table = tables[d - 1];
      table.dimension = d;
      complex.ForEachSimplex(d, [&](NodeHandle simplex) {
        // A simplex born exactly at the bound is kept.
        if (complex.Birth(simplex) > bound) return;
        // Marks where this set starts in the flat list, so that the reversal below turns this set
        // alone and leaves those before it as they are.
        const std::size_t first = table.colours.size();
        complex.ForEachLabel(simplex, [&](int label) { table.colours.push_back(label); });
        // Labels arrive from the deepest to the root, while a table wants them ascending: 7, 4, 1
        // becomes 1, 4, 7.
        std::reverse(table.colours.begin() + static_cast<std::ptrdiff_t>(first),
                     table.colours.end());
        // The numbers may have gaps, as just their order counts: if simplices 12, 15 and 19 are
        // met and 15 is born too late, the keys are 12 and 19.
        table.firstMet.push_back(static_cast<std::uint64_t>(complex.nodes[simplex].index));
      });
    }
    return tables;
  }

  // The births of this complex's simplices for `cut`, a sub-complex, by its simplex index.
  std::vector<float> BirthsOf(const InducedComplex& cut) const {
    const InducedComplex& complex = Result().Complex();
    // Vertices are not visited below and keep the birth 0.
    std::vector<float> births(static_cast<std::size_t>(cut.ComplexSize()), 0.0f);
    for (int d = 1; d <= complex.maxDim; ++d) {
      cut.ForEachSimplex(d, [&](NodeHandle simplex) {
        std::vector<int> labels;
        cut.ForEachLabel(simplex, [&](int label) { labels.push_back(label); });
        // The last label given is the root's, so the way down starts at its vertex node. For
        // labels 7, 4, 1 it goes from vertex 1 to its child 4 and then to that node's child 7.
        NodeHandle here = complex.vertexNodes[labels.back()];
        for (auto label = labels.rbegin() + 1; label != labels.rend(); ++label) {
          // The child is taken without a test: each set in the cut came from this complex, so its
          // path exists here. Passing a cut that is not a sub-complex would break this.
          here = complex.FindChild(here, *label);
        }
        // Written at the cut's number for the simplex, read from this complex's node.
        births[cut.nodes[simplex].index] = complex.Birth(here);
      });
    }
    return births;
  }

  std::unique_ptr<RunResult> result_;
};

// Touches no Python object, so the runs call it with the GIL released; pybind11 wraps the pointer
// later, once the GIL is back.
std::unique_ptr<Complex> Held(RunResult result) {
  return std::make_unique<Complex>(std::move(result));
}

// A memory limit in bytes, or a size such as "8G" as the command line's --memory-limit takes;
// 0 for None, the memory available to the process.
std::uint64_t MemoryLimitOf(const py::object& limit) {
  if (limit.is_none()) return 0;
  std::uint64_t bytes = 0;
  // In Python bool is a subclass of int, so True would pass the first test alone.
  const bool integral = py::isinstance<py::int_>(limit) && !py::isinstance<py::bool_>(limit);
  const bool text = py::isinstance<py::str>(limit);
  // Numbers and sizes share one parser: the integer 1000 is read as the text 1000. A text that
  // cannot be parsed falls through to the refusal, which does not return.
  if ((integral || text) && memory::ParseSize(py::str(limit), bytes)) return bytes;
  Refuse("memory_limit must be None, a number of bytes of at least 1, or a size such as '8G'");
}

// The command line's warnings as UserWarning, without its "WARNING: ", once the run is done:
// Python code run while the run's Ctrl-C is pending would take it.
void WarnInPython(const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) {
    // Cuts after the first space: in "WARNING: few points" it is at 8, so the text starts at 9
    // with "few". Without a space, find gives npos, adding 1 wraps to 0, and the whole text stays.
    const std::string text = warning.substr(warning.find(' ') + 1);
    // A non-zero result means that the user's filters turn warnings into errors; the exception is
    // then passed on and the call returns no complex. Stack level 2 places the warning at the
    // caller of the Python function that called into the module.
    if (PyErr_WarnEx(PyExc_UserWarning, text.c_str(), 2) != 0) throw py::error_already_set();
  }
}

std::unique_ptr<Complex> InducedComplexOfPoints(
    const py::object& pointArray, const py::object& epsilon, const py::object& delta,
    const py::object& dim, const py::object& graphDistance, const py::object& threads,
    const py::object& seed, const py::object& order, const py::object& persistence,
    const py::object& memoryLimit) {
  // Made first and so destroyed last: the limit holds for the whole call, the reading of the
  // points included.
  const memory::LimitScope limit(MemoryLimitOf(memoryLimit));
  RunParameters parameters = CheckedRunParameters(epsilon, delta, dim, graphDistance);
  parameters.recordBirths = FlagArgument(persistence, "persistence");
  // An order that is not a string becomes the empty text, which the next line refuses like any
  // unknown word.
  const std::string road = py::isinstance<py::str>(order) ? order.cast<std::string>() : "";
  if (road != "draws" && road != "priority") Refuse("order must be 'draws' or 'priority'");
  const bool byPriority = road == "priority";
  // The seed is read by the rules of the chosen road alone; the other road's value is a filler
  // that is not used.
  GlibcRandom random = byPriority ? GlibcRandom() : DrawsOf(seed);
  const std::uint64_t prioritySeed = byPriority ? PrioritySeedOf(seed) : 0;
  // The points may read the array's rows in place. The caller's reference keeps the array alive
  // during the call, but its contents must not change while the run goes on without the GIL.
  const PointCloud points = PointsFromArray(pointArray);
  // Stands after the checks, so a refused call takes no share of the cores, and before the
  // release, since it reads a Python object.
  CallThreads callThreads(threads);
  std::vector<std::string> warnings;
  std::unique_ptr<Complex> complex;
  {
    py::gil_scoped_release release;
    PreparedPoints prepared(points, CheckInterrupt);
    // The warnings need the tree, and the run below takes the prepared points over, so they are
    // worked out first and kept as text until the GIL is back.
    warnings = suggest::PointCloudWarnings(points, prepared.Tree(), parameters.epsilon.Value(),
                                           parameters.delta.Value());
    complex =
        Held(byPriority ? RunPointCloudByPriority(std::move(prepared), parameters, prioritySeed,
                                                  CheckInterrupt)
                        : RunPointCloud(std::move(prepared), parameters, random, CheckInterrupt));
  }
  WarnInPython(warnings);
  return complex;
}

// corvane.suggest: the suggestion as the JSON of corvane-suggest --json, which the package reads.
std::string SuggestionOfPoints(const py::object& pointArray, const py::object& sample,
                               const py::object& seed) {
  const std::optional<long long> sampleSize = IntegerArgument(sample, "sample");
  if (!sampleSize || *sampleSize < 1) Refuse("sample must be a whole number of at least 1");
  const std::optional<long long> sampleSeed = IntegerArgument(seed, "seed");
  // The seed is narrowed to 32 unsigned bits below; without this bound 4294967296 would wrap round
  // to 0.
  if (!sampleSeed || *sampleSeed < 0 || *sampleSeed > 4294967295LL) {
    Refuse("seed must be a whole number from 0 to 4294967295");
  }
  const PointCloud points = PointsFromArray(pointArray);
  py::gil_scoped_release release;
  // The result is a plain std::string made without the GIL; it becomes a Python str after the
  // guard has ended.
  return suggest::FormatJson(suggest::Suggest(points, static_cast<std::size_t>(*sampleSize),
                                              static_cast<std::uint32_t>(*sampleSeed)));
}

// The page of a reading headed `title`, when the module has pages; corvane.topology checks.
std::string TopologyPage(const topology::TopologyResult& result, const PointCloud& points,
                         const std::string& title) {
#ifdef CORVANE_MODULE_PAGES
  return topology::PageOf(result, points, title, View::PageTemplate(), View::PageScript());
#else
  (void)result, (void)points;
  // TranslateFailures has no clause for this type, so pybind11's own translation makes it a
  // RuntimeError.
  throw std::runtime_error("no page of " + title + ": this build of corvane has no pages");
#endif
}

// corvane.topology: (betti, doubtful, (epsilon, reach, deltas, dim, landmarks), evidence,
// the first run's Complex, its page headed `page_title` or None without one); a None value is
// read from the data.
py::tuple TopologyOfPoints(const py::object& pointArray, const py::object& maxDim,
                           const py::object& epsilon, const py::object& delta,
                           const py::object& dim, const py::object& threads,
                           const py::object& pageTitle) {
  // Fields left unset here are those the reading chooses from the data.
  topology::Choice choice;
  const std::optional<long long> highest = IntegerArgument(maxDim, "max_dim");
  // The top dimension itself is refused: the Betti number of dimension k depends on the simplices
  // of dimension k + 1, so there has to be room for one more.
  if (!highest || *highest < 0 || *highest >= kMaximumDimension) {
    Refuse("max_dim must be a whole number from 0 to " + std::to_string(kMaximumDimension - 1));
  }
  choice.maxDim = static_cast<int>(*highest);
  if (!epsilon.is_none()) choice.epsilon = ScaleArgument(epsilon, "epsilon");
  if (!delta.is_none()) choice.delta = ScaleArgument(delta, "delta");
  if (!dim.is_none()) choice.dim = CheckedDimension(dim);
  const PointCloud points = PointsFromArray(pointArray);
  CallThreads callThreads(threads);
  std::string page;
  // The lambda confines the release to the reading while still letting the result be initialised
  // directly.
  topology::TopologyResult result = [&] {
    py::gil_scoped_release release;
    return topology::ReadTopology(points, choice, {"epsilon", "delta", "dim"}, CheckInterrupt);
  }();
  // The page is made from the whole result, so this must come before the return statement, which
  // moves the run out of it. The title is read from Python first, and then the GIL is released.
  if (!pageTitle.is_none()) {
    const std::string title = pageTitle.cast<std::string>();
    py::gil_scoped_release release;
    page = TopologyPage(result, points, title);
  }
  const topology::Reading& reading = result.reading;
  py::list betti, doubtful;
  // Both lists grow together: position k of each speaks of the same entry of the reading.
  for (const topology::DimensionReading& dimension : reading.dimensions) {
    betti.append(dimension.betti);
    doubtful.append(dimension.doubtful);
  }
  const py::tuple parameters = py::make_tuple(reading.epsilon, reading.reach, reading.deltas,
                                              reading.dim, reading.landmarks);
  // Moving the run out leaves the reading in place, so the texts made from it in the same
  // expression do not depend on which argument is evaluated first.
  return py::make_tuple(
      betti, doubtful, parameters, topology::BettiLines(reading) + topology::EvidenceText(reading),
      Held(std::move(*result.run)), pageTitle.is_none() ? py::object(py::none()) : py::str(page));
}

// ---- The sweep: one Rips graph, several deltas ----

// The items of `deltas`, any iterable but a string; at least one.
std::vector<py::object> DeltaList(const py::object& deltas) {
  // Strings and bytes are iterable too, and would be walked piece by piece: "0.5" as "0", "." and
  // "5".
  if (py::isinstance<py::str>(deltas) || py::isinstance<py::bytes>(deltas) ||
      !py::isinstance<py::iterable>(deltas)) {
    throw py::type_error("deltas must be a sequence of real numbers, not " +
                         py::str(py::type::handle_of(deltas).attr("__name__")).cast<std::string>());
  }
  std::vector<py::object> items;
  // Each item gets a reference of its own, as a generator may hold none once it has moved on. The
  // vector also lets a generator, which can be walked just once, serve the sweep.
  for (const py::handle item : deltas) items.push_back(py::reinterpret_borrow<py::object>(item));
  if (items.empty()) Refuse("deltas must hold at least one delta");
  return items;
}

// induced_complex for each delta of `deltas` in turn, every value checked as it checks them
// before any work; the tree and the neighbour rows (or the search network) are made once
// (run/PointCloudRun.h). With `bettiOnly` each complex is dropped once its Betti numbers are
// known, so only one is held at a time.
py::list SweepOfPoints(const py::object& pointArray, const py::object& epsilon,
                       const py::object& deltas, const py::object& dim,
                       const py::object& graphDistance, const py::object& threads,
                       const py::object& seed, const py::object& order,
                       const py::object& persistence, const py::object& bettiOnly,
                       const py::object& memoryLimit) {
  // Checks all values, prepares the points once, then runs delta after delta on that shared state.
  // Results are gathered in C++ vectors while the GIL is released and turned into Python objects
  // at the end.
  const memory::LimitScope limit(MemoryLimitOf(memoryLimit));
  std::vector<RunParameters> runs;
  // The whole list is checked before the points are even read, so a bad last delta is refused
  // before any run is made.
  for (const py::object& delta : DeltaList(deltas)) {
    runs.push_back(CheckedRunParameters(epsilon, delta, dim, graphDistance));
    runs.back().recordBirths = FlagArgument(persistence, "persistence");
  }
  const bool justBetti = FlagArgument(bettiOnly, "betti_only");
  // DeltaList never returns an empty list, so there is a first run; persistence is the same for
  // each run, so looking at one is enough.
  if (justBetti && runs.front().recordBirths) {
    Refuse("betti_only returns no births: leave persistence False");
  }
  const std::string road = py::isinstance<py::str>(order) ? order.cast<std::string>() : "";
  if (road != "draws" && road != "priority") Refuse("order must be 'draws' or 'priority'");
  const bool byPriority = road == "priority";
  // Kept constant as the starting state; the loop copies it for each delta, because a run moves
  // its generator on.
  const GlibcRandom draws = byPriority ? GlibcRandom() : DrawsOf(seed);
  const std::uint64_t prioritySeed = byPriority ? PrioritySeedOf(seed) : 0;
  const PointCloud points = PointsFromArray(pointArray);
  CallThreads callThreads(threads);
  std::vector<std::unique_ptr<Complex>> complexes;
  std::vector<std::vector<std::int64_t>> bettiNumbers;
  {
    py::gil_scoped_release release;
    // Taking the first run's epsilon and distance is enough, since the runs differ in delta alone.
    const PointCloudRun held(points, runs.front().epsilon, runs.front().useGraphDistance,
                             CheckInterrupt);
    for (const RunParameters& parameters : runs) {
      // Every run starts from the draws a separate call starts from.
      GlibcRandom random = draws;
      RunResult result = byPriority ? held.ByPriority(parameters, prioritySeed, CheckInterrupt)
                                    : held.ByDraws(parameters, random, CheckInterrupt);
      // The result is dropped at the end of each turn of the loop; in the other case it is moved
      // out and all complexes are held until the return.
      if (justBetti) {
        bettiNumbers.push_back(result.BettiNumbers());
      } else {
        complexes.push_back(Held(std::move(result)));
      }
    }
  }
  py::list results;
  // One of the two vectors is empty, so the two loops together give one item per delta, in the
  // order of the deltas. The cast hands each complex over to Python.
  for (auto& complex : complexes) results.append(py::cast(std::move(complex)));
  for (const auto& betti : bettiNumbers) results.append(py::cast(betti));
  return results;
}

// A graph on `vertexCount` vertices from (m, 2) endpoints and, for a weighted graph, m weights,
// as the weighted-graph reader builds it: a repeated pair takes the last weight.
SimpleGraph GraphFromArrays(int vertexCount, const py::object& edgeArray,
                            const py::object* weightArray) {
  py::array edges = py::array::ensure(edgeArray);
  // An empty array of any shape passes as a graph without edges, since a plain [] becomes shape
  // (0,) and not (0, 2). Otherwise two columns are needed.
  if (!edges || (!(edges.ndim() == 2 && edges.shape(1) == 2) && edges.size() != 0)) {
    Refuse("edges must be an (m, 2) array of vertex indices");
  }
  const std::vector<int> ends = IndexVector(edges, "edges", vertexCount);
  // The endpoints lie flat, two per edge: edge 3 has ends[6] and ends[7].
  const std::size_t edgeCount = ends.size() / 2;
  // A null pointer, not Python's None, means a graph without weights; its edges all get 0.
  const std::vector<float> weights = weightArray == nullptr
                                         ? std::vector<float>(edgeCount, 0.0f)
                                         : WeightsFromArray(*weightArray, edgeCount);
  // Filled in the order of the input, which decides the weight that a repeated pair ends up with.
  std::deque<WeightedEdge> list;
  for (std::size_t e = 0; e < edgeCount; ++e) {
    list.push_back(WeightedEdge{ends[2 * e], ends[2 * e + 1], weights[e]});
  }
  SimpleGraph graph;
  graph.InitNodes(vertexCount);
  graph.BuildEdges(list);
  return graph;
}

// The scale of a road without epsilon, checked as every front end checks it.
RunParameters GraphRunParameters(const py::object& delta, const py::object& dim) {
  // Epsilon and the graph distance are fixed values that get through the shared check, so that a
  // refusal concerns delta or dim.
  return CheckedRunParameters(py::float_(0.0), delta, dim, py::bool_(true));
}

std::unique_ptr<Complex> InducedComplexOfGraph(const py::object& n, const py::object& edges,
                                               const py::object& weights, const py::object& delta,
                                               const py::object& dim, const py::object& coordinates,
                                               const py::object& threads, const py::object& seed,
                                               const py::object& persistence,
                                               const py::object& memoryLimit) {
  const memory::LimitScope limit(MemoryLimitOf(memoryLimit));
  const int vertexCount = VertexCountOf(n, "n");
  RunParameters parameters = GraphRunParameters(delta, dim);
  parameters.recordBirths = FlagArgument(persistence, "persistence");
  GlibcRandom random = DrawsOf(seed);
  SimpleGraph graph = GraphFromArrays(vertexCount, edges, &weights);
  // Taken from the graph now, because the run below takes the graph over.
  const std::vector<std::string> warnings = suggest::WeightedGraphWarnings(graph);
  // The rows are checked before the run, the landmarks' taken after it.
  PositionsFromArray(coordinates, vertexCount, {});
  CallThreads callThreads(threads);
  // The run calls this back once it knows its landmarks, at a time when the GIL is released, and
  // reading the coordinates needs it. The captures are references to this call's arguments and
  // locals, so it must not be kept beyond the run.
  const auto positionsOf = [&](const std::vector<VertexIndex>& landmarks) {
    py::gil_scoped_acquire gil;
    return PositionsFromArray(coordinates, vertexCount, landmarks);
  };
  std::unique_ptr<Complex> complex;
  {
    py::gil_scoped_release release;
    complex =
        Held(RunWeightedGraph(std::move(graph), positionsOf, parameters, random, CheckInterrupt));
  }
  WarnInPython(warnings);
  return complex;
}

// The landmarks and colours of another front end: landmark k has colour k.
Subsample SubsampleOfArrays(const py::object& landmarkArray, const py::object& colourArray) {
  py::array colourView = py::array::ensure(colourArray);
  if (!colourView || colourView.ndim() != 1) Refuse("colours must be a 1-dimensional array");
  // The length of the colours is the number of vertices; landmarks are then checked against it,
  // and the colours against the number of landmarks.
  const int vertexCount = VertexCountOf(colourView.shape(0), "n");
  Subsample subsample;
  subsample.landmarks = IndexVector(landmarkArray, "landmarks", vertexCount);
  const py::ssize_t landmarkCount = static_cast<py::ssize_t>(subsample.landmarks.size());
  subsample.colours = IndexVector(colourView, "colours", landmarkCount);
  return subsample;
}

// Another front end's landmarks and colours, and any graph on the same vertices.
std::unique_ptr<Complex> ComplexOfParts(const py::object& landmarkArray,
                                        const py::object& colourArray, const py::object& edges,
                                        const py::object& dim, const py::object& coordinates) {
  const int dimension = CheckedDimension(dim);
  Subsample subsample = SubsampleOfArrays(landmarkArray, colourArray);
  const std::size_t landmarkCount = subsample.landmarks.size();
  for (std::size_t k = 0; k < landmarkCount; ++k) {
    // This also rules out a repeated landmark: if vertex 3 were both landmark 0 and landmark 2,
    // its one colour could not equal both.
    if (subsample.colours[subsample.landmarks[k]] != static_cast<LandmarkOrdinal>(k)) {
      Refuse("landmark " + std::to_string(k) + " (vertex " +
             std::to_string(subsample.landmarks[k]) + ") must have colour " + std::to_string(k));
    }
  }
  const int vertexCount = static_cast<int>(subsample.colours.size());
  const SimpleGraph graph = GraphFromArrays(vertexCount, edges, nullptr);
  // The last step that reads Python objects; the run after the release works on C++ values alone.
  LandmarkPositions positions = PositionsFromArray(coordinates, vertexCount, subsample.landmarks);
  py::gil_scoped_release release;
  return Held(RunOnColours(std::move(subsample), graph, std::move(positions), dimension));
}

// The distributed road's parts: the landmarks' coordinates (L, d) by ordinal, and per
// dimension 1 to dim the colour sets, an (m, d + 1) array of ascending colours, with their walk
// keys (complex/ColourSets.h). The landmarks' input indices and the points' colours stay with
// the caller (on a cluster's workers): the complex holds its landmarks by ordinal, which its
// file, giving their coordinates, never shows, and no colours.
std::unique_ptr<Complex> ComplexOfColourSets(const py::object& landmarkCoordinates,
                                             const py::object& dim, const py::list& tables) {
  const int dimension = CheckedDimension(dim);
  const py::array_t<float> points = FloatPointsFromArray(landmarkCoordinates);
  const py::ssize_t landmarkCount = points.shape(0);
  Subsample subsample;
  subsample.landmarks.resize(static_cast<std::size_t>(VertexCountOf(landmarkCount, "L")));
  // Landmark k gets the input index k, the ordinal standing in for an index that only the caller
  // knows.
  std::iota(subsample.landmarks.begin(), subsample.landmarks.end(), 0);
  LandmarkPositions positions = PositionsFromArray(points, landmarkCount, subsample.landmarks);
  // Points without a landmark still give the complex file their dimension.
  if (landmarkCount == 0) positions.rows = PointCloud(static_cast<PointDimension>(points.shape(1)));
  // Dimension 0 has no table, so dim = 0 goes with an empty list and dim = 2 with two tables, for
  // edges and triangles.
  if (static_cast<int>(tables.size()) != dimension) {
    Refuse("one table of colour sets per dimension");
  }
  std::vector<ColourSetTable> sets;
  for (int d = 1; d <= dimension; ++d) {
    const py::tuple table = tables[d - 1].cast<py::tuple>();
    // The reference is good for this turn of the loop; the next emplace_back may move the tables.
    ColourSetTable& set = sets.emplace_back();
    set.dimension = d;
    set.colours = IndexVector(table[0], "colour sets", landmarkCount);
    const auto keys = table[1].cast<py::array_t<std::uint64_t, py::array::forcecast>>();
    set.firstMet.assign(keys.data(), keys.data() + keys.size());
    // The colours lie flat, d + 1 per set: for d = 2, 4 keys need 12 colours. This ties the two
    // lists together before the core reads them side by side.
    if (set.colours.size() != set.firstMet.size() * static_cast<std::size_t>(d + 1)) {
      Refuse("colour sets of dimension " + std::to_string(d) + " need one key each");
    }
    // A run with births lists them as a third item.
    if (table.size() > 2) {
      const auto births = table[2].cast<py::array_t<float, py::array::forcecast>>();
      set.births.assign(births.data(), births.data() + births.size());
      // Births are matched to the sets by position, as the keys are.
      if (set.births.size() != set.firstMet.size()) {
        Refuse("colour sets of dimension " + std::to_string(d) + " need one birth each");
      }
    }
  }
  py::gil_scoped_release release;
  return Held(RunOnColourSets(std::move(subsample), std::move(positions), dimension, sets));
}

// ---- Files and shapes ----

py::array_t<float> ReadPoints(const py::object& path) {
  const std::string name = PathArgument(path, "path");
  PointCloud set;
  {
    py::gil_scoped_release release;
    set.ReadPointsQuietly(name.c_str());
  }
  return FloatMatrix(std::move(set));
}

py::tuple ReadWeightedGraph(const py::object& path) {
  const std::string name = PathArgument(path, "path");
  SimpleGraph graph;
  CoordinateTable table;
  {
    py::gil_scoped_release release;
    graph.ReadWeightedGraphQuietly(name.c_str(), table);
  }
  std::vector<int> ends;
  std::vector<float> weights;
  // Edges come out grouped by their first endpoint in ascending order, which need not be the order
  // of the file. The endpoints and the weights grow in step, two numbers to one.
  for (std::size_t a = 0; a < graph.nodes.size(); ++a) {
    for (const auto& [b, w] : graph.nodes[a].adjacency) {
      ends.push_back(static_cast<int>(a));
      ends.push_back(b);
      weights.push_back(w);
    }
  }
  // The row count is taken from the weights, so a graph without edges gives shape (0, 2), which
  // GraphFromArrays accepts again.
  py::array edges =
      Int64Array(ends).reshape({static_cast<py::ssize_t>(weights.size()), py::ssize_t{2}});
  py::object coordinates = py::none();
  // A table without rows means that the file gave no coordinates, and None is returned. Otherwise
  // the first row sets the dimension, and Append reads that many numbers from each row, so the
  // rows must be equally long.
  if (!table.empty()) {
    PointCloud rows(static_cast<PointDimension>(table.front().size()));
    for (const std::vector<float>& row : table) rows.Append(row.data());
    coordinates = FloatMatrix(rows);
  }
  return py::make_tuple(graph.nodes.size(), edges, ArrayOf(weights), coordinates);
}

double ShapeValue(const ShapeParameter& parameter, const py::handle& given) {
  const bool whole = parameter.kind != ShapeParameterKind::kPositiveReal;
  double value = 0;
  if (whole) {
    // bool has to be refused by name, as it passes for an integer. Otherwise anything with
    // __index__ is taken, numpy integers included; a float such as 3.0 has none and is refused.
    if (py::isinstance<py::bool_>(given) || !PyIndex_Check(given.ptr())) {
      Refuse(std::string("the value for '") + parameter.name + "' must be an integer");
    }
    // Beyond a double's range the value is refused like any other out of range.
    py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(given.ptr()));
    value = PyLong_AsDouble(index.ptr());
    // -1.0 is both the error mark and a valid result for -1, so the error state decides. For
    // 10**400 the overflow error is cleared and the value becomes infinity, leaving the refusal to
    // the range check below.
    if (value == -1.0 && PyErr_Occurred()) {
      PyErr_Clear();
      value = std::numeric_limits<double>::infinity();
    }
  } else {
    // Takes what Python's float() takes; a failed conversion leaves as Python's own exception.
    value = py::cast<double>(py::float_(py::reinterpret_borrow<py::object>(given)));
  }
  if (!ShapeValueFits(parameter, value)) {
    // Shows the argument as the user gave it, not the converted double, which for a huge integer
    // would read as infinity.
    Refuse("the value " + py::repr(given).cast<std::string>() + " for '" + parameter.name +
           "' is invalid: expected " + ShapeValueExpectation(parameter));
  }
  return value;
}

py::array_t<float> Sample(const std::string& name, const py::dict& given) {
  const Shape& shape = FindShape(name);
  ShapeValues values;
  std::string known;
  // After this loop values holds an entry for each parameter of the shape: the given one, else the
  // default, else the call has been refused. The names are gathered on the way for the message
  // about unknown keys.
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
  // Since values now has exactly the shape's parameter names, a given key that is not among them
  // is a misspelt or foreign one.
  for (const auto& [key, value] : given) {
    if (!values.count(py::str(key).cast<std::string>())) {
      Refuse("unknown parameter '" + py::str(key).cast<std::string>() + "' for shape '" + name +
             "'; its parameters are " + known);
    }
  }
  // Needs the complete values, defaults included, and comes before the generator so that a refused
  // size costs no work.
  RequireShapeSize(shape, values);
  PointCloud set;
  {
    py::gil_scoped_release release;
    shape.generate(values, set);
  }
  // Looks at the points themselves, which exist only after the generator has run.
  RequireFinitePoints(set);
  return FloatMatrix(std::move(set));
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

// The refusal's first line is the error's message, as for any failed allocation; what the run
// would need, and what to lower, follows as the error's note.
void RaiseShortOfMemory(const std::string& message) {
  // Without a line break this is npos, and substr then gives the whole message.
  const std::size_t lineEnd = message.find('\n');
  py::object error = py::reinterpret_steal<py::object>(
      PyObject_CallFunction(PyExc_MemoryError, "s", message.substr(0, lineEnd).c_str()));
  // If the error object could not be made, Python has already set an exception saying why, and
  // that one is left to be raised.
  if (!error) return;
  // Exceptions have add_note from Python 3.11 on; on older versions the user sees the first line
  // alone.
  if (lineEnd != std::string::npos && py::hasattr(error, "add_note")) {
    error.attr("add_note")(message.substr(lineEnd + 1));
  }
  PyErr_SetObject(PyExc_MemoryError, error.ptr());
}

// Sets the Python exception that matches a C++ one. A type without a clause here leaves the
// function again, and pybind11 then offers it to its other translators. The clauses are tried from
// the top, so a derived type must stand before its base.
void TranslateFailures(std::exception_ptr failure) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const memory::ShortOfMemory& e) {
    RaiseShortOfMemory(e.what());
  } catch (const FileError& e) {
    PyErr_SetString(PyExc_OSError, e.what());
  } catch (const RunError& e) {
    PyErr_SetString(PyExc_ValueError, e.what());
  } catch (const ShapeError& e) {
    PyErr_SetString(PyExc_ValueError, e.what());
  } catch (const std::bad_alloc&) {
    PyErr_SetString(PyExc_MemoryError, kOutOfMemory);
  } catch (const std::length_error&) {
    // Containers throw this when asked for more elements than they can ever hold, which is a
    // matter of size, so it is reported as a shortage of memory; pybind11 by itself would make it
    // a ValueError.
    PyErr_SetString(PyExc_MemoryError, kOutOfMemory);
  }
}

// The values of a priority run as every front end checks them:
// (epsilon, delta, dim, graph_distance, seed, persistence) with the scales as the run reads
// them.
py::tuple CheckedPriorityRun(const py::object& epsilon, const py::object& delta,
                             const py::object& dim, const py::object& graphDistance,
                             const py::object& seed, const py::object& persistence) {
  // Runs nothing: it passes the values through the checks that the priority road of
  // induced_complex uses, so a caller that splits the work gets the same refusals and the same
  // converted values.
  const RunParameters parameters = CheckedRunParameters(epsilon, delta, dim, graphDistance);
  return py::make_tuple(parameters.epsilon.Value(), parameters.delta.Value(), parameters.dim,
                        parameters.useGraphDistance, PrioritySeedOf(seed),
                        FlagArgument(persistence, "persistence"));
}

void BindComplex(py::module_& module) {
  using Self = const py::handle&;
  // The constructor is a factory whose unique_ptr becomes the object's holder. The methods take
  // self as a bare handle and get the C++ object through Constructed, so a new method should do
  // the same.
  py::class_<Complex>(module, "Complex", "A run's landmarks, colours and induced complex.")
      .def(py::init(&ComplexOfParts), py::arg("landmarks"), py::arg("colours"), py::arg("edges"),
           py::arg("dim"), py::arg("coordinates") = py::none(),
           "The complex induced on `edges` by another front end's landmarks and colours.")
      .def_property_readonly(
          "landmarks",
          [](Self self) { return Int64Array(Constructed<Complex>(self).Result().Landmarks()); },
          "int64 (L,): the input index of each landmark.")
      .def_property_readonly(
          "colours",
          [](Self self) { return Int64Array(Constructed<Complex>(self).Result().Colours()); },
          "int64 (n,): the landmark ordinal of each vertex.")
      .def_property_readonly(
          "dim", [](Self self) { return Constructed<Complex>(self).Dim(); },
          "The largest dimension built.")
      .def_property_readonly(
          "counts",
          [](Self self) { return Constructed<Complex>(self).Result().Complex().simplexCount; },
          "Simplices per dimension 0 to dim.")
      .def(
          "simplices",
          [](Self self, const py::object& k) { return Constructed<Complex>(self).Simplices(k); },
          py::arg("k"), "int64 (count, k + 1): the k-simplices as the complex file lists them.")
      .def(
          "betti", [](Self self) { return Constructed<Complex>(self).Betti(); },
          "Betti numbers over Z/2, as corvane-betti prints them.")
      .def(
          "write",
          [](Self self, const py::object& prefix) { Constructed<Complex>(self).Write(prefix); },
          py::arg("prefix"), "Writes <prefix>_stat.txt and <prefix>_complex.txt as corvane does.")
      .def_property_readonly(
          "has_births", [](Self self) { return Constructed<Complex>(self).Result().HasBirths(); },
          "Whether the run recorded births (persistence=True).")
      .def(
          "births",
          [](Self self, const py::object& k) { return Constructed<Complex>(self).Births(k); },
          py::arg("k"), "float64 (count,): the k-simplices' births, aligned with simplices(k).")
      .def(
          "persistence", [](Self self) { return Constructed<Complex>(self).Persistence(); },
          "Per dimension 0 to dim, float64 (m, 2) (birth, death) pairs, inf for never dying.")
      .def(
          "betti_at",
          [](Self self, const py::object& scale) {
            return Constructed<Complex>(self).BettiAt(scale);
          },
          py::arg("scale"), "Betti numbers of dimensions 0 to dim of the simplices born by scale.")
      .def(
          "at",
          [](Self self, const py::object& scale) { return Constructed<Complex>(self).At(scale); },
          py::arg("scale"), "The sub-complex born by scale.")
      .def("_complex_text",
           [](Self self) { return py::bytes(Constructed<Complex>(self).Result().ComplexText()); })
      .def("_persistence_text",
           [](Self self) -> py::object {
             const RunResult& result = Constructed<Complex>(self).Result();
             if (!result.HasBirths()) return py::none();
             std::string text;
             {
               // The text can be long, so it is made without the GIL; the scope ends before
               // py::bytes, which needs it.
               py::gil_scoped_release release;
               text = result.PersistenceText();
             }
             return py::bytes(text);
           })
      .def_property_readonly("_landmark_coordinates", [](Self self) {
        const RunResult& result = Constructed<Complex>(self).Result();
        return LandmarkCoordinateArray(result.Positions(), result.Landmarks().size());
      });
}

}  // namespace

PYBIND11_MODULE(_corvane, module) {
  module.doc() = "The compiled core of corvane; use the package corvane, which documents it.";
  // pybind11 tries the translator registered last first, so this one sees a failure before the
  // built-in ones turn it into something more general.
  py::register_exception_translator(TranslateFailures);
  // The command line's progress on a terminal would land in the interpreter's console.
  Progress::Hide();
  // Done at import, ahead of any run that could start a thread team.
  EndThreadTeamsBeforeForks();
  BindWatch(module);

  // Comes before the functions that return a Complex, so that pybind11 knows the type when it
  // writes their signatures.
  BindComplex(module);
  // The arguments arrive as plain objects, so pybind11 turns none away by type and the checks in
  // the function word the refusals. Threads left at None means the thread's current OpenMP count.
  module.def("induced_complex", &InducedComplexOfPoints, py::arg("points"), py::arg("epsilon"),
             py::arg("delta"), py::arg("dim"), py::arg("graph_distance") = false,
             py::arg("threads") = py::none(), py::arg("seed") = py::none(),
             py::arg("order") = "draws", py::arg("persistence") = false,
             py::arg("memory_limit") = py::none(),
             "The point-cloud road; see corvane.induced_complex.");
  module.def("sweep", &SweepOfPoints, py::arg("points"), py::arg("epsilon"), py::arg("deltas"),
             py::arg("dim"), py::arg("graph_distance") = false, py::arg("threads") = py::none(),
             py::arg("seed") = py::none(), py::arg("order") = "draws",
             py::arg("persistence") = false, py::arg("betti_only") = false,
             py::arg("memory_limit") = py::none(),
             "The point-cloud road for several deltas; see corvane.sweep.");
  module.def("_complex_of_colour_sets", &ComplexOfColourSets, py::arg("landmark_coordinates"),
             py::arg("dim"), py::arg("tables"),
             "The distributed road's complex; see corvane.dask.");
  module.def(
      "_checked_priority_run", &CheckedPriorityRun, py::arg("epsilon"), py::arg("delta"),
      py::arg("dim"), py::arg("graph_distance"), py::arg("seed"), py::arg("persistence"),
      "(epsilon, delta, dim, graph_distance, seed, persistence) of a priority run, checked.");
  BindBlocks(module.def_submodule("_blocks", "Blocks of a split point cloud, for corvane.dask."));
  module.def("induced_complex_from_graph", &InducedComplexOfGraph, py::arg("n"), py::arg("edges"),
             py::arg("weights"), py::arg("delta"), py::arg("dim"),
             py::arg("coordinates") = py::none(), py::arg("threads") = py::none(),
             py::arg("seed") = py::none(), py::arg("persistence") = false,
             py::arg("memory_limit") = py::none(),
             "The weighted-graph road; see corvane.induced_complex_from_graph.");
  module.def("suggest", &SuggestionOfPoints, py::arg("points"), py::arg("sample"), py::arg("seed"),
             "The suggestion's JSON; see corvane.suggest.");
  module.def("topology", &TopologyOfPoints, py::arg("points"), py::arg("max_dim"),
             py::arg("epsilon"), py::arg("delta"), py::arg("dim"), py::arg("threads"),
             py::arg("page_title") = py::none(),
             "Betti numbers with their evidence; see corvane.topology.");
  // Reads the array by the same function as the runs do, so the answer holds for them; the points
  // are dropped at once.
  module.def(
      "_points_are_borrowed",
      [](const py::object& points) { return PointsFromArray(points).Borrows(); }, py::arg("points"),
      "Whether a run reads the array's rows in place, without a copy.");
  module.def("read_points", &ReadPoints, py::arg("path"),
             "The points of a point file, float32 (n, d); see corvane.read_points.");
  module.def("read_weighted_graph", &ReadWeightedGraph, py::arg("path"),
             "(n, edges, weights, coordinates) of a weighted-graph file.");
  module.def("sample", &Sample, py::arg("shape"), py::arg("parameters"),
             "Points of a named shape; see corvane.sample.");
  module.def("shapes", &ShapeTable, "(name, summary, {parameter: help}) of every shape.");
  BindExtras(module);
}
