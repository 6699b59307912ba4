#pragma once

#include <cstdint>
#include <random>

namespace velmora {

// The one generator of the package: the standard MT19937-64 with its standard seeding.
using RandomEngine = std::mt19937_64;

// The unsigned 64-bit value rounded to the nearest double, ties to even, as a conversion of the
// whole value would give, without that conversion's branch on the top bit: both halves are
// exact doubles, and so is hi * 2^32, so the one addition rounds once.
inline double nearest_double(std::uint64_t value) {
    const double hi = static_cast<double>(static_cast<std::uint32_t>(value >> 32));
    const double lo = static_cast<double>(static_cast<std::uint32_t>(value));
    return hi * 0x1p32 + lo;
}

// Uniform double in [0, 1) from exactly one 64-bit output: the output rounded to the nearest
// double, times 2^-64; an output that rounds up to 2^64 gives the largest double below 1.
template <typename Engine> double canonical_uniform(Engine& engine) {
    const double u = nearest_double(engine()) * 0x1p-64;
    return u >= 1.0 ? 0x1.fffffffffffffp-1 : u;
}

} // namespace velmora
