#include "binding/bound_class.hpp"
#include "rsa/statistics.hpp"
#include "run_report/collectable_view.hpp"
#include "run_report/register.hpp"

namespace velmora {

// Views of a record that lives inside a Simulator or a Result; the handing-out properties keep
// that owner alive, and the collector sees that they do. The benchmark start and end times stay
// native.
void register_statistics(py::module_& m) {
    bound_class<Statistics>(m, "Statistics", collectable_view())
        .def_readonly("attempted_insertions", &Statistics::attempted_insertions)
        .def_readonly("accepted_insertions", &Statistics::accepted_insertions)
        .def_readonly("rejected_insertions", &Statistics::rejected_insertions)
        .def_readonly("consecutive_rejections", &Statistics::consecutive_rejections)
        .def_readonly("sphere_count", &Statistics::sphere_count)
        .def_readonly("packing_fraction_geometry", &Statistics::packing_fraction_geometry)
        .def_readonly("packing_fraction_simulator", &Statistics::packing_fraction_simulator)
        .def_readonly("radius_min", &Statistics::radius_min)
        .def_readonly("radius_max", &Statistics::radius_max)
        .def_readonly("radius_mean", &Statistics::radius_mean)
        .def_readonly("radius_median", &Statistics::radius_median)
        .def_readonly("radius_std", &Statistics::radius_std)
        .def_readonly("total_runtime_seconds", &Statistics::total_runtime_seconds)
        .def("print", &Statistics::print);
}

} // namespace velmora
