// A cube holding a polydisperse population of spheres, described analytically: radius bins, a
// number fraction per bin and the fraction of the cube's volume that the spheres occupy. Nothing
// is placed; counts, densities and volumes follow from these inputs. Plain doubles in SI units.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

class PYDomain {
public:
    // How expected (non-integer) particle counts become integers. Only `floor` rounds down; any
    // other stored value rounds to nearest with halves away from zero.
    enum class RoundingMode : std::int32_t { floor = 0, round = 1 };

    // Stores the arguments, then validates them and normalises the number fractions to sum 1.
    PYDomain(double size, std::vector<double> radii, double volume_fraction,
             std::vector<double> number_fractions, RoundingMode rounding_mode);

    double get_volume() const;
    std::vector<double> get_particle_volumes() const;
    double get_total_particle_volume() const;
    double get_mean_particle_volume_number_weighted() const;

    // The domain's rounding; a value whose rounding has no signed 64-bit representation is
    // refused as a particle count that is too large.
    std::int64_t apply_rounding_scalar(double x) const;
    // `apply_rounding_scalar` of each value, negative results replaced by 0.
    std::vector<std::int64_t> apply_rounding_vector(const std::vector<double>& values) const;

    std::int64_t get_number_of_particles_total() const;
    // Rounded share of the total per bin, corrected back to the total by largest remainders.
    std::vector<std::int64_t> get_number_of_particles_per_radius() const;
    std::vector<double> get_particle_densities_per_radius() const;
    double get_particle_density_total() const;
    std::vector<double> get_volume_fraction_per_radius() const;

    // Bin radii drawn with the bins' number fractions as probabilities, reproducible from `seed`.
    // `copy_bytes_per_sample`: what the caller's copy of the samples takes per sample; it exists
    // beside them, so the memory check before any work counts it too.
    std::vector<double> sample_radii(std::int64_t number_of_samples, std::uint64_t seed,
                                     std::uint64_t copy_bytes_per_sample = 0) const;

    // One row per bin in SI base units; numbers as printf's "%.*g" with `precision`.
    std::string bins_table(std::int32_t precision) const;
    // Writes `bins_table` to the process's buffered standard output, without flushing it.
    void print_bins(std::int32_t precision) const;

    double size;
    std::vector<double> radii;
    double volume_fraction;
    std::vector<double> number_fractions;
    RoundingMode rounding_mode;
};

} // namespace velmora
