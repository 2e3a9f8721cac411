/*
 * Moves numeric data between NumPy arrays and the library's point clouds and vectors. Incoming
 * matrices pass through RequireMatrix for their shape and VisitRealMatrix for their element type,
 * which hands a visitor one accessor that yields floats whatever the dtype. VisitPoints adds the
 * finiteness check and feeds a store, whose Shape is called once before the first Put. Outgoing
 * data is copied into a new array, or handed over without a copy when the cloud owns its
 * coordinates. Python objects are created and released throughout, so callers must hold the
 * interpreter's lock.
 */
#include "corvane_arrays.h"

#include <cmath>
#include <limits>
#include <memory>

#include "io/Coordinates.h"
#include "io/Failure.h"
#include "io/TextIO.h"

namespace binding {

void Refuse(const std::string& message) {
  throw py::value_error(message);
}

namespace {

// Integers convert exactly to their decimal text, and a cast rounds them as the reader does.
template <typename Integer>
float IntegerToCoordinate(Integer value) {
  // Integers above 2^24 may round: 16777217 becomes 16777216.
  return static_cast<float>(value);
}

// The arrays of real numbers the module takes, with `visit(float(row, column))` called as
// visit(rows, columns, at) for any supported element type; one conversion, no copy.
template <typename Visit>
void VisitRealMatrix(const py::array& array, Visit&& visit) {
  // Binds the visitor to one element type. The unchecked view does no bounds tests, so a visitor
  // must keep its indices within the rows and columns it is given.
  auto as = [&](auto typed, auto convert) {
    auto view = typed.template unchecked<2>();
    visit(view.shape(0), view.shape(1),
          [&](py::ssize_t row, py::ssize_t column) { return convert(view(row, column)); });
  };
  auto real = [](auto value) { return TextIO::ToCoordinate(value); };
  auto whole = [](auto value) { return IntegerToCoordinate(value); };
  // The exact types are tried first, since they are read in place; the tests by kind further down
  // cast the array to another type where needed.
  if (py::isinstance<py::array_t<float>>(array)) return as(py::array_t<float>(array), real);
  if (py::isinstance<py::array_t<double>>(array)) return as(py::array_t<double>(array), real);
  if (py::isinstance<py::array_t<long double>>(array)) {
    return as(py::array_t<long double>(array), real);
  }
  const char kind = array.dtype().kind();
  // Widening to 64 bits lets one instantiation serve every signed width, and the next line does
  // the same for the unsigned ones.
  if (kind == 'i') return as(py::array_t<std::int64_t, py::array::forcecast>(array), whole);
  if (kind == 'u') return as(py::array_t<std::uint64_t, py::array::forcecast>(array), whole);
  // Half precision widens to single precision exactly.
  if (kind == 'f') return as(py::array_t<float, py::array::forcecast>(array), real);
  // Booleans, complex numbers, strings and Python objects have other kind letters and end here.
  Refuse("expected an array of real numbers, got dtype " +
         py::str(array.dtype()).cast<std::string>());
}

py::array RequireMatrix(const py::object& object, const char* name) {
  py::array array = py::array::ensure(object);
  // ensure gives an empty handle instead of throwing when the object cannot become an array, so
  // the handle is tested before its dimensions are read.
  if (!array || array.ndim() != 2) Refuse(std::string(name) + " must be a 2-dimensional array");
  // Rows and columns are indexed by int elsewhere, so a larger extent is refused before any cast
  // can cut it short.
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

// Calls store(row, column, value) for every value of an (n, d) array of points, in row order,
// after refusing what the point file reader cannot hold.
template <typename Store>
void VisitPoints(const py::object& object, py::ssize_t firstRow, Store&& store) {
  py::array array = RequireMatrix(object, "points");
  // A point file without a dimension line holds no points and gives dimension 0.
  if (array.shape(1) == 0 && array.shape(0) != 0) Fail("Invalid dimension 0");
  VisitRealMatrix(array, [&](py::ssize_t rows, py::ssize_t columns, auto at) {
    // Shape comes before the loops, so a store is sized even when there are no rows.
    store.Shape(rows, columns);
    for (py::ssize_t i = 0; i < rows; ++i) {
      for (py::ssize_t k = 0; k < columns; ++k) {
        const float value = at(i, k);
        // The test is on the converted float, the value that will be stored. firstRow shifts the
        // reported row for a caller that passes points in pieces: row 5 of a piece starting at
        // 1000 is named points[1005, k].
        if (!std::isfinite(value)) RefuseValue("points", firstRow + i, k);
        store.Put(i, k, value);
      }
    }
  });
}

}  // namespace

float ToCoordinate(double value) {
  return TextIO::ToCoordinate(value);
}

namespace {

// The rows of a C-contiguous float32 array in the machine's byte order, which a cloud borrows
// as they are; null for any other array. The cloud's share of the array is released under
// the interpreter's lock, whichever thread drops it last.
const float* BorrowableRows(const py::array& array) {
  // The type test also fails for a swapped byte order. The layout flag rules out arrays with gaps
  // or column order, such as a[:, ::2], whose values a plain row pointer would misread.
  if (!py::isinstance<py::array_t<float>>(array) || !(array.flags() & py::array::c_style))
    return nullptr;
  return static_cast<const float*>(array.data());
}

std::shared_ptr<const void> ShareOf(const py::array& array) {
  // The pointer serves only as an owner: the heap-held py::object keeps a reference to the array,
  // and so its memory, until the last copy of the share is gone.
  return std::shared_ptr<const void>(new py::object(array), [](const void* held) {
    py::gil_scoped_acquire gil;
    delete static_cast<const py::object*>(held);
  });
}

}  // namespace

PointCloud PointsFromArray(const py::object& object, py::ssize_t firstRow) {
  struct IntoCloud {
    PointCloud cloud;
    void Shape(py::ssize_t rows, py::ssize_t columns) {
      cloud = PointCloud(static_cast<PointDimension>(columns), static_cast<PointCount>(rows));
    }
    void Put(py::ssize_t row, py::ssize_t column, float value) {
      // Relies on Shape having built the cloud with its full number of rows.
      cloud.MutablePoint(static_cast<PointCount>(row))[column] = value;
    }
  } into;
  // A float32 C-contiguous array is only checked, and its rows become the cloud's as they are:
  // the conversion of a finite float is the float itself.
  struct CheckOnly {
    void Shape(py::ssize_t, py::ssize_t) {}
    void Put(py::ssize_t, py::ssize_t, float) {}
  } check;
  // Converted once and held here, because the borrowed row pointer has to point into the same
  // array that ShareOf keeps alive.
  const py::array array = RequireMatrix(object, "points");
  if (const float* rows = BorrowableRows(array)) {
    // This pass stores nothing; it is run for its refusal of values that are not finite, which
    // must come before the rows are borrowed.
    VisitPoints(array, firstRow, check);
    return PointCloud::Borrowing(static_cast<PointDimension>(array.shape(1)),
                                 static_cast<PointCount>(array.shape(0)), rows, ShareOf(array));
  }
  VisitPoints(array, firstRow, into);
  // A member of a local object is not moved implicitly on return, so without std::move the whole
  // cloud would be copied.
  return std::move(into.cloud);
}

py::array_t<float> FloatPointsFromArray(const py::object& object, py::ssize_t firstRow) {
  struct IntoArray {
    py::array_t<float> array;
    float* data = nullptr;
    py::ssize_t columns = 0;
    void Shape(py::ssize_t rows, py::ssize_t width) {
      array = py::array_t<float>({rows, width});
      data = array.mutable_data();
      columns = width;
    }
    void Put(py::ssize_t row, py::ssize_t column, float value) {
      // Rows lie one after another: with 3 columns, row 2 and column 1 go to element 7.
      data[row * columns + column] = value;
    }
  } into;
  VisitPoints(object, firstRow, into);
  return into.array;
}

LandmarkPositions PositionsFromArray(const py::object& object, py::ssize_t vertexCount,
                                     const std::vector<VertexIndex>& landmarks) {
  LandmarkPositions positions;
  if (object.is_none()) return positions;
  py::array array = RequireMatrix(object, "coordinates");
  if (array.shape(0) != vertexCount) {
    Refuse("coordinates must have one row per vertex: " + std::to_string(array.shape(0)) +
           " rows for " + std::to_string(vertexCount) + " vertices");
  }
  // Without vertices there is nothing to pick, and the result is the same as for None.
  if (vertexCount == 0) return positions;
  VisitRealMatrix(array, [&](py::ssize_t rows, py::ssize_t columns, auto at) {
    // Every row is checked, including those of vertices that are not landmarks, so acceptance of
    // the array does not depend on which landmarks were drawn.
    for (py::ssize_t i = 0; i < rows; ++i) {
      for (py::ssize_t k = 0; k < columns; ++k) {
        if (!std::isfinite(at(i, k))) RefuseValue("coordinates", i, k);
      }
    }
    positions.rows = PointCloud(static_cast<PointDimension>(columns));
    std::vector<Coordinate> row(static_cast<std::size_t>(columns));
    // Rows follow the order of the landmarks, not of the vertices: landmarks {4, 0} give row 4 and
    // then row 0. Each landmark must be below vertexCount, since the read is not bounds-checked.
    for (VertexIndex landmark : landmarks) {
      for (py::ssize_t k = 0; k < columns; ++k) row[k] = at(landmark, k);
      positions.rows.Append(row.data());
    }
  });
  return positions;
}

std::vector<float> WeightsFromArray(const py::object& object, std::size_t count) {
  py::array raw = py::array::ensure(object);
  if (!raw || raw.ndim() != 1 || static_cast<std::size_t>(raw.shape(0)) != count) {
    Refuse("weights must be an (m,) array, one weight per edge");
  }
  std::vector<float> weights;
  // The (m,) array is viewed as (m, 1) so that the matrix visitor can handle its element types
  // too.
  VisitRealMatrix(raw.reshape({raw.shape(0), py::ssize_t{1}}),
                  [&](py::ssize_t rows, py::ssize_t, auto at) {
                    for (py::ssize_t i = 0; i < rows; ++i) {
                      const float weight = at(i, 0);
                      // NaN compares false with 0, so the sign test alone would let it through.
                      // Zero is accepted.
                      if (!std::isfinite(weight) || weight < 0) {
                        Refuse("weights[" + std::to_string(i) +
                               "] is not a finite number of at least 0 in single precision");
                      }
                      weights.push_back(weight);
                    }
                  });
  return weights;
}

std::vector<int> IndexVector(const py::object& object, const char* name, py::ssize_t bound) {
  py::array raw = py::array::ensure(object);
  // NumPy gives an empty list the dtype float64, so an array without elements is accepted whatever
  // its kind.
  if (!raw || (raw.dtype().kind() != 'i' && raw.dtype().kind() != 'u' && raw.size() != 0)) {
    Refuse(std::string(name) + " must be an array of integers");
  }
  py::array_t<std::int64_t, py::array::forcecast> array = raw;
  std::vector<int> values;
  values.reserve(static_cast<std::size_t>(array.size()));
  const std::int64_t* data = array.data();
  for (py::ssize_t i = 0; i < array.size(); ++i) {
    // An unsigned value above 2^63 - 1 turns negative in the cast to int64 and is refused by the
    // first test. The later narrowing to int relies on bound being at most 2^31.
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

py::array_t<float> FloatMatrix(PointCloud&& set) {
  // A borrowing cloud has no coordinates of its own to give away, so it is copied, as is an empty
  // one.
  if (set.Borrows() || set.Empty()) return FloatMatrix(static_cast<const PointCloud&>(set));
  using Coordinates = decltype(set.TakeCoordinates());
  // The shape is read before TakeCoordinates moves the values out of the cloud.
  const std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(set.Size()),
                                       static_cast<py::ssize_t>(set.Dimension())};
  auto* values = new Coordinates(set.TakeCoordinates());
  // The capsule becomes the array's base object, so the coordinates are deleted when Python
  // releases the last array that uses them.
  const py::capsule owner(values, [](void* held) { delete static_cast<Coordinates*>(held); });
  return py::array_t<float>(shape, values->data(), owner);
}

py::array_t<float> FloatMatrix(const PointCloud& set) {
  py::array_t<float> array(
      {static_cast<py::ssize_t>(set.Size()), static_cast<py::ssize_t>(set.Dimension())});
  // Copies the values as one block in row order; the array owns its memory and the cloud stays as
  // it was.
  std::copy_n(set.Data(), set.Size() * set.Dimension(), array.mutable_data());
  return array;
}

}  // namespace binding
