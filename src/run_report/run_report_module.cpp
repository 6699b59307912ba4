#include "binding/module.hpp"
#include "run_report/register_statistics.hpp"

VELMORA_MODULE(run_report, m) {
    velmora::register_statistics(m);
}
