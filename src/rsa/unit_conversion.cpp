/*
 * Converts between Python unit-bearing quantities and plain doubles in metres for the native code.
 * A scalar or array is converted with the object's own to method, and its magnitude is read as a
 * float64; arrays go through numpy.asarray and are copied into a std::vector. fetch_ureg imports
 * the unit bridge module on each call to get the registry. length_to_meters and
 * quantities_to_vector refuse plain numbers and objects lacking to or magnitude with TypeError
 * before converting. UnitRegistrySingleton is one function-local static that drops its registry
 * reference at exit only while the interpreter is still up.
 */
#include "rsa/unit_conversion.hpp"

#include <pybind11/numpy.h>

#include <stdexcept>

namespace velmora {

// numpy.asarray(values, numpy.float64), refused unless it is a one-dimensional array, then
// copied in index order from a contiguous float64 copy (strided views included).
std::vector<double> one_dimensional_array_to_vector(const py::handle& values,
                                                    const char* not_one_dimensional) {
    py::module_ numpy = py::module_::import("numpy");
    // The float64 dtype converts ints and lists of numbers; an input that is already a float64
    // array may come back as is.
    py::object converted = numpy.attr("asarray")(values, numpy.attr("float64"));
    if (!py::isinstance<py::array>(converted) ||
        py::reinterpret_borrow<py::array>(converted).ndim() != 1) {
        throw std::invalid_argument(not_one_dimensional);
    }
    // c_style with forcecast gives a contiguous buffer even for a strided view such as a[::2], so
    // reading the data pointer linearly follows index order.
    py::array_t<double, py::array::c_style | py::array::forcecast> contiguous(converted);
    const double* data = contiguous.data();
    // For a one-dimensional array, size is its length; an empty array gives an empty vector.
    return std::vector<double>(data, data + contiguous.size());
}

namespace {

double magnitude_as_double(const py::handle& magnitude) {
    // Floats, subclasses included, are read straight from the C double; any other object goes
    // through Python's float(), which raises if it cannot convert.
    if (PyFloat_Check(magnitude.ptr())) {
        return PyFloat_AS_DOUBLE(magnitude.ptr());
    }
    return py::float_(py::reinterpret_borrow<py::object>(magnitude)).cast<double>();
}

bool is_plain_number(const py::handle& value) {
    // bool is a subclass of int, so True and False also count as plain numbers.
    return PyLong_Check(value.ptr()) || PyFloat_Check(value.ptr());
}

// Whether the lookup of the attribute succeeds. Only AttributeError counts as absent; any other
// exception of the lookup (KeyboardInterrupt, MemoryError, ...) passes out unchanged.
bool has_attribute(const py::handle& object, const char* name) {
    // A successful lookup returns a new reference, which is released at once because only the
    // outcome matters.
    PyObject* value = PyObject_GetAttrString(object.ptr(), name);
    if (value != nullptr) {
        Py_DECREF(value);
        return true;
    }
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) {
        throw py::error_already_set();
    }
    // Clearing the AttributeError keeps it from lingering as a pending Python error after false is
    // returned.
    PyErr_Clear();
    return false;
}

} // namespace

py::object fetch_ureg() {
    // Takes the interpreter lock for the import and the call, so a caller need not hold it.
    py::gil_scoped_acquire gil;
    py::module_ bridge = py::module_::import("Velmora.binary.unit_bridge");
    if (!py::hasattr(bridge, "get_ureg")) {
        throw std::runtime_error("Velmora.binary.unit_bridge.get_ureg not found.");
    }
    return bridge.attr("get_ureg")();
}

double quantity_to_meters(const py::handle& quantity) {
    // The registry is fetched again on every call. If the quantity cannot be converted to metres,
    // the Python exception from to passes out as py::error_already_set.
    py::object meter = fetch_ureg().attr("meter");
    return magnitude_as_double(quantity.attr("to")(meter).attr("magnitude"));
}

std::vector<double> quantity_array_to_meters(const py::handle& quantity) {
    py::object meter = fetch_ureg().attr("meter");
    // The magnitude of an array quantity is an array, so it takes the one-dimensional check and
    // copy instead of a scalar cast.
    py::object magnitude = quantity.attr("to")(meter).attr("magnitude");
    return one_dimensional_array_to_vector(magnitude,
                                           "radii must be a one dimensional quantity array.");
}

std::vector<double> number_array_to_vector(const py::handle& values) {
    return one_dimensional_array_to_vector(values,
                                           "number_fractions must be a one dimensional array.");
}

py::object make_length_quantity(const py::handle& ureg, double value_in_meters) {
    // The unit is given as the string "meter", resolved by the registry passed in.
    return ureg.attr("Quantity")(value_in_meters, "meter");
}

std::vector<double> quantities_to_vector(const py::handle& quantities, const py::handle& unit) {
    // Only objects with __iter__ are accepted; one that is iterable solely through __getitem__ is
    // refused.
    if (!py::hasattr(quantities, "__iter__")) {
        throw py::type_error("expected an iterable of pint.Quantity objects");
    }
    std::vector<double> values;
    // Reserves only when the length is known up front; a generator grows the vector as it goes.
    if (py::hasattr(quantities, "__len__")) {
        values.reserve(py::len(quantities));
    }
    for (py::handle element : py::iter(quantities)) {
        // Plain numbers are refused before the to lookup so the message names the real cause, not
        // a missing method.
        if (is_plain_number(element)) {
            throw py::type_error(
                "expected pint.Quantity elements (numbers without units are not accepted)");
        }
        if (!has_attribute(element, "to")) {
            throw py::type_error("expected pint.Quantity elements (missing .to method)");
        }
        // unit is passed through unchanged; callers pass the string "meter".
        py::object converted = element.attr("to")(unit);
        if (!has_attribute(converted, "magnitude")) {
            throw py::type_error(
                "quantity.to(unit) did not return an object with a magnitude attribute");
        }
        // The magnitude must convert to one double; an array magnitude makes the pybind11 cast
        // fail.
        values.push_back(converted.attr("magnitude").cast<double>());
    }
    return values;
}

double length_to_meters(const py::handle& length) {
    if (is_plain_number(length)) {
        throw py::type_error(
            "length must be a pint.Quantity (numbers without units are not accepted)");
    }
    if (!has_attribute(length, "to")) {
        throw py::type_error("length must be a pint.Quantity (must provide a .to method)");
    }
    // Unlike quantity_to_meters, this resolves "meter" through the quantity's own registry rather
    // than the fetched one.
    py::object converted = length.attr("to")("meter");
    if (!has_attribute(converted, "magnitude")) {
        throw py::type_error(
            "length.to('meter') did not return an object with a magnitude attribute");
    }
    return converted.attr("magnitude").cast<double>();
}

py::object get_registry_from_quantity(const py::handle& quantity) {
    // _REGISTRY is read off the quantity itself; any object lacking it is refused, whatever its
    // type.
    if (!py::hasattr(quantity, "_REGISTRY")) {
        throw py::type_error("length must be a pint.Quantity (missing _REGISTRY)");
    }
    return quantity.attr("_REGISTRY");
}

UnitRegistrySingleton& UnitRegistrySingleton::instance() {
    // Built on the first call, with thread-safe initialisation by the language, and destroyed at
    // static destruction.
    static UnitRegistrySingleton singleton;
    return singleton;
}

// While Python is still initialised, the body does nothing and the py::object member's own
// destructor releases the reference afterwards.
UnitRegistrySingleton::~UnitRegistrySingleton() {
    // Static destruction runs after the interpreter is gone; touching a reference count then
    // would be undefined, so the reference is only dropped while Python is alive.
    if (!Py_IsInitialized()) {
        ureg.release();
    }
}

} // namespace velmora
