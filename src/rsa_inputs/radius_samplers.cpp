/*
 * Implements the two built-in radius samplers. The constant sampler takes one uniform draw per
 * radius and ignores it. The discrete sampler validates its radii and keeps (radius, bin) pairs
 * sorted for exact class lookup. It normalises the fractions and builds a cumulative table that
 * sample_radius searches with upper_bound.
 */
#include "rsa_inputs/radius_samplers.hpp"

#include "rsa/finite_value.hpp"
#include "rsa/number_fractions.hpp"

#include <algorithm>
#include <stdexcept>

namespace velmora {

ConstantRadiusSampler::ConstantRadiusSampler(double radius) : RadiusSampler(1), radius_(radius) {
    if (!(is_finite_value(radius) && radius > 0.0)) {
        throw std::invalid_argument("radius must be strictly positive and finite.");
    }
}

double ConstantRadiusSampler::sample_radius(RandomEngine& random_engine) {
    // The draw is discarded; it keeps this sampler advancing the generator once per radius, like
    // the discrete one.
    canonical_uniform(random_engine);
    return radius_;
}

double ConstantRadiusSampler::max_radius_hint(double) const {
    return radius_;
}

std::int32_t ConstantRadiusSampler::class_index_for_radius(double) const {
    return 0;
}

DiscreteRadiusSampler::DiscreteRadiusSampler(std::vector<double> radii,
                                             std::vector<double> number_fractions)
    : RadiusSampler(radii.size()), radii_(std::move(radii)),
      number_fractions_(std::move(number_fractions)) {
    // Checked after the members are moved in, so the size is read from radii before the move.
    if (radii_.empty()) {
        throw std::invalid_argument("radii must not be empty.");
    }
    for (std::size_t i = 0; i < radii_.size(); ++i) {
        if (!(is_finite_value(radii_[i]) && radii_[i] > 0.0)) {
            throw std::invalid_argument("radii must be strictly positive and finite.");
        }
        // Each radius is paired with its original index, which becomes its class.
        bins_by_radius_.emplace_back(radii_[i], static_cast<std::int32_t>(i));
    }
    // Sorting by radius brings equal radii next to each other, so one adjacent pass finds
    // duplicates.
    std::sort(bins_by_radius_.begin(), bins_by_radius_.end());
    const auto same_radius = [](const auto& a, const auto& b) { return a.first == b.first; };
    if (std::adjacent_find(bins_by_radius_.begin(), bins_by_radius_.end(), same_radius) !=
        bins_by_radius_.end()) {
        throw std::invalid_argument("radii must be distinct.");
    }
    // The same checks and normalisation as the fractions of a polydisperse domain.
    validate_and_normalize_number_fractions(number_fractions_, radii_.size());

    // A bin of fraction 0 has the running sum of the bin before it, and the search below takes
    // the first entry above the draw, so such a bin is never chosen; the sums reach exactly 1.0
    // at the last bin that can be drawn, whatever the rounding.
    std::size_t last_drawable = 0;
    // Example: fractions {0.5, 0, 0.5} give sums {0.5, 0.5, 1.0}; a draw of 0.5 lands on index 2,
    // so the empty bin 1 is skipped.
    double running_sum = 0.0;
    for (std::size_t i = 0; i < radii_.size(); ++i) {
        running_sum += number_fractions_[i];
        cumulative_fractions_.push_back(running_sum);
        if (number_fractions_[i] > 0.0) {
            last_drawable = i;
            largest_drawable_radius_ = std::max(largest_drawable_radius_, radii_[i]);
        }
    }
    // Draws are in [0, 1), so with the table ending in 1.0, upper_bound always finds an entry and
    // never returns end.
    std::fill(cumulative_fractions_.begin() + static_cast<std::ptrdiff_t>(last_drawable),
              cumulative_fractions_.end(), 1.0);
}

double DiscreteRadiusSampler::sample_radius(RandomEngine& random_engine) {
    const double draw = canonical_uniform(random_engine);
    const auto bin =
        std::upper_bound(cumulative_fractions_.begin(), cumulative_fractions_.end(), draw);
    // The iterator offset is the bin index in the original order, so radii_ is indexed in input
    // order, not sorted order.
    return radii_[static_cast<std::size_t>(bin - cumulative_fractions_.begin())];
}

double DiscreteRadiusSampler::max_radius_hint(double) const {
    // The argument is ignored: bins of fraction 0 were left out, so their radii never enlarge the
    // hint.
    return largest_drawable_radius_;
}

std::int32_t DiscreteRadiusSampler::class_index_for_radius(double radius) const {
    // The search needs exact equality: a radius differing in the last bit from a bin's radius is
    // refused.
    const auto bin = std::lower_bound(bins_by_radius_.begin(), bins_by_radius_.end(), radius,
                                      [](const auto& entry, double r) { return entry.first < r; });
    if (bin == bins_by_radius_.end() || bin->first != radius) {
        throw std::invalid_argument("radius must be one of the radii of the sampler.");
    }
    return bin->second;
}

} // namespace velmora
