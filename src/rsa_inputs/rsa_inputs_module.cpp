/*
 * Builds the rsa_inputs module by registering the box, each radius sampler class and the generator
 * handle.
 */
#include "binding/module.hpp"
#include "rsa_inputs/register.hpp"

VELMORA_MODULE(rsa_inputs, m) {
    m.doc() = "Boxes and radius samplers for the random sequential addition simulator";
    velmora::register_mc_domain(m);
    velmora::register_radius_sampler(m);
    velmora::register_constant_radius_sampler(m);
    velmora::register_discrete_radius_sampler(m);
    velmora::register_generator_handle(m);
}
