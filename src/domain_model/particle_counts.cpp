// Particle counts, in total and per bin, and the densities and volume fractions made from them.
#include "domain_model/largest_remainder.hpp"
#include "domain_model/py_domain.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <stdexcept>

namespace velmora {

namespace {

// The bins in the order of their remainders under `before`; the standard library's introsort
// decides the order among equal remainders.
template <typename Compare>
std::vector<std::size_t> bins_by_remainder(const std::vector<double>& remainder, Compare before) {
    std::vector<std::size_t> order(remainder.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&remainder, &before](std::size_t x, std::size_t y) {
        return before(remainder[x], remainder[y]);
    });
    return order;
}

} // namespace

std::int64_t PYDomain::apply_rounding_scalar(double x) const {
    // Both roundings of a double in [-2^63, 2^63) fit a signed 64-bit integer; NaN, the
    // infinities and everything beyond have no count to give.
    if (!(x >= -0x1p63 && x < 0x1p63)) {
        throw std::invalid_argument("number of particles is too large.");
    }
    if (rounding_mode == RoundingMode::floor) {
        return static_cast<std::int64_t>(std::floor(x));
    }
    return std::llround(x);
}

std::vector<std::int64_t> PYDomain::apply_rounding_vector(const std::vector<double>& values) const {
    std::vector<std::int64_t> rounded(values.size());
    std::transform(values.begin(), values.end(), rounded.begin(), [this](double value) {
        return std::max<std::int64_t>(apply_rounding_scalar(value), 0);
    });
    return rounded;
}

std::int64_t PYDomain::get_number_of_particles_total() const {
    const double total_volume = get_total_particle_volume();
    const double mean_volume = get_mean_particle_volume_number_weighted();
    if (!(mean_volume > 0.0)) {
        throw std::invalid_argument("mean particle volume must be positive.");
    }
    return std::max<std::int64_t>(apply_rounding_scalar(total_volume / mean_volume), 0);
}

std::vector<std::int64_t> PYDomain::get_number_of_particles_per_radius() const {
    const std::int64_t total = get_number_of_particles_total();
    const std::size_t n = number_fractions.size();
    std::vector<double> expected(n);
    for (std::size_t i = 0; i < n; ++i) {
        expected[i] = number_fractions[i] * static_cast<double>(total);
    }
    std::vector<std::int64_t> counts = apply_rounding_vector(expected);

    // Every partial sum of the counts lies between 0 and their whole sum, so the running
    // difference stays between the final one (a few particles per bin) and the total.
    std::int64_t deficit = total;
    for (const std::int64_t count : counts) {
        deficit -= count;
    }
    if (deficit == 0) {
        return counts;
    }

    std::vector<double> remainder(n);
    for (std::size_t i = 0; i < n; ++i) {
        remainder[i] = expected[i] - static_cast<double>(counts[i]);
    }
    if (deficit > 0) {
        add_deficit_in_order(counts, bins_by_remainder(remainder, std::greater<double>()), deficit);
    } else {
        // The counts add up to more than the total, so every pass finds a bin to take from.
        take_excess_in_order(counts, bins_by_remainder(remainder, std::less<double>()), -deficit);
    }
    return counts;
}

void add_deficit_in_order(std::vector<std::int64_t>& counts, const std::vector<std::size_t>& order,
                          std::int64_t deficit) {
    const auto bins = static_cast<std::int64_t>(order.size());
    const std::int64_t rounds = deficit / bins;
    const std::int64_t last_round = deficit % bins;
    for (std::int64_t k = 0; k < bins; ++k) {
        counts[order[static_cast<std::size_t>(k)]] += rounds + (k < last_round ? 1 : 0);
    }
}

void take_excess_in_order(std::vector<std::int64_t>& counts, const std::vector<std::size_t>& order,
                          std::int64_t excess) {
    // The bins that still give, in the order of the walk.
    std::vector<std::size_t> givers;
    for (const std::size_t bin : order) {
        if (counts[bin] > 0) {
            givers.push_back(bin);
        }
    }
    while (excess > 0 && !givers.empty()) {
        const auto giving = static_cast<std::int64_t>(givers.size());
        std::int64_t smallest = counts[givers.front()];
        for (const std::size_t bin : givers) {
            smallest = std::min(smallest, counts[bin]);
        }
        // Whole passes take one particle from every giver each; as many are taken at once as
        // the excess allows and no giver runs empty before the last of them.
        const std::int64_t passes = std::min(smallest, excess / giving);
        if (passes == 0) {
            // The last pass ends after the first `excess` givers.
            for (std::int64_t k = 0; k < excess; ++k) {
                --counts[givers[static_cast<std::size_t>(k)]];
            }
            return;
        }
        for (const std::size_t bin : givers) {
            counts[bin] -= passes;
        }
        excess -= passes * giving;
        givers.erase(std::remove_if(givers.begin(), givers.end(),
                                    [&counts](std::size_t bin) { return counts[bin] == 0; }),
                     givers.end());
    }
}

std::vector<double> PYDomain::get_particle_densities_per_radius() const {
    const std::vector<std::int64_t> counts = get_number_of_particles_per_radius();
    const double volume = get_volume();
    std::vector<double> densities(counts.size());
    for (std::size_t i = 0; i < counts.size(); ++i) {
        densities[i] = static_cast<double>(counts[i]) / volume;
    }
    return densities;
}

double PYDomain::get_particle_density_total() const {
    return static_cast<double>(get_number_of_particles_total()) / get_volume();
}

std::vector<double> PYDomain::get_volume_fraction_per_radius() const {
    const std::vector<std::int64_t> counts = get_number_of_particles_per_radius();
    const std::vector<double> volumes = get_particle_volumes();
    const double volume = get_volume();
    std::vector<double> fractions(counts.size());
    for (std::size_t i = 0; i < counts.size(); ++i) {
        fractions[i] = (static_cast<double>(counts[i]) * volumes[i]) / volume;
    }
    return fractions;
}

} // namespace velmora
