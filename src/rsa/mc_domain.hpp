#pragma once

#include "rsa/random.hpp"
#include "rsa/vector3d.hpp"

namespace velmora {

// The minimum-image rule on one axis of edge `length`: a displacement beyond half the edge is
// shifted once by the edge, towards zero; exactly half the edge is left alone.
inline double minimum_image_component(double displacement, double length) {
    if (displacement > 0.5 * length) {
        return displacement - length;
    }
    if (displacement < -(0.5 * length)) {
        return displacement + length;
    }
    return displacement;
}

// The box [0, length_x) x [0, length_y) x [0, length_z), periodic or walled. Whoever fills the
// record sets `volume` to the product of the edges.
struct MCDomain {
    double length_x = 0.0;
    double length_y = 0.0;
    double length_z = 0.0;
    double volume = 0.0;
    bool periodic = false;

    Vector3d wrap_position_if_periodic(const Vector3d& position) const;
    double minimum_image_displacement(double displacement, double length) const {
        return periodic ? minimum_image_component(displacement, length) : displacement;
    }
    Vector3d sample_uniform_position(RandomEngine& random_engine, double margin) const;
};

} // namespace velmora
