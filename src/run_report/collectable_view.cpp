#include "run_report/collectable_view.hpp"

#include "binding/garbage_collected.hpp"

#include <vector>

namespace velmora {

namespace {

// The owners that pybind11 keeps alive for the instance; null when there are none. Each entry
// is one reference that belongs to the instance.
const std::vector<PyObject*>* owners_kept_alive_for(PyObject* self) {
    if (!reinterpret_cast<py::detail::instance*>(self)->has_patients) {
        return nullptr;
    }
    return py::detail::with_internals(
        [self](py::detail::internals& internals) -> const std::vector<PyObject*>* {
            const auto found = internals.patients.find(self);
            return found != internals.patients.end() ? &found->second : nullptr;
        });
}

int traverse_view(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(Py_TYPE(self));
    if (const std::vector<PyObject*>* owners = owners_kept_alive_for(self)) {
        for (PyObject* owner : *owners) {
            Py_VISIT(owner);
        }
    }
    return 0;
}

// The record of a view lives in an owner that may go with the owners dropped below: the view
// forgets it first, so that a later use of the view meets an uninitialised instance (TypeError)
// instead of freed memory.
int clear_view(PyObject* self) {
    auto* instance = reinterpret_cast<py::detail::instance*>(self);
    if (!instance->has_patients) {
        return 0;
    }
    if (!instance->owned) {
        for (py::detail::value_and_holder value : py::detail::values_and_holders(instance)) {
            if (value && !value.holder_constructed()) {
                if (value.instance_registered()) {
                    py::detail::deregister_instance(instance, value.value_ptr(), value.type);
                    value.set_instance_registered(false);
                }
                value.value_ptr() = nullptr;
            }
        }
    }
    py::detail::clear_patients(self);
    return 0;
}

} // namespace

py::custom_type_setup collectable_view() {
    return garbage_collected(&traverse_view, &clear_view);
}

} // namespace velmora
