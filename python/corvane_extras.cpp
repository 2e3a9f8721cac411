// The parts of corvane._corvane that work on a complex file's text rather than on a run: what
// corvane.read_complex, pickling and the pages of corvane.view need.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "complexfile/ComplexFileReader.h"
#include "complexfile/ComplexFileWriter.h"
#include "homology/BettiNumbers.h"
#include "io/Failure.h"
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

#ifdef CORVANE_MODULE_PAGES
// corvane-view's page of a complex file's text, over `points` (None, or real (n, d), drawn at
// single precision) thinned to at most `limit`.
std::string Page(const std::string& text, const std::string& name, const py::object& points,
                 std::size_t limit) {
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
  py::gil_scoped_release release;
  CloudInput cloud{"the points",
                   [&](int& cloudDimension) {
                     cloudDimension = dimension;
                     return std::move(flat);
                   },
                   limit};
  ViewScene scene = View::BuildScene(text, name, withCloud ? &cloud : nullptr);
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
  module.def("_write_files", &WriteFiles, py::arg("files"),
             "Writes every (name, text) or none of them.");
#ifdef CORVANE_MODULE_PAGES
  module.def("_page", &Page, py::arg("text"), py::arg("name"), py::arg("points"), py::arg("limit"),
             "corvane-view's page of a complex file's text.");
#endif
}
