#pragma once

namespace velmora {

// 4 pi / 3 as a double.
inline constexpr double four_thirds_pi = 4.1887902047863905;

// Every sphere volume of the package is formed in this one order, so that packing fractions,
// partial volumes and particle volumes agree to the last bit.
inline double sphere_volume(double radius) {
    return ((four_thirds_pi * radius) * radius) * radius;
}

} // namespace velmora
