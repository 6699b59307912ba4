/*
 * Defines the rsa_engine module, registering the configuration, options and simulator classes in
 * that order.
 */
#include "binding/module.hpp"
#include "rsa/bindings/register.hpp"

VELMORA_MODULE(rsa_engine, m) {
    m.doc() = "Random sequential addition of non overlapping spheres in a 3D box";
    velmora::register_sphere_configuration(m);
    velmora::register_options(m);
    velmora::register_simulator(m);
}
