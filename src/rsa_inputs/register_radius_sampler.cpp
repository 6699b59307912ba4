/*
 * Registers RadiusSampler as the base for Python radius samplers. Constructing the base type
 * itself is refused. A subclass instance gets a PythonRadiusSampler trampoline whose class count
 * must be 1 to 2^31. An __init_subclass__ hook refuses any subclass whose own class body defines
 * number_of_classes, which Python can only read.
 */
#include "binding/bound_class.hpp"
#include "rsa_inputs/python_radius_sampler.hpp"
#include "rsa_inputs/register.hpp"

#include <cstdint>
#include <memory>

namespace velmora {

namespace {

// Class indices are signed 32-bit values in [0, number_of_classes).
constexpr std::uint64_t most_classes = std::uint64_t{1} << 31;

std::unique_ptr<PythonRadiusSampler> python_sampler(std::uint64_t number_of_classes) {
    // 2^31 is allowed because the largest index is then 2^31 - 1, which still fits in int32; 0 is
    // refused.
    if (number_of_classes == 0 || number_of_classes > most_classes) {
        throw py::value_error("number_of_classes must be between 1 and 2147483648.");
    }
    return std::make_unique<PythonRadiusSampler>(number_of_classes);
}

// RadiusSampler itself draws nothing: only Python subclasses are instantiated.
std::unique_ptr<PythonRadiusSampler> refuse_base_sampler(std::uint64_t) {
    // The class count is ignored; this factory exists only to raise.
    throw py::type_error("RadiusSampler is abstract: derive a Python class from it that "
                         "implements sample_radius, max_radius_hint and class_index_for_radius.");
}

// A subclass defining number_of_classes itself would shadow the value the simulator reads.
void refuse_own_class_count(const py::type& subclass) {
    // __dict__ holds only the new class's own namespace. Inherited names are not seen, but any
    // ancestor subclass was checked when it was created.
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
    // With two factories, pybind11 calls the first when the type is exactly RadiusSampler and the
    // second, building the trampoline, for a Python subclass.
    sampler
        .def(py::init(&refuse_base_sampler, &python_sampler), py::arg("number_of_classes"),
             "Sampler of a Python subclass, with 1 to 2147483648 classes.")
        .def_readonly("number_of_classes", &RadiusSampler::number_of_classes,
                      "Number of radius classes the sampler assigns.");
    // Python calls it for each subclass, once its class statement has run.
    const py::cpp_function check_subclass(&refuse_own_class_count, py::name("__init_subclass__"),
                                          py::arg("cls"));
    // Wrapping as a classmethod makes Python pass the new subclass as cls; the call returns a new
    // reference or null on failure.
    PyObject* class_method = PyClassMethod_New(check_subclass.ptr());
    if (class_method == nullptr) {
        throw py::error_already_set();
    }
    // The new reference is stolen so the type attribute holds the only count taken here.
    sampler.attr("__init_subclass__") = py::reinterpret_steal<py::object>(class_method);
}

} // namespace velmora
