// What every binding file converts with: fresh NumPy copies of native vectors, and pint
// quantities built with the registry of `Velmora.binary.unit_bridge`, fetched anew at each call.
// Which comes first, the registry or the value, decides which error a caller sees when both
// fail, so each helper says its order.
#pragma once

#include "binding/py.hpp"

#include <pybind11/numpy.h>

#include <algorithm>
#include <vector>

namespace velmora {

using ArrayShape = std::vector<py::ssize_t>;

// A new row-major array of the given shape, filled from a flat row-major sequence of as many
// values.
template <typename T, typename Allocator>
py::array_t<T> to_array(const std::vector<T, Allocator>& values, const ArrayShape& shape) {
    py::array_t<T> array(shape);
    std::copy(values.begin(), values.end(), array.mutable_data());
    return array;
}

// A new one-dimensional array, a copy of the values.
template <typename T, typename Allocator>
py::array_t<T> to_array(const std::vector<T, Allocator>& values) {
    return to_array(values, {static_cast<py::ssize_t>(values.size())});
}

// The interruption check that the bindings give to long native work: Python's signal handlers
// run here, and the exception of a pending signal (KeyboardInterrupt for Ctrl-C, or whatever a
// handler raised) is thrown on, to reach the caller once the work has left.
inline void throw_if_signal_pending() {
    if (PyErr_CheckSignals() != 0) {
        throw py::error_already_set();
    }
}

// `ureg.Quantity(value, unit)`, the value computed before.
py::object quantity(const py::handle& value, const char* unit);

// `ureg.<unit>`, and `1.0 / ureg.<unit>`: for a value to be computed after the registry is found.
py::object registry_unit(const char* unit);
py::object reciprocal_registry_unit(const char* unit);

// `value * ureg.<unit>`, and `value * (1.0 / ureg.<unit>)`, the value computed before.
py::object times_registry_unit(const py::handle& value, const char* unit);
py::object per_registry_unit(const py::handle& value, const char* unit);

} // namespace velmora
