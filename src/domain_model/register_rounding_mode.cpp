// `RoundingMode`: pybind11's classic enumeration over the scoped native one, members reached
// only through the enumeration.
#include "binding/bound_class.hpp"
#include "domain_model/numpydoc.hpp"
#include "domain_model/py_domain.hpp"
#include "domain_model/register.hpp"

#include <cstdint>
#include <string>

namespace velmora {

void register_rounding_mode(py::module_& m) {
    const std::string doc = numpydoc(
        member_indent, closing_indent,
        {
            "Rounding mode used when converting expected (non integer) particle counts to "
            "integers.",
            "",
            "Values",
            "------",
            "floor",
            "    Always round down (equivalent to numpy.floor).",
            "round",
            "    Round to nearest integer (halves are rounded away from zero, as llround does).",
            "",
            "Notes",
            "-----",
            "This affects:",
            "- number_of_particles_total",
            "- number_of_particles_per_radius",
            "- particle_densities_per_radius",
            "- particle_density_total",
        });
    using RoundingMode = PYDomain::RoundingMode;
    py::enum_<RoundingMode> rounding_mode(m, "RoundingMode", doc.c_str());
    rounding_mode.value("floor", RoundingMode::floor).value("round", RoundingMode::round);
    // pybind11 binds the getter `value` as a function; bound again, as a method, its signature
    // names `self` as every other member's does.
    rounding_mode.def_property_readonly(
        "value", py::cpp_function([](RoundingMode mode) { return static_cast<std::int32_t>(mode); },
                                  py::is_method(rounding_mode)));
    refuse_uninitialised_instances<RoundingMode>();
}

} // namespace velmora
