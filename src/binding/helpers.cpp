/*
 * Builds pint quantities and units from the registry returned by fetch_ureg, which each helper
 * calls anew; the value arguments arrive already computed, so they are evaluated before the
 * registry lookup.
 */
#include "binding/helpers.hpp"
#include "rsa/unit_conversion.hpp"

namespace velmora {

py::object quantity(const py::handle& value, const char* unit) {
    return fetch_ureg().attr("Quantity")(value, unit);
}

py::object registry_unit(const char* unit) {
    return fetch_ureg().attr(unit);
}

py::object reciprocal_registry_unit(const char* unit) {
    py::object unit_object = registry_unit(unit);
    // The reciprocal is formed as a Python float divided by the unit object, so per_registry_unit
    // multiplies by it.
    return py::float_(1.0) / unit_object;
}

py::object times_registry_unit(const py::handle& value, const char* unit) {
    return value * registry_unit(unit);
}

py::object per_registry_unit(const py::handle& value, const char* unit) {
    return value * reciprocal_registry_unit(unit);
}

} // namespace velmora
