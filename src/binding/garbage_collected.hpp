// The type setup of a bound class whose instances hold Python objects through native code, which
// the collector sees only through the class's own traverse and clear functions.
#pragma once

#include "binding/py.hpp"

namespace velmora {

// Instances of the class are tracked by the collector (pybind11 allocates them tracked and
// untracks them before destroying them); `traverse` must visit the instance's type, as that of
// every instance of a heap type does.
inline py::custom_type_setup garbage_collected(traverseproc traverse, inquiry clear) {
    return py::custom_type_setup([traverse, clear](PyHeapTypeObject* heap_type) {
        PyTypeObject& type = heap_type->ht_type;
        type.tp_flags |= Py_TPFLAGS_HAVE_GC;
        type.tp_traverse = traverse;
        type.tp_clear = clear;
    });
}

} // namespace velmora
