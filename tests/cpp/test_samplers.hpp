#pragma once

// Radius samplers for driving the simulator in tests and benchmarks: they draw nothing from the
// generator, so every random draw of a run is the simulator's own.

#include "rsa/radius_sampler.hpp"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace velmora::test_support {

// Always the same radius, one class; hints the largest radius drawn.
class FixedRadiusSampler : public RadiusSampler {
public:
    explicit FixedRadiusSampler(double radius) : RadiusSampler(1), radius_(radius) {}

    double sample_radius(RandomEngine&) override { return radius_; }
    double max_radius_hint(double largest_radius_drawn) const override {
        return largest_radius_drawn;
    }
    std::int32_t class_index_for_radius(double) const override { return 0; }

private:
    double radius_;
};

// The radii of a list in turn, starting again after the last. The classes are the distinct
// radii in the order of their first appearance; hints the largest radius drawn.
class ListRadiusSampler : public RadiusSampler {
public:
    explicit ListRadiusSampler(std::vector<double> radii)
        : RadiusSampler(0), radii_(std::move(radii)) {
        for (const double radius : radii_) {
            if (class_of(radius) < 0) {
                class_radii_.push_back(radius);
            }
        }
        number_of_classes = class_radii_.size();
    }

    double sample_radius(RandomEngine&) override {
        const double radius = radii_[next_];
        next_ = (next_ + 1) % radii_.size();
        return radius;
    }
    double max_radius_hint(double largest_radius_drawn) const override {
        return largest_radius_drawn;
    }
    std::int32_t class_index_for_radius(double radius) const override { return class_of(radius); }

private:
    std::int32_t class_of(double radius) const {
        for (std::size_t k = 0; k < class_radii_.size(); ++k) {
            if (class_radii_[k] == radius) {
                return static_cast<std::int32_t>(k);
            }
        }
        return -1;
    }

    std::vector<double> radii_;
    std::vector<double> class_radii_;
    std::size_t next_ = 0;
};

} // namespace velmora::test_support
