// One registration function per class of the rsa_inputs module, called in order by its body.
#pragma once

#include "binding/helpers.hpp"

namespace velmora {

void register_mc_domain(py::module_& m);
void register_radius_sampler(py::module_& m);
void register_constant_radius_sampler(py::module_& m);
void register_discrete_radius_sampler(py::module_& m);
void register_generator_handle(py::module_& m);

} // namespace velmora
