// The one name of pybind11 in every binding file, module bodies and the unit helpers included,
// and the check of the pybind11 series that the binding is written for.
#pragma once

#include <pybind11/pybind11.h>

// The binding uses pybind11 3.1's internals, which another series may change without a compile
// error (and another series renders signatures otherwise than the committed stubs).
#if PYBIND11_VERSION_MAJOR != 3 || PYBIND11_VERSION_MINOR != 1
#error                                                                                             \
    "Velmora builds only against pybind11 3.1.x, whose internals its binding uses: binding/module.hpp repeats its module-definition macro, binding/bound_class.hpp sets a field of its type record, and the collector support of the simulator and of the statistics views reads its instance records and its table of kept-alive objects. Build against the pybind11 that pyproject.toml requires (tools/setup-venv installs it into .venv)."
#endif

namespace py = pybind11;
