// One registration function per group of classes of the rsa_inputs module.
#pragma once

#include <pybind11/pybind11.h>

namespace velmora {

namespace py = pybind11;

void register_mc_domain(py::module_& m);
void register_radius_sampler(py::module_& m);
void register_generator_handle(py::module_& m);

} // namespace velmora
