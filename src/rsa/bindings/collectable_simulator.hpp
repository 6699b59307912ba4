// Garbage collection of Python simulators. The shared pointer through which a simulator holds a
// radius sampler written in Python owns a reference to that Python object (pybind11 gives it a
// deleter that does), so a sampler that stores its simulator forms a cycle through native code.
// The Python class of Simulator reports that reference to the collector and lets it drop it.
#pragma once

#include "binding/py.hpp"
#include "rsa/simulator.hpp"

namespace velmora {

// The type setup of the Python class of Simulator that makes its instances collectable.
py::custom_type_setup collectable_simulator();

// Refuses Simulator.<method> on a simulator whose sampler the collector has dropped.
void refuse_cleared_simulator(const Simulator& simulator, const char* method);

} // namespace velmora
