/*
 * Exposes the radius samplers to Python through pybind11, converting pint lengths at the boundary.
 * The base class is bound with a shared_ptr holder and no constructor, so Python obtains samplers
 * only from the two subclasses, which share that holder so either can be passed where a
 * RadiusSampler is expected. Constructors turn pint lengths into meters before building the native
 * sampler, and properties turn meters back into quantities of the registry that fetch_ureg returns
 * at call time.
 */
#include "binding/bound_class.hpp"
#include "rsa/unit_conversion.hpp"
#include "rsa_inputs/radius_samplers.hpp"
#include "rsa_inputs/register.hpp"

#include <pybind11/numpy.h>

#include <algorithm>
#include <memory>

namespace velmora {

namespace {

// Copies the values into a new one-dimensional NumPy array of equal length; an empty vector gives
// a zero-length array.
py::array_t<double> to_array(const std::vector<double>& values) {
    // The size is cast to py::ssize_t, the signed type that NumPy shapes use.
    py::array_t<double> array(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), array.mutable_data());
    return array;
}

} // namespace

void register_radius_samplers(py::module_& m) {
    bound_class<RadiusSampler, std::shared_ptr<RadiusSampler>>(
        m, "RadiusSampler",
        "Radius source of a Simulator; use one of its subclasses (no constructor).")
        .def_readonly("number_of_classes", &RadiusSampler::number_of_classes,
                      "Number of radius classes the sampler assigns.");

    bound_class<ConstantRadiusSampler, RadiusSampler, std::shared_ptr<ConstantRadiusSampler>>(
        m, "ConstantRadiusSampler", "Every sphere has the same radius; one class, 0.")
        .def(py::init([](const py::object& radius) {
                 // The length is converted to meters once, here; the native sampler keeps plain
                 // meters.
                 return std::make_shared<ConstantRadiusSampler>(length_to_meters(radius));
             }),
             py::arg("radius"), "Sampler of one radius (a pint length).")
        .def_property_readonly(
            "radius",
            [](const ConstantRadiusSampler& self) {
                // A new pint length is built on each access, from the registry as it stands at
                // that moment.
                return make_length_quantity(fetch_ureg(), self.radius());
            },
            "The radius of every sphere.");

    bound_class<DiscreteRadiusSampler, RadiusSampler, std::shared_ptr<DiscreteRadiusSampler>>(
        m, "DiscreteRadiusSampler",
        "Radius bins drawn by number fraction; the spheres of bin i are of class i.")
        .def(py::init([](const py::object& radii, const py::object& number_fractions) {
                 // Each radius is converted to meters and the fractions are taken as plain
                 // numbers.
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
                // A fresh array is made on each access, so editing it in Python leaves the
                // sampler's radii unchanged.
                return fetch_ureg().attr("Quantity")(to_array(self.radii()), "meter");
            },
            "The radius of each bin.")
        .def_property_readonly(
            "number_fractions",
            [](const DiscreteRadiusSampler& self) { return to_array(self.number_fractions()); },
            "The number fraction of each bin, normalised to sum 1.");
}

} // namespace velmora
