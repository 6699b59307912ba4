#pragma once

#include "rsa/mc_domain.hpp"
#include "rsa/options.hpp"
#include "rsa/radius_sampler.hpp"
#include "rsa/random.hpp"
#include "rsa/result.hpp"
#include "rsa/spatial_grid_index.hpp"
#include "rsa/sphere_configuration.hpp"
#include "rsa/statistics.hpp"

#include <cstdint>
#include <memory>

namespace velmora {

// Random sequential addition of non-overlapping spheres into the box of a domain.
class Simulator {
public:
    std::shared_ptr<MCDomain> domain;
    std::shared_ptr<SphereConfiguration> sphere_configuration;
    Statistics statistics;
    std::shared_ptr<RadiusSampler> radius_sampler;
    std::shared_ptr<Options> options;
    RandomEngine random_engine;
    double largest_radius_drawn = 0.0;
    bool grid_built = false;
    std::unique_ptr<SpatialGridIndex> spatial_grid;
    // Sum of the volumes of the placed spheres, added in index order at each placement: the
    // same additions in the same order as a resummation from zero, so the same double.
    double placed_volume_sum = 0.0;
    // Largest radius placed since the last reset; bounds the contact distance of a candidate.
    double largest_radius_placed = 0.0;

    Simulator(std::shared_ptr<MCDomain> domain, std::shared_ptr<RadiusSampler> radius_sampler,
              std::shared_ptr<Options> options);

    void reset();
    bool attempt_single_insertion();
    bool attempt_single_insertion_with_radius(double radius);
    Result run();

    void rebuild_grid_if_needed(double radius_hint);
    bool overlaps_any_existing_sphere(const Vector3d& position, double radius) const;
    bool sphere_fits_inside_domain_if_walls(const Vector3d& position, double radius) const;
    // Defined here so that the overlap test's loop inlines them.
    double periodic_center_distance_squared(const Vector3d& a, const Vector3d& b) const {
        const double dx = domain->minimum_image_displacement(a.x - b.x, domain->length_x);
        const double dy = domain->minimum_image_displacement(a.y - b.y, domain->length_y);
        const double dz = domain->minimum_image_displacement(a.z - b.z, domain->length_z);
        return (dx * dx + dy * dy) + dz * dz;
    }
    double nonperiodic_center_distance_squared(const Vector3d& a, const Vector3d& b) const {
        const double dx = a.x - b.x;
        const double dy = a.y - b.y;
        const double dz = a.z - b.z;
        return (dx * dx + dy * dy) + dz * dz;
    }
    // Cells per axis that the overlap test must search around a candidate of this radius.
    std::int64_t neighbor_reach(double radius, double separation_addition) const;

private:
    // Steps of a trial after the attempt was counted: refuses a radius that is not finite and
    // positive with `invalid_radius_message`, then places the sphere or rejects it.
    bool insert_or_reject(double radius, const char* invalid_radius_message);
    // Appends the sphere to the configuration and the grid, or to neither.
    void place_sphere(const Vector3d& centre, double radius);
    // Retries one radius drawn from the sampler until it is placed; false when the run must end.
    bool place_drawn_radius();
    bool stop_rule_holds() const;
    void complete_radius_statistics();
};

} // namespace velmora
