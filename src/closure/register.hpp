// Registration of the classes of the closure_engine module, one function per class.
#pragma once

#include "binding/helpers.hpp"

namespace velmora {

// `Result`: one PercusYevickResult owned by its Python object, with its fourteen sequences as
// read-only NumPy properties (pint quantities where they carry a unit).
void register_result(py::module_& module);

// `Solver`: a shared PercusYevickSolver built from pint quantity arrays, with `compute`.
void register_solver(py::module_& module);

} // namespace velmora
