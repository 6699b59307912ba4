// One registration function per class of the rsa_engine module, called in order by its body.
#pragma once

#include <pybind11/pybind11.h>

namespace velmora {

namespace py = pybind11;

void register_sphere_configuration(py::module_& m);
void register_options(py::module_& m);
void register_simulator(py::module_& m);

} // namespace velmora
