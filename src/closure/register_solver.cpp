/*
 * Binds PercusYevickSolver to Python as `Solver`, held by a shared_ptr. The constructor converts
 * three pint quantity arrays to SI magnitudes and moves them into the solver. `compute` converts
 * the distances on each call and runs every stage with `throw_if_signal_pending` as the
 * interruption check.
 */
#include "binding/bound_class.hpp"
#include "closure/percus_yevick.hpp"
#include "closure/register.hpp"
#include "rsa/unit_conversion.hpp"

#include <memory>
#include <utility>
#include <vector>

namespace velmora {

namespace {

// The magnitudes of value.to(unit_text): pint parses the text with the quantity's own registry,
// so no registry of ours is needed.
std::vector<double> quantity_array_to_vector(const py::object& value, const char* unit_text) {
    // pint raises if the unit is not compatible with the quantity. A value without a `to` method
    // fails here as well.
    py::object magnitude = value.attr("to")(py::str(unit_text)).attr("magnitude");
    // A magnitude that is not one-dimensional is rejected with this message.
    return one_dimensional_array_to_vector(magnitude, "Expected a one dimensional quantity array.");
}

} // namespace

void register_solver(py::module_& module) {
    bound_class<PercusYevickSolver, std::shared_ptr<PercusYevickSolver>>(module, "Solver")
        .def(py::init([](py::object densities, py::object radii, py::object p) {
                 // Values in 1/cm^3 are scaled by 1e6 into 1/m^3.
                 std::vector<double> rho = quantity_array_to_vector(densities, "1/meter**3");
                 std::vector<double> R = quantity_array_to_vector(radii, "meter");
                 std::vector<double> k = quantity_array_to_vector(p, "1/meter");
                 // Any checks on the mixture happen inside the PercusYevickSolver constructor.
                 return std::make_shared<PercusYevickSolver>(std::move(rho), std::move(R),
                                                             std::move(k));
             }),
             py::arg("densities"), py::arg("radii"), py::arg("p"))
        .def(
            "compute",
            [](const PercusYevickSolver& solver, py::object distances) {
                return solver.compute(quantity_array_to_vector(distances, "meter"),
                                      throw_if_signal_pending);
            },
            py::arg("distances"));
}

} // namespace velmora
