/*
 * Exposes DiscreteRadiusSampler to Python as a final class. Radii arrive as an iterable of length
 * quantities converted one by one to metres, and fractions as any one-dimensional numeric array.
 * Both read back as arrays: radii tagged in metres, fractions after normalisation.
 */
#include "binding/bound_class.hpp"
#include "rsa/unit_conversion.hpp"
#include "rsa_inputs/radius_samplers.hpp"
#include "rsa_inputs/register.hpp"

#include <memory>

namespace velmora {

void register_discrete_radius_sampler(py::module_& m) {
    bound_class<DiscreteRadiusSampler, RadiusSampler, py::smart_holder>(
        m, "DiscreteRadiusSampler",
        "Radius bins drawn by number fraction; the spheres of bin i are of class i.",
        py::is_final())
        .def(py::init([](const py::object& radii, const py::object& number_fractions) {
                 // Counts and values are checked by the C++ constructor after both conversions;
                 // e.g. fractions {1, 3} are stored as {0.25, 0.75}.
                 return std::make_shared<DiscreteRadiusSampler>(
                     quantities_to_vector(radii, py::str("meter")),
                     number_array_to_vector(number_fractions));
             }),
             py::arg("radii"), py::arg("number_fractions"),
             "Sampler of distinct radii (pint lengths), each drawn with its number fraction; "
             "the fractions are divided by their sum.")
        .def_property_readonly(
            "radii",
            [](const DiscreteRadiusSampler& self) {
                // The radii come back in input order, not sorted, tagged as metres.
                return quantity(to_array(self.radii()), "meter");
            },
            "The radius of each bin.")
        .def_property_readonly(
            "number_fractions",
            [](const DiscreteRadiusSampler& self) { return to_array(self.number_fractions()); },
            "The number fraction of each bin, normalised to sum 1.");
}

} // namespace velmora
