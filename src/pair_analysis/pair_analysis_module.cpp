/*
 * Defines the pair_analysis extension module, which registers only the Result class.
 */
#include "binding/module.hpp"
#include "pair_analysis/register.hpp"

VELMORA_MODULE(pair_analysis, m) {
    m.doc() = "Result class containing particle configuration and correlation functions";
    velmora::register_result(m);
}
