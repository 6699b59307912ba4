#pragma once

#include <vector>

namespace velmora {

// Radial bins of a pair correlation: bin k covers [k dr, (k + 1) dr).
struct RadialGrid {
    double r_max = 0.0;
    double dr = 0.0;
    std::vector<double> centers;
    std::vector<double> shell_volumes;
};

} // namespace velmora
