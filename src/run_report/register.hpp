/*
 * Declares the function that adds the Statistics binding to a module.
 */
#pragma once

#include "binding/helpers.hpp"

namespace velmora {

void register_statistics(py::module_& m);

} // namespace velmora
