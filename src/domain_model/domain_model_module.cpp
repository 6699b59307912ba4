// Python module of the analytical polydisperse domain: pint quantities at the boundary, plain
// doubles in metres inside.
#include "binding/module.hpp"
#include "domain_model/numpydoc.hpp"
#include "domain_model/register.hpp"

// `m` is the `domain_model` module object that receives the docstring and both registrations
// below.
VELMORA_MODULE(domain_model, m) {
    // Lines are indented by outer_indent (12 spaces). The block closes with a line break and
    // module_closing_indent (8 spaces), four fewer than the class and member docstrings, which
    // close with 12.
    m.doc() = velmora::numpydoc(
        velmora::outer_indent, velmora::module_closing_indent,
        {
            "Polydisperse cubic domain (analytical) with unit handling performed in the pybind11 "
            "wrapper.",
            "",
            "This module exposes a native implementation of a cubic simulation domain containing a",
            "polydisperse population of spherical particles. The numerical core operates in",
            "base SI units (meters), while the Python interface accepts and returns Pint "
            "quantities.",
            "",
            "Key conventions",
            "---------------",
            "- All lengths are stored internally in meters.",
            "- Radii arrays are returned as Pint quantities in meters.",
            "- Volumes are returned as Pint quantities in meter**3.",
            "- Number densities are returned as Pint quantities in 1/meter**3.",
            "- Fractions (number fractions and volume fractions) are dimensionless NumPy arrays.",
            "",
            "The domain is specified by:",
            "- size: cubic side length",
            "- radii: per bin particle radii",
            "- volume_fraction: total occupied volume fraction",
            "- number_fractions: per bin number fractions (normalized to sum to 1)",
            "",
            "The class provides deterministic conversion from fractional counts to integer",
            "particle counts using the configured rounding mode.",
        });
    // The enumeration is registered first, before the domain class whose constructor and
    // rounding_mode field use PYDomain::RoundingMode.
    velmora::register_rounding_mode(m);
    // The domain class's native constructor throws std::invalid_argument on a bad size, volume
    // fraction or radius, or on a volume or total density with no finite double.
    velmora::register_py_domain(m);
}
