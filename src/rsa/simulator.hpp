#pragma once

#include "rsa/mc_domain.hpp"
#include "rsa/options.hpp"
#include "rsa/radius_sampler.hpp"
#include "rsa/random.hpp"
#include "rsa/result.hpp"
#include "rsa/spatial_grid_index.hpp"
#include "rsa/sphere_configuration.hpp"
#include "rsa/statistics.hpp"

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

    Simulator(std::shared_ptr<MCDomain> domain, std::shared_ptr<RadiusSampler> radius_sampler,
              std::shared_ptr<Options> options);

    void reset();
    bool attempt_single_insertion();
    bool attempt_single_insertion_with_radius(double radius);
    Result run();

    void rebuild_grid_if_needed(double radius_hint);
    bool overlaps_any_existing_sphere(const Vector3d& position, double radius) const;
    bool sphere_fits_inside_domain_if_walls(const Vector3d& position, double radius) const;
    double periodic_center_distance_squared(const Vector3d& a, const Vector3d& b) const;
    double nonperiodic_center_distance_squared(const Vector3d& a, const Vector3d& b) const;
};

} // namespace velmora
