#pragma once

#include "rsa/vector3d.hpp"

#include <cstdint>
#include <vector>

namespace velmora {

// The placed spheres as three parallel sequences; element i of each describes sphere i, in the
// order of placement.
struct SphereConfiguration {
    std::vector<Vector3d> center_positions;
    std::vector<double> radii_values;
    std::vector<std::int32_t> class_index_values;
};

} // namespace velmora
