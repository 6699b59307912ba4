// The check of per-bin number fractions shared by the polydisperse domain and the discrete radius
// sampler; header-only, so that neither core links the other for it.
#pragma once

#include "rsa/finite_value.hpp"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace velmora {

// Checks the fractions against the number of bins and divides them in place by their sum; fails
// with std::invalid_argument unless they are as many as the bins, finite, non-negative and of
// positive, finite sum.
inline void validate_and_normalize_number_fractions(std::vector<double>& number_fractions,
                                                    std::uint64_t expected_length) {
    if (number_fractions.size() != expected_length) {
        throw std::invalid_argument("number_fractions must have the same length as radii.");
    }
    if (number_fractions.empty()) {
        throw std::invalid_argument("number_fractions must sum to a positive value.");
    }
    double sum = 0.0;
    for (const double fraction : number_fractions) {
        if (!is_finite_value(fraction)) {
            throw std::invalid_argument("number_fractions must be finite.");
        }
        if (fraction < 0.0) {
            throw std::invalid_argument("number_fractions must be non negative.");
        }
        sum += fraction;
    }
    if (!(sum > 0.0)) {
        throw std::invalid_argument("number_fractions must sum to a positive value.");
    }
    // Finite fractions can add up to infinity, and dividing by it would leave every fraction 0.
    if (!is_finite_value(sum)) {
        throw std::invalid_argument("number_fractions must have a finite sum.");
    }
    for (double& fraction : number_fractions) {
        fraction = fraction / sum;
    }
}

} // namespace velmora
