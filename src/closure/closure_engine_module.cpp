// The closure_engine module: the Percus-Yevick mixture solver for Python.
#include "binding/module.hpp"
#include "closure/register.hpp"

VELMORA_MODULE(closure_engine, m) {
    m.doc() = "Percus-Yevick mixture solver whose numerical core is native code, with pint units "
              "handled in the wrapper.";
    velmora::register_result(m);
    velmora::register_solver(m);
}
