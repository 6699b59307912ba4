// The one name of pybind11 in every binding file, module bodies and the unit helpers included.
#pragma once

#include <pybind11/pybind11.h>

namespace py = pybind11;
