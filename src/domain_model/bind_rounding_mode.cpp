// `RoundingMode`: pybind11's classic enumeration over the scoped native one, members reached
// only through the enumeration.
#include "binding/bound_class.hpp"
#include "domain_model/bindings.hpp"
#include "domain_model/py_domain.hpp"

#include <string>

namespace velmora {

// Binds the native scoped enumeration as the Python type `RoundingMode` on `m`. The module runs
// this before register_py_domain.
void register_rounding_mode(py::module_& m) {
    // Lines get member_indent's 16 spaces, not the 12 of outer_indent that the class docstring
    // uses. The block ends with closing_indent's 12 spaces.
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
    // Python's `floor` and `round` map onto the native values 0 and 1, which apply_rounding_scalar
    // reads; only floor rounds down.
    py::enum_<PYDomain::RoundingMode>(m, "RoundingMode", doc.c_str())
        .value("floor", PYDomain::RoundingMode::floor)
        .value("round", PYDomain::RoundingMode::round);
    refuse_uninitialised_instances<PYDomain::RoundingMode>();
}

} // namespace velmora
