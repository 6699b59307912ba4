#pragma once

#include <random>

namespace velmora {

// The one generator of the package: the standard MT19937-64 with its standard seeding.
using RandomEngine = std::mt19937_64;

// Uniform double in [0, 1) from exactly one 64-bit output: the output rounded to the nearest
// double, times 2^-64; an output that rounds up to 2^64 gives the largest double below 1.
template <typename Engine> double canonical_uniform(Engine& engine) {
    const double u = static_cast<double>(engine()) * 0x1p-64;
    return u >= 1.0 ? 0x1.fffffffffffffp-1 : u;
}

} // namespace velmora
