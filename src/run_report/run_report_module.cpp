/*
 * Builds the run_report module, whose only content is the Statistics binding.
 */
#include "binding/module.hpp"
#include "run_report/register.hpp"

VELMORA_MODULE(run_report, m) {
    velmora::register_statistics(m);
}
