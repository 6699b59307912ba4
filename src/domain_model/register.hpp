// Registration of the `domain_model` classes, one function per bound class.
#pragma once

#include "binding/helpers.hpp"

namespace velmora {

void register_rounding_mode(py::module_& m);
void register_py_domain(py::module_& m);

} // namespace velmora
