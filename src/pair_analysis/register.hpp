#pragma once

#include <pybind11/pybind11.h>

namespace velmora {

void register_result(pybind11::module_& m);

} // namespace velmora
