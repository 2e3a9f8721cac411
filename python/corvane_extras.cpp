// The parts of corvane._corvane that work on a complex file's text rather than on a run: what
// corvane.read_complex, pickling and the pages of corvane.view need.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "complex/InducedComplex.h"
#include "complexfile/ComplexFileReader.h"
#include "complexfile/ComplexFileWriter.h"
#include "corvane_arguments.h"
#include "corvane_arrays.h"
#include "homology/BettiNumbers.h"
#include "homology/PersistenceFile.h"
#include "io/Failure.h"
#include "io/Progress.h"
#include "io/StagedFiles.h"
#include "io/TextIO.h"
#ifdef CORVANE_MODULE_PAGES
#include "view/PageBuilder.h"
#include "view/ViewScene.h"
#include "view/ViewerResources.h"
#endif

namespace py = pybind11;

namespace {

// The numbers of landmark line `lineNumber`, read as the point file reader reads numbers.
template <typename Number>
void ReadLandmarkLine(std::string_view line, std::size_t lineNumber, int count,
                      const std::string& name, std::vector<Number>& out) {
  TextIO::Scanner scanner(line);
  for (int k = 0; k < count; ++k) {
    Number value = 0;
    bool read = false;
    if constexpr (std::is_same_v<Number, float>) {
      read = scanner.ReadFloat(value);
    } else {
      read = scanner.ReadInt(value);
    }
    if (!read) {
      Fail("Invalid complex file " + name + ", line " + std::to_string(lineNumber) +
           ": landmark value " + std::to_string(k + 1) + " is not a number");
    }
    out.push_back(value);
  }
}

// The landmark lines: `count` numbers on each of lines 2 .. landmarkCount + 1.
template <typename Number>
std::vector<Number> LandmarkLines(std::string_view text, const ListedComplex& complex, int count,
                                  const std::string& name) {
  std::vector<Number> values;
  values.reserve(static_cast<std::size_t>(complex.landmarkCount) * count);
  TextIO::ForEachLine(text, [&](std::string_view line, std::size_t lineNumber) {
    if (lineNumber == 1) return true;
    if (lineNumber > static_cast<std::size_t>(complex.landmarkCount) + 1) return false;
    ReadLandmarkLine(line, lineNumber, count, name, values);
    return true;
  });
  return values;
}

// (counts of the dimensions present, landmark column) of a complex file's text: the column is
// float32 (L, D) of the landmarks' coordinates, or int64 (L,) of their input indices when the
// file has no coordinates (D = 0). ValueError naming the line when it is not a complex file.
py::tuple ComplexFileParts(const std::string& text, const std::string& name) {
  ListedComplex complex;
  std::vector<float> coordinates;
  std::vector<int> indices;
  {
    py::gil_scoped_release release;
    complex = ComplexFileReader::ParseComplexText(text, name);
    if (complex.coordinateCount == 0) {
      indices = LandmarkLines<int>(text, complex, 1, name);
    } else {
      coordinates = LandmarkLines<float>(text, complex, complex.coordinateCount, name);
    }
  }
  std::vector<std::size_t> counts;
  for (const SimplexTable& table : complex.dimensions) counts.push_back(table.count());
  const auto rows = static_cast<py::ssize_t>(complex.landmarkCount);
  if (complex.coordinateCount == 0) {
    py::array_t<std::int64_t> column(rows);
    std::copy(indices.begin(), indices.end(), column.mutable_data());
    return py::make_tuple(counts, column);
  }
  py::array_t<float> column({rows, static_cast<py::ssize_t>(complex.coordinateCount)});
  std::copy(coordinates.begin(), coordinates.end(), column.mutable_data());
  return py::make_tuple(counts, column);
}

std::vector<std::int64_t> BettiOfText(const std::string& text, const std::string& name) {
  py::gil_scoped_release release;
  return Homology::BettiNumbers(ComplexFileReader::ParseComplexText(text, name));
}

// Every (name, text) pair or none, as the command line writes its outputs.
void WriteFiles(const std::vector<std::pair<std::string, std::string>>& files) {
  py::gil_scoped_release release;
  StagedFiles staged;
  for (const auto& [name, text] : files) staged.Stage(name, text);
  staged.Commit();
}

// A page's file opened before the work that makes it, as corvane-topology --view opens it: a
// folder that cannot take it fails at once, and a page never written leaves nothing behind.
class OpenedPage {
 public:
  explicit OpenedPage(std::string name) : name_(std::move(name)) {
    if (!files_->Open(name_)) FailFile("Can NOT open file " + name_);
  }
  void Write(const std::string& page) {
    py::gil_scoped_release release;
    files_->Stage(name_, page);
    files_->Commit();
    files_.reset();
  }
  void Discard() { files_.reset(); }

 private:
  std::string name_;
  std::unique_ptr<StagedFiles> files_ = std::make_unique<StagedFiles>();
};

// ---- A complex read back with its persistence file ----

// float64 of the values a persistence file shows for these births.
py::array_t<double> ShownBirths(Homology::ScaleKind kind, const std::vector<float>& births) {
  py::array_t<double> array(static_cast<py::ssize_t>(births.size()));
  std::transform(births.begin(), births.end(), array.mutable_data(),
                 [&](float birth) { return Homology::ScaleOfBirth(kind, birth); });
  return array;
}

py::array_t<double> ShownPairs(Homology::ScaleKind kind,
                               const std::vector<Homology::PersistencePair>& pairs) {
  py::array_t<double> array({static_cast<py::ssize_t>(pairs.size()), py::ssize_t{2}});
  double* out = array.mutable_data();
  for (const Homology::PersistencePair& pair : pairs) {
    *out++ = Homology::ScaleOfBirth(kind, pair.birth);
    *out++ = std::isinf(pair.death) ? pair.death : Homology::ScaleOfBirth(kind, pair.death);
  }
  return array;
}

// (births per dimension, pairs per dimension) of a persistence file's text, as float64 arrays
// of the values the run's Complex gives. ValueError naming the line when it is malformed.
py::tuple PersistenceParts(const std::string& text, const std::string& name) {
  Homology::PersistenceRecord record;
  {
    py::gil_scoped_release release;
    record = Homology::ParsePersistenceText(text, name);
  }
  py::list births;
  py::list pairs;
  for (const std::vector<float>& dimension : record.filtration.births) {
    births.append(ShownBirths(record.kind, dimension));
  }
  for (const auto& dimension : record.diagram) pairs.append(ShownPairs(record.kind, dimension));
  return py::make_tuple(births, pairs);
}

// The internal birth bound of a scale that a user gives, checked as a run's Complex checks it.
float BirthBound(Homology::ScaleKind kind, const py::handle& scale, const char* name) {
  const float value = binding::ScaleArgument(scale, name);
  if (!std::isfinite(value) || value < 0) {
    binding::Refuse(std::string(name) + " must be a finite number of at least 0");
  }
  return Homology::BirthOfScale(kind, value);
}

std::vector<std::int64_t> BettiAtOfText(const std::string& text, const std::string& name,
                                        const py::handle& scale) {
  Homology::PersistenceRecord record;
  {
    py::gil_scoped_release release;
    record = Homology::ParsePersistenceText(text, name);
  }
  return Homology::BettiNumbersAt(record.diagram, BirthBound(record.kind, scale, "at"));
}

// The positions of a table's simplices in the order the file lists them.
std::vector<std::size_t> FileOrder(const SimplexTable& table) {
  std::vector<std::size_t> order(table.count());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return table.lines[a] < table.lines[b]; });
  return order;
}

// Walk keys that give the file's d-simplices back their order. A tree lists the simplices of
// each largest label as its circular list holds them: the one met first, then the others
// from the last met back; so within each run of one largest label the walk visits the
// first, then the rest from the end.
std::vector<std::uint64_t> WalkKeys(const SimplexTable& table,
                                    const std::vector<std::size_t>& order) {
  std::vector<std::uint64_t> keys(order.size());
  const auto largest = [&](std::size_t k) { return table.simplex(order[k])[table.size - 1]; };
  for (std::size_t first = 0; first < order.size();) {
    std::size_t end = first + 1;
    while (end < order.size() && largest(end) == largest(first)) ++end;
    keys[first] = first;
    for (std::size_t k = first + 1; k < end; ++k) keys[k] = first + (end - k);
    first = end;
  }
  return keys;
}

// The colour sets of the file's simplices born by `bound`, with walk keys and births.
std::vector<ColourSetTable> SetsBornBy(const ListedComplex& listed,
                                       const Homology::PersistenceRecord& record, int dim,
                                       float bound) {
  std::vector<ColourSetTable> tables(static_cast<std::size_t>(dim));
  for (int d = 1; d <= dim; ++d) {
    ColourSetTable& sets = tables[d - 1];
    sets.dimension = d;
    if (d > listed.topDimension()) continue;
    const SimplexTable& table = listed.dimensions[d];
    const std::vector<std::size_t> order = FileOrder(table);
    const std::vector<std::uint64_t> keys = WalkKeys(table, order);
    for (std::size_t k = 0; k < order.size(); ++k) {
      Progress::CheckpointEvery(k);
      const float birth = record.filtration.births[d][k];
      if (birth > bound) continue;
      const int* labels = table.simplex(order[k]);
      sets.colours.insert(sets.colours.end(), labels, labels + table.size);
      sets.firstMet.push_back(keys[k]);
      sets.births.push_back(birth);
    }
  }
  return tables;
}

// Whether the persistence file has a birth for every simplex of a complex built up to `dim`.
bool Fits(const Homology::PersistenceRecord& record, const ListedComplex& listed, int dim) {
  const std::vector<std::vector<float>>& births = record.filtration.births;
  if (births.size() != static_cast<std::size_t>(dim) + 1) return false;
  for (int d = 0; d <= dim; ++d) {
    const std::size_t count = d <= listed.topDimension() ? listed.dimensions[d].count() : 0;
    if (births[d].size() != count) return false;
  }
  return true;
}

// The first `lines` lines of `text`, each with its line feed.
std::string_view LeadingLines(std::string_view text, std::size_t lines) {
  std::size_t end = 0;
  for (std::size_t k = 0; k < lines; ++k) end = text.find('\n', end) + 1;
  return text.substr(0, end);
}

// (complex file, persistence file) of the sub-complex of the simplices born by `scale`, on
// the same landmarks, as a run's Complex.at gives them. `dim` is the dimension the complex
// was built up to; the persistence file must fit the complex file.
py::tuple CutOfTexts(const std::string& complexText, const std::string& persistenceText,
                     const std::string& name, int dim, const py::handle& scale) {
  ListedComplex listed;
  Homology::PersistenceRecord record;
  {
    py::gil_scoped_release release;
    listed = ComplexFileReader::ParseComplexText(complexText, name);
    record = Homology::ParsePersistenceText(persistenceText, name);
  }
  if (!Fits(record, listed, dim)) binding::Refuse("the persistence file does not fit " + name);
  const float bound = BirthBound(record.kind, scale, "scale");
  std::string text;
  std::string persistence;
  {
    py::gil_scoped_release release;
    InducedComplex cut(dim, listed.landmarkCount, SetsBornBy(listed, record, dim, bound));
    if (!cut.HasBirths()) cut.SetBirths(std::vector<float>(cut.ComplexSize(), 0.0f));
    // The landmark lines are the file's own; the simplex lines the writer's for the cut.
    const std::vector<VertexIndex> unnamed(static_cast<std::size_t>(listed.landmarkCount), 0);
    const std::string written = ComplexFileText(LandmarkPositions{}, unnamed, cut);
    const std::size_t landmarkLines = 1 + static_cast<std::size_t>(listed.landmarkCount);
    text = LeadingLines(complexText, landmarkLines);
    text += written.substr(LeadingLines(written, landmarkLines).size());
    persistence = Homology::PersistenceFileText(cut, record.kind);
  }
  return py::make_tuple(py::bytes(text), py::bytes(persistence));
}

#ifdef CORVANE_MODULE_PAGES
// corvane-view's page of a complex file's text, over `points` (None, or real (n, d), drawn at
// single precision) thinned to at most `limit`, with the diagram and the scale slider of
// `persistence` (None, or the persistence file's text) as corvane-view shows them.
std::string Page(const std::string& text, const std::string& name, const py::object& points,
                 std::size_t limit, const py::object& persistence) {
  if (limit == 0) throw py::value_error("max_points must be at least 1");
  const bool withCloud = !points.is_none();
  std::vector<float> flat;
  int dimension = 0;
  if (withCloud) {
    auto array = py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(points);
    if (!array || array.ndim() != 2) throw py::value_error("points must be a 2-dimensional array");
    dimension = static_cast<int>(array.shape(1));
    flat.assign(array.data(), array.data() + array.size());
  }
  const bool withScales = !persistence.is_none();
  const std::string persistenceText = withScales ? persistence.cast<std::string>() : "";
  py::gil_scoped_release release;
  Homology::PersistenceRecord record;
  if (withScales) record = Homology::ParsePersistenceText(persistenceText, name);
  CloudInput cloud{"the points",
                   [&](int& cloudDimension) {
                     cloudDimension = dimension;
                     return std::move(flat);
                   },
                   limit};
  ViewScene scene =
      View::BuildScene(text, name, withCloud ? &cloud : nullptr, withScales ? &record : nullptr);
  return View::BuildPage(scene, View::PageTemplate(), View::PageScript());
}
#endif

}  // namespace

// float32 (L, D) of a run's landmark coordinates, or None when the landmarks have none.
py::object LandmarkCoordinateArray(const LandmarkPositions& positions, std::size_t landmarks) {
  if (positions.rows.Dimension() == 0) return py::none();
  py::array_t<float> array(
      {static_cast<py::ssize_t>(landmarks), static_cast<py::ssize_t>(positions.rows.Dimension())});
  std::copy_n(positions.rows.Data(), positions.rows.Size() * positions.rows.Dimension(),
              array.mutable_data());
  return std::move(array);
}

void BindExtras(py::module_ module) {
  module.attr("__version__") = CORVANE_VERSION;
  module.def("_complex_file_parts", &ComplexFileParts, py::arg("text"), py::arg("name"),
             "(counts, landmark column) of a complex file's text; see corvane.read_complex.");
  module.def("_betti_of_text", &BettiOfText, py::arg("text"), py::arg("name"),
             "Betti numbers over Z/2 of a complex file's text, as corvane-betti prints them.");
  module.def("_persistence_parts", &PersistenceParts, py::arg("text"), py::arg("name"),
             "(births, pairs) per dimension of a persistence file's text.");
  module.def("_betti_at_of_text", &BettiAtOfText, py::arg("text"), py::arg("name"),
             py::arg("scale"), "Betti numbers born by scale, from a persistence file's text.");
  module.def("_cut_of_texts", &CutOfTexts, py::arg("complex_text"), py::arg("persistence_text"),
             py::arg("name"), py::arg("dim"), py::arg("scale"),
             "(complex file, persistence file) of the sub-complex born by scale.");
  module.def("_write_files", &WriteFiles, py::arg("files"),
             "Writes every (name, text) or none of them.");
  py::class_<OpenedPage>(module, "_OpenedPage",
                         "A page's file opened before its work; write or discard it once.")
      .def(py::init<std::string>(), py::arg("name"))
      .def("write", &OpenedPage::Write, py::arg("page"))
      .def("discard", &OpenedPage::Discard);
#ifdef CORVANE_MODULE_PAGES
  module.def("_page", &Page, py::arg("text"), py::arg("name"), py::arg("points"), py::arg("limit"),
             py::arg("persistence"), "corvane-view's page of a complex file's text.");
  module.attr("_PAGE_POINTS") = View::kDefaultMostPoints;
#endif
}
