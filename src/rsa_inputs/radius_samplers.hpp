// Radius sources for the simulator. Both draw from the simulator's own generator, one canonical
// uniform value per radius, so a one-bin discrete sampler and a constant sampler of the same
// radius give the same packing from the same seed.
#pragma once

#include "rsa/radius_sampler.hpp"

#include <cstdint>
#include <utility>
#include <vector>

namespace velmora {

// Every sphere has the same radius and class 0.
class ConstantRadiusSampler final : public RadiusSampler {
public:
    // Fails with std::invalid_argument unless the radius is positive and finite.
    explicit ConstantRadiusSampler(double radius);

    double radius() const { return radius_; }

    double sample_radius(RandomEngine& random_engine) override;
    double max_radius_hint(double largest_radius_drawn) const override;
    std::int32_t class_index_for_radius(double radius) const override;

private:
    double radius_;
};

// Radius bins with number fractions: bin i is drawn with probability number_fractions[i] and
// its spheres are of class i.
class DiscreteRadiusSampler final : public RadiusSampler {
public:
    // Fails with std::invalid_argument unless the radii are positive, finite and distinct and
    // the fractions, one per radius, are finite, non-negative and of positive, finite sum. The
    // fractions are divided by their sum.
    DiscreteRadiusSampler(std::vector<double> radii, std::vector<double> number_fractions);

    const std::vector<double>& radii() const { return radii_; }
    const std::vector<double>& number_fractions() const { return number_fractions_; }

    double sample_radius(RandomEngine& random_engine) override;
    // The largest radius of a bin that can be drawn: the grid is built once per reset.
    double max_radius_hint(double largest_radius_drawn) const override;
    // The bin of a radius; fails with std::invalid_argument for a radius of no bin.
    std::int32_t class_index_for_radius(double radius) const override;

private:
    std::vector<double> radii_;
    std::vector<double> number_fractions_;
    // Running sums of the fractions; 1.0 from the last bin that can be drawn onwards.
    std::vector<double> cumulative_fractions_;
    // (radius, bin) in ascending radius order, for class lookups.
    std::vector<std::pair<double, std::int32_t>> bins_by_radius_;
    double largest_drawable_radius_ = 0.0;
};

} // namespace velmora
