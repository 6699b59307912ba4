// The docstrings of `PYDomain` and its members, in the module's numpydoc layout.
#pragma once

#include "domain_model/numpydoc.hpp"

#include <string>

namespace velmora::py_domain_docs {

// A property's docstring: a summary, then what it returns and what that is.
inline std::string property_doc(const std::string& summary, const std::string& type,
                                const std::string& description) {
    // The description gets four more spaces so it sits under the type as an entry. E.g.
    // property_doc("A.", "float", "B.") gives a line break, then "A." after 16 spaces, an empty
    // line with no spaces, then "Returns", "-------", "float" and "    B." each after 16 spaces,
    // then 12 closing spaces.
    return numpydoc(member_indent, closing_indent,
                    {summary, "", "Returns", "-------", type, "    " + description});
}

// The class docstring's lines use outer_indent (12 spaces), as the module's do, but it closes with
// closing_indent (12), not the module's 8.
inline std::string class_doc() {
    // Adjacent literals with no comma between them join into one line, as in the radii entry. Each
    // comma-separated element becomes its own line, so a wrapped Notes bullet continues at the
    // bullet's own indent.
    return numpydoc(
        outer_indent, closing_indent,
        {
            "Cubic simulation domain containing a polydisperse population of spherical particles.",
            "",
            "The numerical core stores all lengths in meters and all fractions as dimensionless",
            "floating point values. The wrapper converts Pint quantities to meters on input and",
            "reconstructs Pint quantities on output.",
            "",
            "Parameters",
            "----------",
            "size : pint.Quantity",
            "    Side length of the cubic domain. Converted to meters internally.",
            "radii : pint.Quantity[ndarray]",
            "    One dimensional array of particle radii defining the bins. Converted to meters "
            "internally.",
            "volume_fraction : float",
            "    Total occupied volume fraction (dimensionless). Typical range is (0, 1].",
            "number_fractions : array_like of float",
            "    Number fractions per bin. Must be non negative and sum to a positive value. The",
            "    constructor normalizes them to sum to 1.",
            "rounding_mode : RoundingMode, default=floor",
            "    Rounding mode used when converting expected counts to integers.",
            "",
            "Notes",
            "-----",
            "- The model assumes a single specification mechanism: number fractions plus a total",
            "volume fraction. If you later support alternative specifications (densities, volume",
            "fractions), expose them explicitly as different constructors to avoid ambiguous "
            "states.",
            "- All returned arrays are NumPy arrays. Quantities are returned as Pint quantities "
            "with",
            "SI units (meter, meter**3, 1/meter**3).",
        });
}

// Unit conversion is left to the wrapper. The native constructor refuses a non-positive or
// non-finite size, a volume fraction outside (0, 1], and empty or non-positive radii.
inline std::string init_doc() {
    return numpydoc(member_indent, closing_indent,
                    {
                        "Create a polydisperse cubic domain.",
                        "",
                        "All unit conversion is performed by the wrapper:",
                        "- `size` and `radii` must be Pint quantities convertible to meters.",
                        "- `volume_fraction` and `number_fractions` are dimensionless.",
                        "",
                        "Returns",
                        "-------",
                        "PYDomain",
                        "    A configured domain instance.",
                    });
}

// Every property docstring from here goes through property_doc, so each has the same
// summary-then-Returns shape at 16 spaces.
inline std::string size_doc() {
    return property_doc("PYDomain side length.", "pint.Quantity",
                        "The cubic side length as a Pint quantity in meters.");
}

inline std::string radii_doc() {
    return property_doc("Particle radii bins.", "pint.Quantity[ndarray]",
                        "One dimensional Pint quantity array of radii in meters.");
}

inline std::string volume_fraction_doc() {
    return property_doc("Total occupied volume fraction.", "float",
                        "Dimensionless occupied volume fraction used to infer total "
                        "particle volume.");
}

// "Always normalized" holds because the constructor runs validate_and_normalize_number_fractions
// on the stored fractions before anything reads them.
inline std::string number_fractions_doc() {
    return property_doc("Per bin number fractions.", "numpy.ndarray",
                        "One dimensional array of number fractions (dimensionless). Always "
                        "normalized to sum to 1.");
}

inline std::string volume_doc() {
    return property_doc("PYDomain volume.", "pint.Quantity", "Total cubic volume in meter**3.");
}

inline std::string particle_volumes_doc() {
    return property_doc("Per bin particle volumes.", "pint.Quantity[ndarray]",
                        "One dimensional array of per particle volumes in meter**3 computed as "
                        "(4/3)π r^3.");
}

// This matches get_total_particle_volume, which multiplies size*size*size by volume_fraction. E.g.
// a 1e-6 m cube at 0.3 gives 1e-18 * 0.3 = 3e-19 m^3.
inline std::string total_particle_volume_doc() {
    return property_doc("Total occupied particle volume.", "pint.Quantity",
                        "Total occupied volume in meter**3 computed as volume_fraction * volume.");
}

// The weights are the normalised number fractions, so the mean is the sum of their products with
// the bin volumes, with no further division.
inline std::string mean_particle_volume_doc() {
    return property_doc("Number weighted mean particle volume.", "pint.Quantity",
                        "Mean per particle volume in meter**3 computed using number_fractions as "
                        "weights.");
}

// The counts add up to the total count. The rounded per-bin shares are corrected by largest
// remainder: particles go to the bins of largest remainder, or are taken from those of smallest.
inline std::string particles_per_radius_doc() {
    return property_doc("Per bin integer particle counts.", "numpy.ndarray",
                        "One dimensional integer array of particle counts per radius bin.");
}

inline std::string densities_per_radius_doc() {
    return property_doc("Per bin number densities.", "pint.Quantity[ndarray]",
                        "One dimensional array of number densities in 1/meter**3.");
}

inline std::string density_total_doc() {
    return property_doc("Total number density over all bins.", "pint.Quantity",
                        "Total number density in 1/meter**3.");
}

inline std::string volume_fraction_per_radius_doc() {
    return property_doc("Per bin occupied volume fractions.", "numpy.ndarray",
                        "One dimensional array of per bin volume fractions (dimensionless).");
}

// This is written out rather than through property_doc because it has text between the summary and
// Returns. The native total is total_particle_volume / mean, rounded by rounding_mode, with a
// negative result raised to 0. A non-positive mean, or a quotient outside the signed 64-bit range,
// is refused.
inline std::string total_count_doc() {
    return numpydoc(member_indent, closing_indent,
                    {
                        "Total inferred particle count.",
                        "",
                        "This is computed from:",
                        "- total_particle_volume = volume_fraction * volume",
                        "- mean_particle_volume_number_weighted",
                        "and then rounded according to rounding_mode.",
                        "",
                        "Returns",
                        "-------",
                        "int",
                        "    Total integer particle count.",
                    });
}

// The native sampler needs number_of_samples > 0. With one bin it gives every sample that radius;
// otherwise it picks bins by cumulative number fraction, so a bin of zero fraction is never drawn.
inline std::string sample_radii_doc() {
    return numpydoc(member_indent, closing_indent,
                    {
                        "Sample particle radii according to number_fractions.",
                        "",
                        "Parameters",
                        "----------",
                        "number_of_samples : int",
                        "    Number of radii draws.",
                        "seed : Optional[int]",
                        "    RNG seed. If None, a non deterministic seed is used.",
                        "",
                        "Returns",
                        "-------",
                        "pint.Quantity[ndarray]",
                        "    One dimensional Pint quantity array of sampled radii in meters.",
                    });
}

// The six listed columns follow the table's order after its leading bin-index column. The native
// print writes to buffered standard output without flushing.
inline std::string print_bins_doc() {
    return numpydoc(member_indent, closing_indent,
                    {
                        "Print a per bin table describing the polydisperse population.",
                        "",
                        "The table is printed in base units and includes:",
                        "- radius (m)",
                        "- per particle volume (m^3)",
                        "- number fraction (dimensionless)",
                        "- volume fraction (dimensionless)",
                        "- particle count (integer)",
                        "- number density (1/m^3)",
                        "",
                        "Parameters",
                        "----------",
                        "precision : int, default=6",
                        "    Significant digits used for numeric formatting.",
                        "",
                        "Returns",
                        "-------",
                        "None",
                    });
}

// Numbers are written as printf's "%.*g", with the precision capped at 800 digits and any NaN
// written as "nan". Each column is as wide as its longest cell or header.
inline std::string bins_table_doc() {
    return numpydoc(member_indent, closing_indent,
                    {
                        "Return the per bin table as a string.",
                        "",
                        "Parameters",
                        "----------",
                        "precision : int, default=6",
                        "    Significant digits used for numeric formatting.",
                        "",
                        "Returns",
                        "-------",
                        "str",
                        "    Formatted table in base units.",
                    });
}

} // namespace velmora::py_domain_docs
