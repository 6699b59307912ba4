#include "binding/bound_class.hpp"
#include "binding/unit_conversion.hpp"
#include "rsa_inputs/python_radius_sampler.hpp"
#include "rsa_inputs/radius_samplers.hpp"
#include "rsa_inputs/register.hpp"

#include <pybind11/numpy.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace velmora {

namespace {

py::array_t<double> to_array(const std::vector<double>& values) {
    py::array_t<double> array(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), array.mutable_data());
    return array;
}

// Class indices are signed 32-bit values in [0, number_of_classes).
constexpr std::uint64_t most_classes = std::uint64_t{1} << 31;

std::unique_ptr<PythonRadiusSampler> python_sampler(std::uint64_t number_of_classes) {
    if (number_of_classes == 0 || number_of_classes > most_classes) {
        throw py::value_error("number_of_classes must be between 1 and 2147483648.");
    }
    return std::make_unique<PythonRadiusSampler>(number_of_classes);
}

// RadiusSampler itself draws nothing: only Python subclasses are instantiated.
std::unique_ptr<PythonRadiusSampler> refuse_base_sampler(std::uint64_t) {
    throw py::type_error("RadiusSampler is abstract: derive a Python class from it that "
                         "implements sample_radius, max_radius_hint and class_index_for_radius.");
}

// A subclass defining number_of_classes itself would shadow the value the simulator reads.
void refuse_own_class_count(const py::type& subclass) {
    if (subclass.attr("__dict__").contains("number_of_classes")) {
        throw py::type_error("number_of_classes is set by RadiusSampler.__init__(self, "
                             "number_of_classes), not defined on a subclass.");
    }
}

} // namespace

void register_radius_sampler(py::module_& m) {
    bound_class<RadiusSampler, PythonRadiusSampler, py::smart_holder> sampler(
        m, "RadiusSampler",
        "Radius source of a Simulator: one of the built-in samplers, or a Python subclass that "
        "calls RadiusSampler.__init__(self, number_of_classes) and defines "
        "sample_radius(self, generator), the next radius as a float in metres (a pint quantity "
        "is refused), drawn with generator.canonical_uniform() so that the run is reproducible "
        "from its seed (the generator is valid only during the call); "
        "max_radius_hint(self, largest_radius_drawn), a radius in metres that the neighbour grid "
        "shall accommodate; and class_index_for_radius(self, radius), the class in "
        "[0, number_of_classes) of a placed sphere of that radius in metres. The built-in "
        "samplers cannot be subclassed.");
    sampler
        .def(py::init(&refuse_base_sampler, &python_sampler), py::arg("number_of_classes"),
             "Sampler of a Python subclass, with 1 to 2147483648 classes.")
        .def_readonly("number_of_classes", &RadiusSampler::number_of_classes,
                      "Number of radius classes the sampler assigns.");
    // Python calls it for each subclass, once its class statement has run.
    const py::cpp_function check_subclass(&refuse_own_class_count, py::name("__init_subclass__"),
                                          py::arg("cls"));
    PyObject* class_method = PyClassMethod_New(check_subclass.ptr());
    if (class_method == nullptr) {
        throw py::error_already_set();
    }
    sampler.attr("__init_subclass__") = py::reinterpret_steal<py::object>(class_method);

    bound_class<ConstantRadiusSampler, RadiusSampler, py::smart_holder>(
        m, "ConstantRadiusSampler", "Every sphere has the same radius; one class, 0.",
        py::is_final())
        .def(py::init([](const py::object& radius) {
                 return std::make_shared<ConstantRadiusSampler>(length_to_meters(radius));
             }),
             py::arg("radius"), "Sampler of one radius (a pint length).")
        .def_property_readonly(
            "radius",
            [](const ConstantRadiusSampler& self) {
                return make_length_quantity(fetch_ureg(), self.radius());
            },
            "The radius of every sphere.");

    bound_class<DiscreteRadiusSampler, RadiusSampler, py::smart_holder>(
        m, "DiscreteRadiusSampler",
        "Radius bins drawn by number fraction; the spheres of bin i are of class i.",
        py::is_final())
        .def(py::init([](const py::object& radii, const py::object& number_fractions) {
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
                return fetch_ureg().attr("Quantity")(to_array(self.radii()), "meter");
            },
            "The radius of each bin.")
        .def_property_readonly(
            "number_fractions",
            [](const DiscreteRadiusSampler& self) { return to_array(self.number_fractions()); },
            "The number fraction of each bin, normalised to sum 1.");
}

} // namespace velmora
