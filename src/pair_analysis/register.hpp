/*
 * Declares the registration function that pair_analysis_module calls for Result.
 */
#pragma once

#include "binding/helpers.hpp"

namespace velmora {

void register_result(py::module_& m);

} // namespace velmora
