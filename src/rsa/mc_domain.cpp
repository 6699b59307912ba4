/*
 * Maps positions into the box and draws uniform positions in it. In a periodic box every position
 * drawn passes through the same wrapping, and in a walled box the draw keeps a margin from each
 * wall.
 */
#include "rsa/mc_domain.hpp"

#include <cmath>
#include <stdexcept>

namespace velmora {

namespace {

// fmod keeps the sign of the coordinate, so a negative remainder is moved up by one edge: -1.5 on
// an edge of 10 gives 8.5.
double wrap_coordinate(double coordinate, double length) {
    const double wrapped = std::fmod(coordinate, length);
    return wrapped < 0.0 ? wrapped + length : wrapped;
}

} // namespace

Vector3d MCDomain::wrap_position_if_periodic(const Vector3d& position) const {
    if (!periodic) {
        return position;
    }
    return {wrap_coordinate(position.x, length_x), wrap_coordinate(position.y, length_y),
            wrap_coordinate(position.z, length_z)};
}

Vector3d MCDomain::sample_uniform_position(RandomEngine& random_engine, double margin) const {
    const double m = margin > 0.0 ? margin : 0.0;
    // In a periodic box the margin plays no part; in a walled one it is kept from every wall.
    const double lo = periodic ? 0.0 : m;
    const double hi_x = periodic ? length_x : length_x - m;
    const double hi_y = periodic ? length_y : length_y - m;
    const double hi_z = periodic ? length_z : length_z - m;
    // A margin of 1 on an edge of 2 leaves hi = 1 <= m, so there is no room and the call throws.
    if (!periodic && (m >= hi_x || m >= hi_y || m >= hi_z)) {
        throw std::invalid_argument("Margin is too large for the domain size.");
    }
    // Each axis takes exactly one engine output, x then y then z, and that order is part of the
    // run's random stream.
    const double x = canonical_uniform(random_engine) * (hi_x - lo) + lo;
    const double y = canonical_uniform(random_engine) * (hi_y - lo) + lo;
    const double z = canonical_uniform(random_engine) * (hi_z - lo) + lo;
    // A product that rounds up to the full edge wraps back to 0.
    return wrap_position_if_periodic({x, y, z});
}

} // namespace velmora
