/*
 * Exposes ConstantRadiusSampler to Python as a final class. The constructor converts a
 * unit-bearing length to metres before the C++ validation, and radius reads back as a quantity in
 * metres.
 */
#include "binding/bound_class.hpp"
#include "rsa/unit_conversion.hpp"
#include "rsa_inputs/radius_samplers.hpp"
#include "rsa_inputs/register.hpp"

#include <memory>

namespace velmora {

void register_constant_radius_sampler(py::module_& m) {
    bound_class<ConstantRadiusSampler, RadiusSampler, py::smart_holder>(
        m, "ConstantRadiusSampler", "Every sphere has the same radius; one class, 0.",
        py::is_final())
        .def(py::init([](const py::object& radius) {
                 // length_to_meters refuses a plain number with TypeError; the C++ constructor
                 // then refuses non-positive or non-finite metres.
                 return std::make_shared<ConstantRadiusSampler>(length_to_meters(radius));
             }),
             py::arg("radius"), "Sampler of one radius (a pint length).")
        .def_property_readonly(
            "radius",
            [](const ConstantRadiusSampler& self) {
                // The stored double is in metres, so it is tagged with "meter" on the way out.
                return quantity(py::float_(self.radius()), "meter");
            },
            "The radius of every sphere.");
}

} // namespace velmora
