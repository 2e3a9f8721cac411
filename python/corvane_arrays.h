// The arrays both parts of the binding take and give: numpy arrays of real numbers read as the
// point file reader reads their values' text, index arrays, and results as numpy arrays.
#ifndef CORVANE_PYTHON_ARRAYS_H
#define CORVANE_PYTHON_ARRAYS_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Vocabulary.h"
#include "complexfile/ComplexFileWriter.h"
#include "points/PointCloud.h"

namespace binding {

namespace py = pybind11;

// Ends the call with ValueError.
[[noreturn]] void Refuse(const std::string& message);

// The float the point file reader makes of the shortest decimal text of `value`.
float ToCoordinate(double value);

// The points of an (n, d) array as the point file reader would hold them; every value must be
// finite in single precision. A refused value is named by its row plus `firstRow`. The cloud
// borrows the rows of a C-contiguous float32 array in the machine's byte order, and holds a
// reference to it; any other array is converted once into a cloud of its own.
PointCloud PointsFromArray(const py::object& object, py::ssize_t firstRow = 0);
// The same points as one float32 (n, d) array.
py::array_t<float> FloatPointsFromArray(const py::object& object, py::ssize_t firstRow = 0);

// The landmark rows of an (n, d) coordinate table, as a weighted-graph file's rows would be
// read; None, or a table without rows, writes the landmarks' vertex indices.
LandmarkPositions PositionsFromArray(const py::object& object, py::ssize_t vertexCount,
                                     const std::vector<VertexIndex>& landmarks);

// The finite weights, each at least 0, of an (m,) array.
std::vector<float> WeightsFromArray(const py::object& object, std::size_t count);

// An integer array of values within [0, bound), as a flat vector.
std::vector<int> IndexVector(const py::object& object, const char* name, py::ssize_t bound);

template <typename T>
py::array_t<T> ArrayOf(const std::vector<T>& values) {
  py::array_t<T> array(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), array.mutable_data());
  return array;
}

py::array_t<std::int64_t> Int64Array(const std::vector<int>& values);
py::array_t<float> FloatMatrix(const PointCloud& set);
// The same array over the cloud's own coordinates, taken without a copy.
py::array_t<float> FloatMatrix(PointCloud&& set);

}  // namespace binding

#endif
