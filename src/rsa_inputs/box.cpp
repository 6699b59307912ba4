/*
 * Builds a box domain from three edge lengths in metres, checking each edge and then their product
 * before constructing the MCDomain.
 */
#include "rsa_inputs/box.hpp"
#include "rsa/finite_value.hpp"

#include <stdexcept>
#include <string>

namespace velmora {

namespace {

void require_edge(double edge, const char* name) {
    // The negated test also refuses NaN, since every comparison with NaN is false.
    if (!(is_finite_value(edge) && edge > 0.0)) {
        throw std::invalid_argument(std::string(name) + " must be strictly positive and finite.");
    }
}

} // namespace

MCDomain make_box(double length_x, double length_y, double length_z, bool periodic) {
    require_edge(length_x, "length_x");
    require_edge(length_y, "length_y");
    require_edge(length_z, "length_z");
    const double volume = (length_x * length_y) * length_z;
    // Edges that pass alone can still overflow or underflow: three edges of 1e200 give an infinite
    // volume, three of 1e-200 give zero.
    if (!(is_finite_value(volume) && volume > 0.0)) {
        throw std::invalid_argument("length_x * length_y * length_z must be positive and finite.");
    }
    return MCDomain{length_x, length_y, length_z, volume, periodic};
}

} // namespace velmora
