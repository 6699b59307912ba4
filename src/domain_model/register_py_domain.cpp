// `PYDomain`: pint quantities are converted to metres on the way in; lengths, volumes and number
// densities go out as quantities of the registry fetched at that call, everything else as plain
// numbers or fresh NumPy arrays. A scalar quantity meets the registry before its value is
// computed, an array after.
#include "binding/bound_class.hpp"
#include "domain_model/py_domain.hpp"
#include "domain_model/py_domain_docstrings.hpp"
#include "domain_model/register.hpp"
#include "rsa/unit_conversion.hpp"

#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace velmora {

namespace {

using PYDomainClass = bound_class<PYDomain, std::shared_ptr<PYDomain>>;
using RoundingMode = PYDomain::RoundingMode;

// None draws one 32-bit value from the random device; anything else is converted as int() does
// and must fit an unsigned 64-bit value (OverflowError otherwise).
std::uint64_t seed_from(const py::object& seed) {
    // A None seed, which is the default of sample_radii, takes fresh entropy on every call, so
    // only an explicit seed makes repeated samples reproducible.
    if (seed.is_none()) {
        std::random_device device("default");
        const std::uint32_t drawn = device();
        return drawn;
    }
    // py::int_ goes through int(), so a seed of 3.7 becomes 3, and an object that int() rejects
    // raises here.
    const py::int_ value(seed);
    const unsigned long long converted = PyLong_AsUnsignedLongLong(value.ptr());
    // 2**64 - 1 is itself a valid seed and comes back as the same all-ones value. The return
    // therefore counts as an error only when Python also has an exception set, which is how
    // negative seeds and seeds from 2**64 up raise OverflowError.
    if (converted == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        throw py::error_already_set();
    }
    return converted;
}

// Every argument is converted before PYDomain is built, so a bad quantity or array raises before
// any domain exists. The returned value becomes the instance held by the class's shared-pointer
// holder.
void define_constructor(PYDomainClass& domain_class) {
    domain_class.def(
        py::init([](const py::object& size, const py::object& radii,
                    const py::object& volume_fraction, const py::object& number_fractions,
                    RoundingMode rounding_mode) {
            // Only size and radii go through conversion to metres; volume_fraction and
            // number_fractions are taken as plain numbers.
            const double size_in_meters = quantity_to_meters(size);
            std::vector<double> radii_in_meters = quantity_array_to_meters(radii);
            // py::float_ applies float(), so an integer volume fraction such as 1 is accepted as
            // 1.0.
            const double occupied_fraction = static_cast<double>(py::float_(volume_fraction));
            std::vector<double> fractions = number_array_to_vector(number_fractions);
            // Without a rounding_mode argument, floor is used, and that choice fixes how the
            // counts and densities below are rounded for the life of the domain.
            return PYDomain(size_in_meters, std::move(radii_in_meters), occupied_fraction,
                            std::move(fractions), rounding_mode);
        }),
        py::arg("size"), py::arg("radii"), py::arg("volume_fraction"), py::arg("number_fractions"),
        py::arg("rounding_mode") = RoundingMode::floor, py_domain_docs::init_doc().c_str());
}

// The stored inputs, the fractions as normalised by the constructor.
void define_inputs(PYDomainClass& domain_class) {
    domain_class
        .def_property_readonly(
            "size",
            [](const PYDomain& domain) {
                // py::float_ times the unit is a Python multiplication. float does not know the
                // unit, so the unit's reflected product builds the quantity.
                py::object meter = registry_unit("meter");
                return py::float_(domain.size) * meter;
            },
            py_domain_docs::size_doc().c_str())
        .def_property_readonly(
            "radii",
            [](const PYDomain& domain) {
                return times_registry_unit(to_array(domain.radii), "meter");
            },
            py_domain_docs::radii_doc().c_str())
        .def_readonly("volume_fraction", &PYDomain::volume_fraction,
                      py_domain_docs::volume_fraction_doc().c_str())
        .def_property_readonly(
            "number_fractions",
            [](const PYDomain& domain) { return to_array(domain.number_fractions); },
            py_domain_docs::number_fractions_doc().c_str());
}

// All four properties report cubic metres and call the domain's getters on each access instead of
// reading stored values.
void define_volumes(PYDomainClass& domain_class) {
    domain_class
        .def_property_readonly(
            "volume",
            [](const PYDomain& domain) {
                py::object cubic_meter = registry_unit("meter**3");
                return py::float_(domain.get_volume()) * cubic_meter;
            },
            py_domain_docs::volume_doc().c_str())
        .def_property_readonly(
            "particle_volumes",
            [](const PYDomain& domain) {
                return times_registry_unit(to_array(domain.get_particle_volumes()), "meter**3");
            },
            py_domain_docs::particle_volumes_doc().c_str())
        .def_property_readonly(
            "total_particle_volume",
            [](const PYDomain& domain) {
                py::object cubic_meter = registry_unit("meter**3");
                return py::float_(domain.get_total_particle_volume()) * cubic_meter;
            },
            py_domain_docs::total_particle_volume_doc().c_str())
        .def_property_readonly(
            "mean_particle_volume_number_weighted",
            [](const PYDomain& domain) {
                py::object cubic_meter = registry_unit("meter**3");
                return py::float_(domain.get_mean_particle_volume_number_weighted()) * cubic_meter;
            },
            py_domain_docs::mean_particle_volume_doc().c_str());
}

// What follows from the inputs and the rounding mode: counts, densities, volume fractions.
void define_counts_and_densities(PYDomainClass& domain_class) {
    // The total count is bound straight to its getter, so it reaches Python as a plain integer
    // with no unit. This count and the densities below depend on the rounding mode chosen at
    // construction.
    domain_class
        .def_property_readonly("number_of_particles_total",
                               &PYDomain::get_number_of_particles_total,
                               py_domain_docs::total_count_doc().c_str())
        .def_property_readonly(
            "number_of_particles_per_radius",
            [](const PYDomain& domain) {
                return to_array(domain.get_number_of_particles_per_radius());
            },
            py_domain_docs::particles_per_radius_doc().c_str())
        .def_property_readonly(
            "particle_densities_per_radius",
            [](const PYDomain& domain) {
                // Densities carry reciprocal cubic metres, here per radius and below in total.
                return per_registry_unit(to_array(domain.get_particle_densities_per_radius()),
                                         "meter**3");
            },
            py_domain_docs::densities_per_radius_doc().c_str())
        .def_property_readonly(
            "particle_density_total",
            [](const PYDomain& domain) {
                py::object per_cubic_meter = reciprocal_registry_unit("meter**3");
                return py::float_(domain.get_particle_density_total()) * per_cubic_meter;
            },
            py_domain_docs::density_total_doc().c_str())
        .def_property_readonly(
            "volume_fraction_per_radius",
            [](const PYDomain& domain) {
                // Volume fractions are dimensionless, so they go out as a plain array.
                return to_array(domain.get_volume_fraction_per_radius());
            },
            py_domain_docs::volume_fraction_per_radius_doc().c_str());
}

// sample_radii converts the seed before sampling starts, so an invalid seed raises before any work
// is done. The two table methods both default to a precision of 6.
void define_sampling_and_tables(PYDomainClass& domain_class) {
    domain_class
        .def(
            "sample_radii",
            [](const PYDomain& domain, std::int64_t number_of_samples, const py::object& seed) {
                // sizeof(double) is the size of one element of the float64 array that to_array
                // then makes from the samples.
                py::array_t<double> radii = to_array(
                    domain.sample_radii(number_of_samples, seed_from(seed), sizeof(double)));
                return times_registry_unit(radii, "meter");
            },
            py::arg("number_of_samples"), py::arg("seed") = py::none(),
            py_domain_docs::sample_radii_doc().c_str())
        .def("print_bins", &PYDomain::print_bins, py::arg("precision") = 6,
             py_domain_docs::print_bins_doc().c_str())
        .def("bins_table", &PYDomain::bins_table, py::arg("precision") = 6,
             py_domain_docs::bins_table_doc().c_str());
}

} // namespace

// Builds the Python class PYDomain. py::dynamic_attr gives its instances a __dict__, so Python
// code can set attributes of its own on them.
void register_py_domain(py::module_& m) {
    PYDomainClass domain_class(m, "PYDomain", py_domain_docs::class_doc().c_str(),
                               py::dynamic_attr());
    define_constructor(domain_class);
    define_inputs(domain_class);
    define_volumes(domain_class);
    define_counts_and_densities(domain_class);
    define_sampling_and_tables(domain_class);
}

} // namespace velmora
