#pragma once

#include "rsa/random.hpp"

#include <cstdint>

namespace velmora {

// The radius source of a simulator. Implementations draw from the simulator's own generator, so
// their draws are part of the run's random stream.
class RadiusSampler {
public:
    // Number of classes that class_index_for_radius distinguishes.
    std::uint64_t number_of_classes = 0;

    explicit RadiusSampler(std::uint64_t classes) : number_of_classes(classes) {}
    virtual ~RadiusSampler() = default;

    // Radius of the next trial, metres; finite and greater than 0.
    virtual double sample_radius(RandomEngine& random_engine) = 0;
    // Given the largest radius drawn so far, the radius the neighbour grid shall accommodate.
    virtual double max_radius_hint(double largest_radius_drawn) const = 0;
    // Class of a placed sphere of this radius, in [0, number_of_classes).
    virtual std::int32_t class_index_for_radius(double radius) const = 0;
};

} // namespace velmora
