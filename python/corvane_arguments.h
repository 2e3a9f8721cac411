// The arguments of the binding's calls by kind: a flag must be a bool, a count or an index an
// integer, a scale a real number, a path a string without NUL. A value of the wrong kind is a
// TypeError, a value out of range a ValueError, each naming the argument.
#ifndef CORVANE_PYTHON_ARGUMENTS_H
#define CORVANE_PYTHON_ARGUMENTS_H

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>

#include "random/GlibcRandom.h"
#include "run/RunParameters.h"

namespace binding {

namespace py = pybind11;

bool FlagArgument(const py::handle& value, const char* name);
// An integer; nothing for one beyond long long's range, which every range refuses.
std::optional<long long> IntegerArgument(const py::handle& value, const char* name);
// The float of a real number, as the command line reads its repr.
float ScaleArgument(const py::handle& value, const char* name);
std::string PathArgument(const py::handle& value, const char* name);

// The values of a run, checked as every front end checks them.
RunParameters CheckedRunParameters(const py::handle& epsilon, const py::handle& delta,
                                   const py::handle& dim, const py::handle& graphDistance);
// The dimension of a complex built from another front end's parts, checked as a run's.
int CheckedDimension(const py::handle& dim);
// The draws after srand(seed), the command line's without a seed.
GlibcRandom DrawsOf(const py::handle& seed);
// The seed of the priority order: 0 to 2^63 - 1, 0 for None.
std::uint64_t PrioritySeedOf(const py::handle& seed);
// A count of vertices: 0 to the largest int.
int VertexCountOf(long long n, const char* name);
int VertexCountOf(const py::handle& count, const char* name);

// The object of a bound class T behind `self`. pybind11 lets T.__new__ make an object that
// no constructor has filled, and would call its methods on that storage: such an object is
// refused instead.
template <typename T>
T& Constructed(const py::handle& self) {
  if (py::isinstance<T>(self)) {
    auto* object = reinterpret_cast<py::detail::instance*>(self.ptr());
    auto filled = object->get_value_and_holder(py::detail::get_type_info(typeid(T)));
    if (filled.holder_constructed()) return *static_cast<T*>(filled.value_ptr());
  }
  throw py::type_error("this " +
                       py::str(py::type::handle_of<T>().attr("__name__")).cast<std::string>() +
                       " was not made by its constructor");
}

}  // namespace binding

#endif
