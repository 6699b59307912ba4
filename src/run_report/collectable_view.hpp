// Garbage collection of views. A Statistics object handed out by Simulator._cpp_statistics or
// Result.statistics refers to a record inside that owner, and pybind11 keeps the owner alive for
// it in a table of its own, out of the collector's sight: a simulator whose Python sampler holds
// such a view would form a cycle that is never collected. Views report the owners kept alive for
// them and let the collector drop them.
#pragma once

#include "binding/py.hpp"

namespace velmora {

// The type setup of a bound class whose instances may be views kept alive by their owners.
py::custom_type_setup collectable_view();

} // namespace velmora
