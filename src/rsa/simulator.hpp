#pragma once

#include "rsa/interruption.hpp"
#include "rsa/mc_domain.hpp"
#include "rsa/options.hpp"
#include "rsa/radius_sampler.hpp"
#include "rsa/random.hpp"
#include "rsa/result.hpp"
#include "rsa/spatial_grid_index.hpp"
#include "rsa/sphere_configuration.hpp"
#include "rsa/statistics.hpp"

#include <cstddef>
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
    std::unique_ptr<SpatialGridIndex> spatial_grid;
    // Trials guess the centres of the next two trials and prefetch their cells once the grid's
    // dense table and records take more than this many bytes. Native code only: tests set 0 so
    // that they look ahead at any size, or the largest value so that they never do; no result
    // depends on it.
    std::size_t look_ahead_above_bytes = SpatialGridIndex::cached_bytes;

    Simulator(std::shared_ptr<MCDomain> domain, std::shared_ptr<RadiusSampler> radius_sampler,
              std::shared_ptr<Options> options);

    void reset();
    bool attempt_single_insertion();
    bool attempt_single_insertion_with_radius(double radius);
    // Asks `interruption_check` after every 2^16 trials; when it throws, the run ends there with
    // its statistics completed as at the end of a run, and the exception passes out.
    Result run(const InterruptionCheck& interruption_check = {});
    // Appends a sphere without testing it, as an accepted trial does before its statistics: to
    // the configuration, to the grid (which must be built) and to the placed volume and radius.
    // All or nothing: a failure in any step leaves everything as it was, and passes out.
    void place_sphere(const Vector3d& centre, double radius);

    double largest_radius_drawn() const { return largest_radius_drawn_; }
    bool grid_built() const { return spatial_grid != nullptr; }
    // Whether trials now look ahead; the grid must be built.
    bool looks_ahead() const {
        return spatial_grid->table_and_record_bytes() > look_ahead_above_bytes;
    }
    double placed_volume_sum() const { return placed_volume_sum_; }
    double largest_radius_placed() const { return largest_radius_placed_; }

    void rebuild_grid_if_needed(double radius_hint);
    bool overlaps_any_existing_sphere(const Vector3d& position, double radius) const;
    bool sphere_fits_inside_domain_if_walls(const Vector3d& position, double radius) const;
    // Defined here so that the overlap test's loop inlines them.
    double periodic_center_distance_squared(const Vector3d& a, const Vector3d& b) const {
        return minimum_image_length_squared({a.x - b.x, a.y - b.y, a.z - b.z});
    }
    // The squared length of a displacement, taken to its minimum image in a periodic box.
    double minimum_image_length_squared(const Vector3d& displacement) const {
        const double dx = domain->minimum_image_displacement(displacement.x, domain->length_x);
        const double dy = domain->minimum_image_displacement(displacement.y, domain->length_y);
        const double dz = domain->minimum_image_displacement(displacement.z, domain->length_z);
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
    // Derived from the draws and placements since the last reset; only the simulator's own steps
    // set them, so they stay in step with the configuration and the grid.
    double largest_radius_drawn_ = 0.0;
    // Sum of the volumes of the placed spheres, added in index order at each placement: the
    // same additions in the same order as a resummation from zero, so the same double.
    double placed_volume_sum_ = 0.0;
    // Largest radius placed since the last reset; bounds the contact distance of a candidate.
    double largest_radius_placed_ = 0.0;

    // Steps of a trial after the attempt was counted: draws a candidate centre for the radius,
    // tests it, then places the sphere or rejects it.
    bool insert_or_reject(double radius, const char* invalid_radius_message,
                          std::uint64_t first_output_of_trial);
    // Guesses the centres of the next two trials from the coming outputs of the generator and
    // asks the grid to bring in their memory; see the definition.
    void prefetch_coming_candidates(std::uint64_t outputs_per_trial) const;
    // Refuses a radius that is not finite and positive with `invalid_radius_message`, and sizes
    // the grid for the largest radius drawn.
    void take_drawn_radius(double radius, const char* invalid_radius_message);
    Vector3d draw_candidate_centre(double radius);
    bool candidate_fits(const Vector3d& candidate, double radius) const;
    void record_rejection();
    void record_placement(double radius);
    // Retries one radius drawn from the sampler until it is placed; false when the run must end.
    bool place_drawn_radius(InterruptionCountdown& interruption);
    // Counts a finished trial of a run toward the interruption check; see the definition.
    void pass_trial_boundary(InterruptionCountdown& interruption);
    bool stop_rule_holds() const;
    void complete_radius_statistics();
    // The end of a run's statistics: the radius statistics when spheres are placed, the clock.
    void finish_run_statistics();
};

} // namespace velmora
