#include "rsa/bindings/collectable_simulator.hpp"

#include "binding/garbage_collected.hpp"

#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace velmora {

namespace {

// The deleter that pybind11 gives a shared pointer to a Python subclass of RadiusSampler: it holds
// one reference to the Python object, dropped when the last shared pointer goes.
using PythonSamplerReference =
    py::detail::smart_holder_type_caster_support::shared_ptr_trampoline_self_life_support;

// The Python sampler whose reference belongs to this simulator alone: null for a native sampler,
// and null while other shared pointers share the reference, since it is not the simulator's to
// report then (reporting one reference from several holders would count it more than once).
PyObject* python_sampler_owned_by(const Simulator& simulator) {
    if (simulator.radius_sampler.use_count() != 1) {
        return nullptr;
    }
    const auto* reference = std::get_deleter<PythonSamplerReference>(simulator.radius_sampler);
    return reference != nullptr ? reference->self : nullptr;
}

// The native simulator of a Python Simulator (or of an instance of a Python subclass); null
// before its construction has finished. Calls no Python code, as the collector requires (the
// pybind11 bases of the instance's type were looked up, and kept, when the instance was made).
Simulator* native_simulator(PyObject* self) {
    static const py::detail::type_info* const simulator_type =
        py::detail::get_type_info(typeid(Simulator));
    const py::detail::value_and_holder value =
        reinterpret_cast<py::detail::instance*>(self)->get_value_and_holder(simulator_type, false);
    if (value.inst == nullptr || !value.holder_constructed()) {
        return nullptr;
    }
    return value.value_ptr<Simulator>();
}

int traverse_simulator(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(Py_TYPE(self));
    const Simulator* simulator = native_simulator(self);
    PyObject* sampler = simulator != nullptr ? python_sampler_owned_by(*simulator) : nullptr;
    Py_VISIT(sampler);
    return 0;
}

// Drops exactly the reference that traverse_simulator reports; the simulator keeps its
// configuration and statistics, and refuses to run, reset or make a trial from then on.
int clear_simulator(PyObject* self) {
    Simulator* simulator = native_simulator(self);
    if (simulator != nullptr && python_sampler_owned_by(*simulator) != nullptr) {
        simulator->radius_sampler.reset();
    }
    return 0;
}

} // namespace

py::custom_type_setup collectable_simulator() {
    return garbage_collected(&traverse_simulator, &clear_simulator);
}

void refuse_cleared_simulator(const Simulator& simulator, const char* method) {
    if (!simulator.radius_sampler) {
        throw std::runtime_error(std::string("Simulator.") + method +
                                 " cannot be called after the garbage collector cleared the "
                                 "simulator.");
    }
}

} // namespace velmora
