// `PYDomain`: pint quantities are converted to metres on the way in; lengths, volumes and number
// densities go out as quantities of the registry fetched at that call, everything else as plain
// numbers or fresh NumPy arrays.
#include "binding/bound_class.hpp"
#include "binding/unit_conversion.hpp"
#include "domain_model/py_domain.hpp"
#include "domain_model/register.hpp"

#include <pybind11/numpy.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

namespace {

template <typename T> py::array_t<T> to_array(const std::vector<T>& values) {
    py::array_t<T> array(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), array.mutable_data());
    return array;
}

py::object registry_unit(const char* name) {
    return fetch_ureg().attr(name);
}

py::object reciprocal(const py::object& unit) {
    return py::float_(1.0) / unit;
}

// None draws one 32-bit value from the random device; anything else is converted as int() does
// and must fit an unsigned 64-bit value (OverflowError otherwise).
std::uint64_t seed_from(const py::object& seed) {
    if (seed.is_none()) {
        std::random_device device("default");
        const std::uint32_t drawn = device();
        return drawn;
    }
    const py::int_ value(seed);
    const unsigned long long converted = PyLong_AsUnsignedLongLong(value.ptr());
    if (converted == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        throw py::error_already_set();
    }
    return converted;
}

std::string property_doc(const std::string& summary, const std::string& type,
                         const std::string& description) {
    return numpydoc(member_indent, closing_indent,
                    {summary, "", "Returns", "-------", type, "    " + description});
}

} // namespace

void register_py_domain(py::module_& m) {
    using RoundingMode = PYDomain::RoundingMode;

    const std::string class_doc = numpydoc(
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
    const std::string init_doc =
        numpydoc(member_indent, closing_indent,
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
    const std::string total_count_doc =
        numpydoc(member_indent, closing_indent,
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
    const std::string sample_radii_doc =
        numpydoc(member_indent, closing_indent,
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
    const std::string print_bins_doc =
        numpydoc(member_indent, closing_indent,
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
    const std::string bins_table_doc =
        numpydoc(member_indent, closing_indent,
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

    bound_class<PYDomain, std::shared_ptr<PYDomain>>(m, "PYDomain", class_doc.c_str(),
                                                     py::dynamic_attr())
        .def(py::init([](const py::object& size, const py::object& radii,
                         const py::object& volume_fraction, const py::object& number_fractions,
                         RoundingMode rounding_mode) {
                 const double size_in_meters = quantity_to_meters(size);
                 std::vector<double> radii_in_meters = quantity_array_to_meters(radii);
                 const double occupied_fraction = static_cast<double>(py::float_(volume_fraction));
                 std::vector<double> fractions = number_array_to_vector(number_fractions);
                 return PYDomain(size_in_meters, std::move(radii_in_meters), occupied_fraction,
                                 std::move(fractions), rounding_mode);
             }),
             py::arg("size"), py::arg("radii"), py::arg("volume_fraction"),
             py::arg("number_fractions"), py::arg("rounding_mode") = RoundingMode::floor,
             init_doc.c_str())
        .def_property_readonly(
            "size",
            [](const PYDomain& domain) {
                py::object meter = registry_unit("meter");
                return py::float_(domain.size) * meter;
            },
            property_doc("PYDomain side length.", "pint.Quantity",
                         "The cubic side length as a Pint quantity in meters.")
                .c_str())
        .def_property_readonly(
            "radii",
            [](const PYDomain& domain) {
                py::array_t<double> radii = to_array(domain.radii);
                return radii * registry_unit("meter");
            },
            property_doc("Particle radii bins.", "pint.Quantity[ndarray]",
                         "One dimensional Pint quantity array of radii in meters.")
                .c_str())
        .def_readonly("volume_fraction", &PYDomain::volume_fraction,
                      property_doc("Total occupied volume fraction.", "float",
                                   "Dimensionless occupied volume fraction used to infer total "
                                   "particle volume.")
                          .c_str())
        .def_property_readonly(
            "number_fractions",
            [](const PYDomain& domain) { return to_array(domain.number_fractions); },
            property_doc("Per bin number fractions.", "numpy.ndarray",
                         "One dimensional array of number fractions (dimensionless). Always "
                         "normalized to sum to 1.")
                .c_str())
        .def_property_readonly(
            "volume",
            [](const PYDomain& domain) {
                py::object cubic_meter = registry_unit("meter**3");
                return py::float_(domain.get_volume()) * cubic_meter;
            },
            property_doc("PYDomain volume.", "pint.Quantity", "Total cubic volume in meter**3.")
                .c_str())
        .def_property_readonly(
            "particle_volumes",
            [](const PYDomain& domain) {
                py::array_t<double> volumes = to_array(domain.get_particle_volumes());
                return volumes * registry_unit("meter**3");
            },
            property_doc("Per bin particle volumes.", "pint.Quantity[ndarray]",
                         "One dimensional array of per particle volumes in meter**3 computed as "
                         "(4/3)π r^3.")
                .c_str())
        .def_property_readonly(
            "total_particle_volume",
            [](const PYDomain& domain) {
                py::object cubic_meter = registry_unit("meter**3");
                return py::float_(domain.get_total_particle_volume()) * cubic_meter;
            },
            property_doc("Total occupied particle volume.", "pint.Quantity",
                         "Total occupied volume in meter**3 computed as volume_fraction * volume.")
                .c_str())
        .def_property_readonly(
            "mean_particle_volume_number_weighted",
            [](const PYDomain& domain) {
                py::object cubic_meter = registry_unit("meter**3");
                return py::float_(domain.get_mean_particle_volume_number_weighted()) * cubic_meter;
            },
            property_doc("Number weighted mean particle volume.", "pint.Quantity",
                         "Mean per particle volume in meter**3 computed using number_fractions as "
                         "weights.")
                .c_str())
        .def_property_readonly("number_of_particles_total",
                               &PYDomain::get_number_of_particles_total, total_count_doc.c_str())
        .def_property_readonly(
            "number_of_particles_per_radius",
            [](const PYDomain& domain) {
                return to_array(domain.get_number_of_particles_per_radius());
            },
            property_doc("Per bin integer particle counts.", "numpy.ndarray",
                         "One dimensional integer array of particle counts per radius bin.")
                .c_str())
        .def_property_readonly(
            "particle_densities_per_radius",
            [](const PYDomain& domain) {
                py::array_t<double> densities =
                    to_array(domain.get_particle_densities_per_radius());
                return densities * reciprocal(registry_unit("meter**3"));
            },
            property_doc("Per bin number densities.", "pint.Quantity[ndarray]",
                         "One dimensional array of number densities in 1/meter**3.")
                .c_str())
        .def_property_readonly(
            "particle_density_total",
            [](const PYDomain& domain) {
                py::object per_cubic_meter = reciprocal(registry_unit("meter**3"));
                return py::float_(domain.get_particle_density_total()) * per_cubic_meter;
            },
            property_doc("Total number density over all bins.", "pint.Quantity",
                         "Total number density in 1/meter**3.")
                .c_str())
        .def_property_readonly(
            "volume_fraction_per_radius",
            [](const PYDomain& domain) {
                return to_array(domain.get_volume_fraction_per_radius());
            },
            property_doc("Per bin occupied volume fractions.", "numpy.ndarray",
                         "One dimensional array of per bin volume fractions (dimensionless).")
                .c_str())
        .def(
            "sample_radii",
            [](const PYDomain& domain, std::int64_t number_of_samples, const py::object& seed) {
                py::array_t<double> radii = to_array(
                    domain.sample_radii(number_of_samples, seed_from(seed), sizeof(double)));
                return radii * registry_unit("meter");
            },
            py::arg("number_of_samples"), py::arg("seed") = py::none(), sample_radii_doc.c_str())
        .def("print_bins", &PYDomain::print_bins, py::arg("precision") = 6, print_bins_doc.c_str())
        .def("bins_table", &PYDomain::bins_table, py::arg("precision") = 6, bins_table_doc.c_str());
}

} // namespace velmora
