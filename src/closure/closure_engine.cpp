// The closure_engine module: the Percus-Yevick mixture solver for Python.
#include "binding/module.hpp"
#include "closure/closure_bindings.hpp"

VELMORA_MODULE(closure_engine, m) {
    m.doc() = "Percus-Yevick mixture solver whose numerical core is native code, with pint units "
              "handled in the wrapper.";
    velmora::register_percus_yevick_result(m);
    velmora::register_percus_yevick_solver(m);
}
