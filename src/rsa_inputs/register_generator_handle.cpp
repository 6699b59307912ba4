/*
 * Exposes GeneratorHandle to Python with canonical_uniform as its only method and no constructor,
 * so Python code only sees handles that PythonRadiusSampler lends during sample_radius.
 */
#include "binding/bound_class.hpp"
#include "rsa_inputs/python_radius_sampler.hpp"
#include "rsa_inputs/register.hpp"

#include <pybind11/pybind11.h>

namespace velmora {

void register_generator_handle(py::module_& m) {
    // No py::init is bound, so calling GeneratorHandle() from Python raises TypeError.
    bound_class<GeneratorHandle>(
        m, "GeneratorHandle",
        "The simulator's own generator, passed to the sample_radius of a Python RadiusSampler "
        "and valid only during that call; only the simulator makes them.")
        .def("canonical_uniform", &GeneratorHandle::canonical_uniform,
             "Uniform float in [0, 1) from one 64-bit output of the generator: the output "
             "rounded to the nearest double times 2**-64, 1 replaced by the largest float below "
             "1; the draw of the built-in samplers.");
}

} // namespace velmora
