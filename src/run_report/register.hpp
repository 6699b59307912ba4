#pragma once

#include <pybind11/pybind11.h>

namespace velmora {

void register_statistics(pybind11::module_& m);

} // namespace velmora
