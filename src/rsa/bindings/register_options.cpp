/*
 * Exposes the simulator's Options to Python as a default-constructible class whose nine fields are
 * each read and written directly, with no checking in between. Instances live behind a shared
 * pointer, which is the form the Simulator constructor takes its options in.
 */
#include "binding/bound_class.hpp"
#include "rsa/bindings/register.hpp"
#include "rsa/options.hpp"

#include <memory>

namespace velmora {

void register_options(py::module_& m) {
    bound_class<Options, std::shared_ptr<Options>>(m, "Options")
        .def(py::init<>())
        .def_readwrite("random_seed", &Options::random_seed)
        .def_readwrite("maximum_attempts", &Options::maximum_attempts)
        .def_readwrite("maximum_spheres", &Options::maximum_spheres)
        .def_readwrite("maximum_consecutive_rejections", &Options::maximum_consecutive_rejections)
        .def_readwrite("target_packing_fraction", &Options::target_packing_fraction)
        .def_readwrite("minimum_center_separation_addition",
                       &Options::minimum_center_separation_addition)
        .def_readwrite("containment_padding", &Options::containment_padding)
        .def_readwrite("spatial_grid_cell_size", &Options::spatial_grid_cell_size)
        .def_readwrite("enforce_radii_distribution", &Options::enforce_radii_distribution);
}

} // namespace velmora
