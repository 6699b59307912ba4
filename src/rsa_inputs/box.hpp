#pragma once

#include "rsa/mc_domain.hpp"

namespace velmora {

// A box with the given edges (metres) and its volume, their product. Fails with
// std::invalid_argument unless every edge and the volume are positive and finite.
MCDomain make_box(double length_x, double length_y, double length_z, bool periodic);

} // namespace velmora
