#include "run_report/register_statistics.hpp"

PYBIND11_MODULE(run_report, m) {
    velmora::register_statistics(m);
}
