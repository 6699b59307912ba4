#include "binding/bound_class.hpp"
#include "rsa/bindings/collectable_simulator.hpp"
#include "rsa/bindings/register.hpp"
#include "rsa/simulator.hpp"

#include <memory>
#include <string>
#include <unordered_set>
#include <utility>

namespace velmora {

namespace {

// Marks a simulator busy for the length of a run or a trial. A radius sampler written in Python
// runs inside the trial, and a Python signal handler at a run's interruption checks; either may
// reach the simulator: a reset or a nested run from there would take the configuration and the
// grid away from under the run, so they are refused.
class BusySimulator {
public:
    BusySimulator(const Simulator& simulator, const char* method) : simulator_(&simulator) {
        refuse_cleared_simulator(simulator, method);
        if (!busy().insert(simulator_).second) {
            throw std::runtime_error(std::string("Simulator.") + method +
                                     " cannot be called while the simulator runs.");
        }
    }
    BusySimulator(const BusySimulator&) = delete;
    BusySimulator& operator=(const BusySimulator&) = delete;
    ~BusySimulator() { busy().erase(simulator_); }

private:
    // Only the thread that holds the interpreter lock reaches it.
    static std::unordered_set<const Simulator*>& busy() {
        static std::unordered_set<const Simulator*> simulators;
        return simulators;
    }

    const Simulator* simulator_;
};

// Runs to a stop, then hands the result to the package's Python layer: the native Result is
// moved into the class that pair_analysis binds and passed as `binding` to
// Velmora.monte_carlo.results.Result, whose return value is the run's. A pending signal ends the
// run between two trials instead, and its exception (KeyboardInterrupt for Ctrl-C) passes out.
py::object run_and_hand_over(Simulator& simulator) {
    Result result = [&simulator] {
        const BusySimulator busy(simulator, "run");
        return simulator.run(throw_if_signal_pending);
    }();
    py::object receive = py::module_::import("Velmora.monte_carlo.results").attr("Result");
    return receive(py::arg("binding") = std::move(result));
}

} // namespace

void register_simulator(py::module_& m) {
    bound_class<Simulator>(m, "Simulator", collectable_simulator())
        .def(py::init<std::shared_ptr<MCDomain>, std::shared_ptr<RadiusSampler>,
                      std::shared_ptr<Options>>(),
             py::arg("domain"), py::arg("radius_sampler"), py::arg("options"))
        .def(
            "reset",
            [](Simulator& self) {
                const BusySimulator busy(self, "reset");
                self.reset();
            },
            "Reset the simulation to its initial state.")
        .def("run", &run_and_hand_over)
        .def(
            "_cpp_attempt_single_insertion",
            [](Simulator& self) {
                const BusySimulator busy(self, "_cpp_attempt_single_insertion");
                return self.attempt_single_insertion();
            },
            "Attempt to insert a single sphere into the simulation.")
        .def_readonly("_cpp_statistics", &Simulator::statistics, "Simulation statistics")
        .def_readonly("sphere_configuration", &Simulator::sphere_configuration,
                      "Current sphere configuration");
}

} // namespace velmora
