/*
 * Turns the Python objects given to the binding's calls into checked C++ values. A value first
 * passes a test of its kind, which raises a TypeError, and is then converted and held to its
 * range, which raises a ValueError. IntegerArgument returns nothing for an integer that long long
 * cannot hold, and its callers here fold that case into their own range tests. The functions use
 * the Python C API, so the caller must hold the interpreter's lock.
 */
#include "corvane_arguments.h"

#include <climits>
#include <cmath>
#include <limits>

#include "corvane_arrays.h"

namespace binding {

namespace {

[[noreturn]] void RefuseKind(const char* name, const char* kind, const py::handle& value) {
  throw py::type_error(std::string(name) + " must be " + kind + ", not " +
                       py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>());
}

// The modules are held for the life of the process (released, never decremented): a static
// object would be released after the interpreter has ended.
bool IsInstance(const py::handle& value, const char* kind) {
  static const py::handle numbers = py::module_::import("numbers").release();
  return py::isinstance(value, numbers.attr(kind));
}

// Python's bool is a subclass of int, so without this test True would pass as the integer 1.
// NumPy's bool_ is a separate type and needs its own check.
bool IsBool(const py::handle& value) {
  static const py::handle numpyBool =
      py::object(py::module_::import("numpy").attr("bool_")).release();
  return py::isinstance<py::bool_>(value) || py::isinstance(value, numpyBool);
}

// The Python names of a run's values.
constexpr ParameterNames kArgumentNames{"epsilon", "delta", "dim"};

// An integer beyond int's range as the nearest end of it, which every range of an int refuses.
int ToInt(std::optional<long long> value) {
  // 2147483648 becomes 2147483647, where a plain cast would wrap it to a negative number.
  if (!value || *value > INT_MAX) return INT_MAX;
  if (*value < INT_MIN) return INT_MIN;
  return static_cast<int>(*value);
}

// A real number of integral value (2.0) stands for its integer; any other (2.7) is refused.
py::object IntegralValue(const py::handle& value, const char* name) {
  if (IsBool(value) || !IsInstance(value, "Real")) RefuseKind(name, "an integer", value);
  // An integer goes on as it is and not through a double, which would round values past 2^53 such
  // as 9007199254740993.
  if (IsInstance(value, "Integral")) return py::reinterpret_borrow<py::object>(value);
  const double real = PyFloat_AsDouble(value.ptr());
  // PyFloat_AsDouble returns -1.0 for a failure and for a true -1.0 alike; only the pending Python
  // error tells them apart.
  if (real == -1.0 && PyErr_Occurred()) throw py::error_already_set();
  // Infinity equals its own truncation, so the finiteness test is needed besides the comparison.
  if (!std::isfinite(real) || std::trunc(real) != real) {
    Refuse(std::string(name) + " must be an integer, not " + py::repr(value).cast<std::string>());
  }
  return py::reinterpret_steal<py::object>(PyLong_FromDouble(real));
}

}  // namespace

bool FlagArgument(const py::handle& value, const char* name) {
  if (!IsBool(value)) RefuseKind(name, "a bool", value);
  return value.cast<bool>();
}

std::optional<long long> IntegerArgument(const py::handle& value, const char* name) {
  const py::object integral = IntegralValue(value, name);
  const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(integral.ptr()));
  if (!index) throw py::error_already_set();
  int overflow = 0;
  // On overflow the call returns -1 and sets the flag without raising, so the flag has to be read
  // before the value is used. 2^63 ends up as nothing.
  const long long whole = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  if (overflow != 0) return std::nullopt;
  return whole;
}

float ScaleArgument(const py::handle& value, const char* name) {
  if (IsBool(value) || !IsInstance(value, "Real")) RefuseKind(name, "a real number", value);
  const double real = PyFloat_AsDouble(value.ptr());
  if (real == -1.0 && PyErr_Occurred()) throw py::error_already_set();
  return ToCoordinate(real);
}

std::string PathArgument(const py::handle& value, const char* name) {
  if (!py::isinstance<py::str>(value) && !py::isinstance<py::bytes>(value)) {
    RefuseKind(name, "a path", value);
  }
  std::string path = value.cast<std::string>();
  // A C string ends at its first NUL, so a file call given "a\0b" would open "a".
  if (path.find('\0') != std::string::npos) Refuse(std::string(name) + " must not hold NUL");
  return path;
}

RunParameters CheckedRunParameters(const py::handle& epsilon, const py::handle& delta,
                                   const py::handle& dim, const py::handle& graphDistance) {
  const float scale = ScaleArgument(epsilon, "epsilon");
  const float radius = ScaleArgument(delta, "delta");
  const int dimension = ToInt(IntegerArgument(dim, "dim"));
  const bool byGraphDistance = FlagArgument(graphDistance, "graph_distance");
  return RunParameters::Checked(scale, radius, dimension, byGraphDistance, kArgumentNames);
}

int CheckedDimension(const py::handle& dim) {
  // Zero scales and a false flag fill the other places, so the limits on dim stay in the one check
  // that runs use.
  return CheckedRunParameters(py::float_(0.0), py::float_(0.0), dim, py::bool_(false)).dim;
}

GlibcRandom DrawsOf(const py::handle& seed) {
  if (seed.is_none()) return GlibcRandom();
  const std::optional<long long> value = IntegerArgument(seed, "seed");
  if (!value || *value < 0 || *value > std::numeric_limits<std::uint32_t>::max()) {
    Refuse("seed must be an integer from 0 to 4294967295");
  }
  return GlibcRandom(static_cast<std::uint32_t>(*value));
}

std::uint64_t PrioritySeedOf(const py::handle& seed) {
  if (seed.is_none()) return 0;
  const std::optional<long long> value = IntegerArgument(seed, "seed");
  if (!value || *value < 0) Refuse("seed must be an integer from 0 to 9223372036854775807");
  return static_cast<std::uint64_t>(*value);
}

int VertexCountOf(const py::handle& count, const char* name) {
  const std::optional<long long> n = IntegerArgument(count, name);
  // An integer that long long cannot hold becomes -1, which the overload below refuses with the
  // same message as any other count out of range.
  return VertexCountOf(n ? *n : -1, name);
}

int VertexCountOf(long long n, const char* name) {
  if (n < 0 || n > std::numeric_limits<int>::max()) {
    Refuse(std::string(name) + " must be an integer from 0 to " +
           std::to_string(std::numeric_limits<int>::max()));
  }
  return static_cast<int>(n);
}

}  // namespace binding
