// Exposes the native unit conversion helpers, unchanged, so that pytest can call them.
#include "binding/module.hpp"
#include "rsa/unit_conversion.hpp"

#include <pybind11/stl.h>

// Registers each unit-conversion helper on the Python module. Most bindings are lambdas taking
// py::object, so any Python value reaches the native function as it is.
VELMORA_MODULE(_velmora_probe, m) {
    // A plain function pointer, bound directly because it takes no argument.
    m.def("fetch_ureg", &velmora::fetch_ureg);
    m.def("quantity_to_meters", [](py::object q) { return velmora::quantity_to_meters(q); });
    m.def("quantity_array_to_meters",
          [](py::object q) { return velmora::quantity_array_to_meters(q); });
    m.def("number_array_to_vector",
          [](py::object v) { return velmora::number_array_to_vector(v); });
    m.def("make_length_quantity",
          [](py::object ureg, double value) { return velmora::make_length_quantity(ureg, value); });
    m.def("quantities_to_vector", [](py::object quantities, py::object unit) {
        return velmora::quantities_to_vector(quantities, unit);
    });
    m.def("length_to_meters", [](py::object q) { return velmora::length_to_meters(q); });
    m.def("get_registry_from_quantity",
          [](py::object q) { return velmora::get_registry_from_quantity(q); });
    // Returns the singleton's initialized flag and registry, plus whether two instance() calls
    // yield the same object.
    m.def("singleton_state", []() {
        auto& singleton = velmora::UnitRegistrySingleton::instance();
        return py::make_tuple(singleton.initialized, singleton.ureg,
                              &singleton == &velmora::UnitRegistrySingleton::instance());
    });
}
