// Conversions between pint quantities and plain doubles in SI units. One source, compiled into
// every module that crosses the unit boundary. The registry is fetched from the unit registry
// module on every use and never kept natively.
#pragma once

#include "binding/py.hpp"

#include <cstdint>
#include <vector>

namespace velmora {

// The registry object that `Velmora.binary.unit_bridge.get_ureg()` returns.
py::object fetch_ureg();

// Value of a length quantity in metres, through the registry's `meter`.
double quantity_to_meters(const py::handle& quantity);

// Values of a one-dimensional length quantity array in metres.
std::vector<double> quantity_array_to_meters(const py::handle& quantity);

// numpy.asarray(values, numpy.float64) copied in index order; invalid-argument error with the
// given message unless that is a one-dimensional array.
std::vector<double> one_dimensional_array_to_vector(const py::handle& values,
                                                    const char* not_one_dimensional);

// Any object NumPy turns into a one-dimensional float64 array; no units involved.
std::vector<double> number_array_to_vector(const py::handle& values);

// `ureg.Quantity(value, "meter")`.
py::object make_length_quantity(const py::handle& ureg, double value_in_meters);

// Magnitudes of an iterable of quantities, each converted to `unit`.
std::vector<double> quantities_to_vector(const py::handle& quantities, const py::handle& unit);

// Value of a length quantity in metres, through `to("meter")`; refuses plain numbers.
double length_to_meters(const py::handle& length);

// The registry a quantity belongs to (its `_REGISTRY`).
py::object get_registry_from_quantity(const py::handle& quantity);

// Process-wide slot for a registry; kept for callers outside the package, nothing here uses it.
struct UnitRegistrySingleton {
    std::int32_t initialized = 0;
    py::object ureg = py::none();

    static UnitRegistrySingleton& instance();
    ~UnitRegistrySingleton();
};

} // namespace velmora
