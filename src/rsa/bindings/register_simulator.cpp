#include "binding/bound_class.hpp"
#include "rsa/bindings/register.hpp"
#include "rsa/simulator.hpp"

#include <memory>
#include <utility>

namespace velmora {

namespace {

// Runs to a stop, then hands the result to the package's Python layer: the native Result is
// moved into the class that pair_analysis binds and passed as `binding` to
// Velmora.monte_carlo.results.Result, whose return value is the run's.
py::object run_and_hand_over(Simulator& simulator) {
    Result result = simulator.run();
    py::object receive = py::module_::import("Velmora.monte_carlo.results").attr("Result");
    return receive(py::arg("binding") = std::move(result));
}

} // namespace

void register_simulator(py::module_& m) {
    bound_class<Simulator>(m, "Simulator")
        .def(py::init<std::shared_ptr<MCDomain>, std::shared_ptr<RadiusSampler>,
                      std::shared_ptr<Options>>(),
             py::arg("domain"), py::arg("radius_sampler"), py::arg("options"))
        .def("reset", &Simulator::reset, "Reset the simulation to its initial state.")
        .def("run", &run_and_hand_over)
        .def("_cpp_attempt_single_insertion", &Simulator::attempt_single_insertion,
             "Attempt to insert a single sphere into the simulation.")
        .def_readonly("_cpp_statistics", &Simulator::statistics, "Simulation statistics")
        .def_readonly("sphere_configuration", &Simulator::sphere_configuration,
                      "Current sphere configuration");
}

} // namespace velmora
