/*
 * Lets a Python subclass of RadiusSampler act as a radius source. Each override looks up the
 * Python method of the same name, calls it, and checks the type and range of what it returns.
 * sample_radius wraps the engine in a GeneratorHandle, casts it to a Python object, and holds a
 * HandleLoan over it. The handle is revoked when the call returns or throws, so a handle Python
 * kept past the call fails on canonical_uniform.
 */
#include "rsa_inputs/python_radius_sampler.hpp"

#include <stdexcept>
#include <string>

namespace velmora {

namespace {

// A float or an int taken as metres; anything else, a pint quantity included, is refused.
double metres_returned_by(const py::handle& value, const char* method) {
    // Float subclasses are read directly. bool is an int subclass, so True passes the int branch
    // below as 1.0.
    if (PyFloat_Check(value.ptr())) {
        return PyFloat_AS_DOUBLE(value.ptr());
    }
    if (!PyLong_Check(value.ptr())) {
        throw py::type_error(std::string(method) + " must return a float in metres, not " +
                             Py_TYPE(value.ptr())->tp_name + ".");
    }
    // PyLong_AsDouble returns -1.0 with an error set on overflow (e.g. 10**400); PyErr_Occurred
    // tells that apart from a genuine -1.
    const double metres = PyLong_AsDouble(value.ptr());
    if (metres == -1.0 && PyErr_Occurred()) {
        throw py::error_already_set();
    }
    return metres;
}

// Revokes a lent generator handle when the call that got it ends, by return or by exception.
class HandleLoan {
public:
    explicit HandleLoan(GeneratorHandle& handle) : handle_(handle) {}
    HandleLoan(const HandleLoan&) = delete;
    HandleLoan& operator=(const HandleLoan&) = delete;
    // The reference reaches the handle inside the Python object, so the revocation is what Python
    // code sees.
    ~HandleLoan() { handle_.revoke(); }

private:
    GeneratorHandle& handle_;
};

} // namespace

double GeneratorHandle::canonical_uniform() {
    if (random_engine_ == nullptr) {
        throw std::runtime_error(
            "The generator is valid only during the sample_radius call it was passed to.");
    }
    // Draws from the simulator's engine itself, advancing the run's stream exactly as a built-in
    // sampler's draw does.
    return velmora::canonical_uniform(*random_engine_);
}

// The simulator calls its sampler only from the Python thread that runs it, which holds the
// interpreter lock throughout.
py::function PythonRadiusSampler::python_method(const char* name) const {
    // get_override gives an empty function when the Python type does not define the method.
    py::function method = py::get_override(static_cast<const RadiusSampler*>(this), name);
    if (!method) {
        throw py::type_error(std::string("A RadiusSampler subclass must implement ") + name + ".");
    }
    return method;
}

double PythonRadiusSampler::sample_radius(RandomEngine& random_engine) {
    const py::function method = python_method("sample_radius");
    // The loan is taken on the handle held by the Python object, reached by casting back, not on a
    // local one.
    const py::object handle = py::cast(GeneratorHandle(random_engine));
    const HandleLoan loan(handle.cast<GeneratorHandle&>());
    // The loan ends after the result is converted, so the handle is revoked on return and on any
    // exception from the call or the check.
    return metres_returned_by(method(handle), "sample_radius");
}

double PythonRadiusSampler::max_radius_hint(double largest_radius_drawn) const {
    return metres_returned_by(python_method("max_radius_hint")(largest_radius_drawn),
                              "max_radius_hint");
}

std::int32_t PythonRadiusSampler::class_index_for_radius(double radius) const {
    const py::object index = python_method("class_index_for_radius")(radius);
    // PyIndex_Check accepts int and any type with __index__; a float such as 1.0 is refused.
    if (!PyIndex_Check(index.ptr())) {
        throw py::type_error(std::string("class_index_for_radius must return an int, not ") +
                             Py_TYPE(index.ptr())->tp_name + ".");
    }
    // PyNumber_Index returns a new reference, which is stolen here; null means it raised.
    const py::object as_int = py::reinterpret_steal<py::object>(PyNumber_Index(index.ptr()));
    if (!as_int) {
        throw py::error_already_set();
    }
    int overflow = 0;
    // Values beyond long long set overflow. The signed test comes before the unsigned cast, so
    // negatives cannot wrap; e.g. with 3 classes, 3 and -1 are both refused.
    const long long value = PyLong_AsLongLongAndOverflow(as_int.ptr(), &overflow);
    if (overflow != 0 || value < 0 || static_cast<std::uint64_t>(value) >= number_of_classes) {
        throw py::value_error("class_index_for_radius returned " +
                              py::str(index).cast<std::string>() +
                              ", not a class in [0, number_of_classes).");
    }
    // Only 0 to number_of_classes - 1 reach here, and the registered constructor caps
    // number_of_classes at 2^31, so the value fits in int32.
    return static_cast<std::int32_t>(value);
}

} // namespace velmora
