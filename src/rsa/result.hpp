#pragma once

#include "rsa/interruption.hpp"
#include "rsa/mc_domain.hpp"
#include "rsa/radial_grid.hpp"
#include "rsa/random.hpp"
#include "rsa/sphere_configuration.hpp"
#include "rsa/statistics.hpp"
#include "rsa/vector3d.hpp"

#include <cstdint>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace velmora {

// Values indexed [class i][class j][bin k].
template <typename T> using ClassPairBins = std::vector<std::vector<std::vector<T>>>;

using PairDistances =
    std::tuple<std::vector<double>, std::vector<std::int32_t>, std::vector<std::int32_t>>;

// A finished packing: box, spheres (shared with the simulator, not copied), class count, a copy
// of the run's statistics and the volume of each class; computes pair distances and g_ij(r).
struct Result {
    std::shared_ptr<MCDomain> domain;
    std::shared_ptr<SphereConfiguration> sphere_configuration;
    std::uint64_t number_of_classes = 0;
    Statistics statistics;
    std::vector<double> partial_volume_fractions;
    std::vector<double> partial_volumes;

    std::vector<std::uint64_t> count_particles_per_class() const;
    void compute_partial_sphere_volumes();

    // `copy_bytes_per_pair`: what the caller's copies of the list take per pair; they exist
    // beside the list, so the memory check before any work counts them too. The pair loops of
    // these two ask `interruption_check` after every block of rows that holds about 2^20 pairs;
    // what it throws passes out, and the Result is unchanged as always.
    PairDistances
    compute_partial_pair_distances(std::uint64_t maximum_pairs,
                                   std::uint64_t copy_bytes_per_pair = 0,
                                   const InterruptionCheck& interruption_check = {}) const;
    std::pair<std::vector<double>, ClassPairBins<double>> compute_partial_pair_correlation_function(
        std::uint64_t number_of_distance_bins, std::uint64_t maximum_pairs,
        const InterruptionCheck& interruption_check = {}) const;
    void validate_partial_pair_inputs(std::uint64_t number_of_distance_bins) const;
    RadialGrid get_radial_grid(std::uint64_t number_of_distance_bins) const;
    ClassPairBins<std::uint64_t>
    build_partial_histogram_ordered(std::uint64_t n_bins, double r_max, double dr,
                                    std::uint64_t maximum_pairs, std::uint64_t& examined,
                                    const InterruptionCheck& interruption_check = {}) const;
    std::pair<std::vector<double>, ClassPairBins<double>>
    get_uncorrelated_Cij(std::uint64_t n_bins) const;
    double compute_pair_sampling_scale(std::uint64_t n, std::uint64_t sampled) const;
    ClassPairBins<double>
    compute_g_from_histogram_and_expected(const ClassPairBins<std::uint64_t>& histogram,
                                          const ClassPairBins<double>& expected,
                                          double scale) const;
    ClassPairBins<double> make_zero_matrix_double(std::uint64_t a, std::uint64_t b) const;
    ClassPairBins<double> make_zero_matrix_expected(std::uint64_t a, std::uint64_t b) const;
    Vector3d apply_minimum_image(const Vector3d& displacement) const;
    double sample_distance(std::uint64_t n, const PositionSequence& positions,
                           RandomEngine& random_engine) const;
};

} // namespace velmora
