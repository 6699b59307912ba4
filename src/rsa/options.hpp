#pragma once

#include <cstdint>

namespace velmora {

// The simulator's settings, read at each use; 0 switches a stop rule off.
struct Options {
    std::uint64_t random_seed = 0;
    std::uint64_t maximum_attempts = 2000000;
    std::uint64_t maximum_spheres = 0;
    std::uint64_t maximum_consecutive_rejections = 200000;
    double target_packing_fraction = 0.0;
    double minimum_center_separation_addition = 0.0;
    double containment_padding = 0.0;
    double spatial_grid_cell_size = 0.0;
    bool enforce_radii_distribution = true;
};

} // namespace velmora
