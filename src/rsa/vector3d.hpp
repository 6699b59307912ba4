#pragma once

namespace velmora {

// A sphere centre or a displacement, metres.
struct Vector3d {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

} // namespace velmora
