/*
 * Exposes MCDomain to Python, held by shared_ptr. The constructor takes three length quantities,
 * converts each to metres, and lets make_box validate them and compute the volume. Edges and
 * volume read back as quantities in metres and cubic metres, and periodic as a bool.
 */
#include "binding/bound_class.hpp"
#include "rsa/mc_domain.hpp"
#include "rsa/unit_conversion.hpp"
#include "rsa_inputs/box.hpp"
#include "rsa_inputs/register.hpp"

#include <memory>

namespace velmora {

void register_mc_domain(py::module_& m) {
    // periodic is bound with noconvert, so it must be an actual Python bool; an int such as 1 is
    // refused.
    bound_class<MCDomain, std::shared_ptr<MCDomain>>(
        m, "MCDomain",
        "Rectangular box [0, length_x) x [0, length_y) x [0, length_z), periodic or walled.")
        .def(py::init([](const py::object& length_x, const py::object& length_y,
                         const py::object& length_z, bool periodic) {
                 // make_box's std::invalid_argument is raised as ValueError in Python; e.g. edges
                 // of 1 cm become 0.01 m and a volume of 1e-6 m^3.
                 return std::make_shared<MCDomain>(make_box(length_to_meters(length_x),
                                                            length_to_meters(length_y),
                                                            length_to_meters(length_z), periodic));
             }),
             py::arg("length_x"), py::arg("length_y"), py::arg("length_z"),
             py::arg("periodic").noconvert(),
             "Box with the given edges (pint lengths); periodic boundaries when periodic is "
             "True, hard walls when False.")
        .def_property_readonly(
            "length_x",
            [](const MCDomain& self) { return quantity(py::float_(self.length_x), "meter"); },
            "Edge along x.")
        .def_property_readonly(
            "length_y",
            [](const MCDomain& self) { return quantity(py::float_(self.length_y), "meter"); },
            "Edge along y.")
        .def_property_readonly(
            "length_z",
            [](const MCDomain& self) { return quantity(py::float_(self.length_z), "meter"); },
            "Edge along z.")
        .def_property_readonly(
            "volume",
            [](const MCDomain& self) { return quantity(py::float_(self.volume), "meter ** 3"); },
            "Volume of the box, the product of its edges.")
        .def_readonly("periodic", &MCDomain::periodic,
                      "True for periodic boundaries, False for hard walls.");
}

} // namespace velmora
