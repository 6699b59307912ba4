// The module definition of every extension module of the package: pybind11's multi-phase module
// (version check, cached create slot, exec slot that runs the body once, failures of the body
// mapped to ImportError), with one check more in the entry point. The modules run only in the
// main interpreter: pybind11 sets up its internals under the GIL-state API, which in a
// sub-interpreter waits for ever for the lock this thread already holds. So a sub-interpreter is
// refused with ImportError before pybind11 is touched.
#pragma once

#include "binding/py.hpp"

namespace velmora {

// True in the main interpreter; otherwise sets ImportError for the module and returns false.
inline bool in_main_interpreter(const char* module_name) {
    if (PyInterpreterState_Get() == PyInterpreterState_Main()) {
        return true;
    }
    PyErr_Format(PyExc_ImportError, "%s supports only the main interpreter.", module_name);
    return false;
}

} // namespace velmora

// Used as PYBIND11_MODULE(name, variable) is: VELMORA_MODULE(name, m) { ...body... }. The entry
// point is pybind11's own with the interpreter check after the version check.
#define VELMORA_MODULE(name, variable)                                                             \
    static int PYBIND11_CONCAT(pybind11_exec_, name)(PyObject*);                                   \
    PYBIND11_PLUGIN_IMPL(name) {                                                                   \
        PYBIND11_CHECK_PYTHON_VERSION                                                              \
        if (!::velmora::in_main_interpreter(PYBIND11_TOSTRING(name))) {                            \
            return nullptr;                                                                        \
        }                                                                                          \
        try {                                                                                      \
            ::pybind11::detail::ensure_internals();                                                \
            static ::pybind11::detail::slots_array slots =                                         \
                ::pybind11::detail::init_slots(&PYBIND11_CONCAT(pybind11_exec_, name));            \
            static PyModuleDef definition{PyModuleDef_HEAD_INIT,                                   \
                                          PYBIND11_TOSTRING(name),                                 \
                                          nullptr,                                                 \
                                          0,                                                       \
                                          nullptr,                                                 \
                                          slots.data(),                                            \
                                          nullptr,                                                 \
                                          nullptr,                                                 \
                                          nullptr};                                                \
            return PyModuleDef_Init(&definition);                                                  \
        }                                                                                          \
        PYBIND11_CATCH_INIT_EXCEPTIONS                                                             \
        return nullptr;                                                                            \
    }                                                                                              \
    PYBIND11_MODULE_EXEC(name, variable)
