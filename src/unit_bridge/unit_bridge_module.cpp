// The pint unit registry of the interpreter lives in one place: the attribute `_ureg` of this
// module. Nothing native keeps it, so every module that needs units asks `get_ureg()` again.
#include "binding/module.hpp"
#include "binding/py.hpp"

#include <stdexcept>

VELMORA_MODULE(unit_bridge, m) {
    // Each function captures the module object by value: the module stays alive as long as its
    // functions do, also after it has been removed from sys.modules.
    m.def(
        "set_ureg",
        [m](py::object ureg_object) {
            py::gil_scoped_acquire gil;
            if (ureg_object.is_none()) {
                throw std::runtime_error("set_ureg: ureg is None.");
            }
            m.attr("_ureg") = ureg_object;
        },
        py::arg("ureg_object"));
    m.def("get_ureg", [m]() {
        py::gil_scoped_acquire gil;
        if (!py::hasattr(m, "_ureg")) {
            throw std::runtime_error("get_ureg: ureg not initialized. Call set_ureg first.");
        }
        py::object ureg = m.attr("_ureg");
        if (ureg.is_none()) {
            throw std::runtime_error(
                "get_ureg: ureg is None. Call set_ureg with a valid registry.");
        }
        return ureg;
    });
}
