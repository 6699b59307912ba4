// Registration of the classes of the closure_engine module, one function per class.
#pragma once

#include <pybind11/pybind11.h>

namespace velmora {

// `Result`: one PercusYevickResult owned by its Python object, with its fourteen sequences as
// read-only NumPy properties (pint quantities where they carry a unit).
void register_result(pybind11::module_& module);

// `Solver`: a shared PercusYevickSolver built from pint quantity arrays, with `compute`.
void register_solver(pybind11::module_& module);

} // namespace velmora
