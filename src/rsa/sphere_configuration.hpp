#pragma once

#include "rsa/page_allocator.hpp"
#include "rsa/vector3d.hpp"

#include <cstdint>
#include <vector>

namespace velmora {

// The sequences of a configuration keep their large blocks in pages of their own, so that what
// they outgrow goes back to the system.
using PositionSequence = std::vector<Vector3d, PageAllocator<Vector3d>>;
using RadiusSequence = std::vector<double, PageAllocator<double>>;
using ClassIndexSequence = std::vector<std::int32_t, PageAllocator<std::int32_t>>;

// The placed spheres as three parallel sequences; element i of each describes sphere i, in the
// order of placement.
struct SphereConfiguration {
    PositionSequence center_positions;
    RadiusSequence radii_values;
    ClassIndexSequence class_index_values;
};

} // namespace velmora
