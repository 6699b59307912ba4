// One registration function per class of the rsa_engine module, called in order by its body.
#pragma once

#include "binding/helpers.hpp"

namespace velmora {

void register_sphere_configuration(py::module_& m);
void register_options(py::module_& m);
void register_simulator(py::module_& m);

} // namespace velmora
