#include "domain_model/py_domain.hpp"

#include "rsa/finite_value.hpp"
#include "rsa/memory_request.hpp"
#include "rsa/number_fractions.hpp"
#include "rsa/random.hpp"
#include "rsa/sphere_volume.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <utility>

namespace velmora {

namespace {

// `compute` of the domain's counts, or nothing when the counts cannot be made: such a domain
// fails with the counts' own message when they are asked for.
template <typename Compute>
auto unless_counts_fail(Compute compute) -> std::optional<decltype(compute())> {
    try {
        return compute();
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

// The volume of a valid domain, and the densities and per-bin volume fractions that divide its
// counts by that volume, must be doubles.
void refuse_unrepresentable_results(const PYDomain& domain) {
    // A cube of 1e-110 m or 1e103 m has no volume in the double range: counts, densities and
    // fractions would all be NaN.
    const double volume = domain.get_volume();
    if (!(is_finite_value(volume) && volume > 0.0)) {
        throw std::invalid_argument("size * size * size must be positive and finite.");
    }
    // A cube of 1e-107 m holds 61 particles of 1e-108 m at a volume fraction of 0.3, and one
    // particle in it is already a density beyond the double range. No bin holds more than the
    // total, so no other density overflows.
    const std::optional<double> density =
        unless_counts_fail([&domain] { return domain.get_particle_density_total(); });
    if (density && !is_finite_value(*density)) {
        throw std::invalid_argument("number_of_particles_total / volume must be finite.");
    }
    // The correction of the counts can hand particles to a bin of zero fraction whose particles
    // are far larger than the cube. A NaN is left as it is: it is the 0 particles of a bin whose
    // particle volume is infinite.
    const std::optional<std::vector<double>> fractions =
        unless_counts_fail([&domain] { return domain.get_volume_fraction_per_radius(); });
    if (fractions && std::any_of(fractions->begin(), fractions->end(),
                                 [](double fraction) { return std::isinf(fraction); })) {
        throw std::invalid_argument(
            "number_of_particles_per_radius * particle_volumes / volume must be finite.");
    }
}

} // namespace

PYDomain::PYDomain(double cube_size, std::vector<double> bin_radii, double occupied_fraction,
                   std::vector<double> bin_fractions, RoundingMode mode)
    : size(cube_size), radii(std::move(bin_radii)), volume_fraction(occupied_fraction),
      number_fractions(std::move(bin_fractions)), rounding_mode(mode) {
    if (!(is_finite_value(size) && size > 0.0)) {
        throw std::invalid_argument("size must be positive.");
    }
    if (!(is_finite_value(volume_fraction) && volume_fraction > 0.0 && volume_fraction <= 1.0)) {
        throw std::invalid_argument("volume_fraction must be in (0, 1].");
    }
    if (radii.empty()) {
        throw std::invalid_argument("radii must not be empty.");
    }
    for (const double radius : radii) {
        if (!(is_finite_value(radius) && radius > 0.0)) {
            throw std::invalid_argument("radii must be strictly positive and finite.");
        }
    }
    validate_and_normalize_number_fractions(number_fractions, radii.size());
    // Valid inputs can still make values that have no double; these are refused only after
    // every input has passed its own test, so that a bad input is always reported as such.
    refuse_unrepresentable_results(*this);
}

double PYDomain::get_volume() const {
    return (size * size) * size;
}

std::vector<double> PYDomain::get_particle_volumes() const {
    std::vector<double> volumes(radii.size());
    std::transform(radii.begin(), radii.end(), volumes.begin(), sphere_volume);
    return volumes;
}

double PYDomain::get_total_particle_volume() const {
    return get_volume() * volume_fraction;
}

double PYDomain::get_mean_particle_volume_number_weighted() const {
    const std::vector<double> volumes = get_particle_volumes();
    double mean = 0.0;
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        mean += number_fractions[i] * volumes[i];
    }
    return mean;
}

std::vector<double> PYDomain::sample_radii(std::int64_t number_of_samples, std::uint64_t seed,
                                           std::uint64_t copy_bytes_per_sample) const {
    if (number_of_samples <= 0) {
        throw std::invalid_argument("number_of_samples must be > 0.");
    }
    require_physical_memory(
        ByteCount{}.add(number_of_samples, sizeof(double) + copy_bytes_per_sample));
    std::vector<double> samples(static_cast<std::size_t>(number_of_samples));
    if (radii.size() == 1) {
        std::fill(samples.begin(), samples.end(), radii.front());
        return samples;
    }

    // The stored fractions add up to 1 only within rounding: normalise again, and make the last
    // cumulative entry exactly 1 so that every draw below 1 finds a bin.
    std::vector<double> cumulative(number_fractions);
    double sum = 0.0;
    for (const double fraction : cumulative) {
        sum += fraction;
    }
    double running = 0.0;
    for (double& entry : cumulative) {
        running += entry / sum;
        entry = running;
    }
    cumulative.back() = 1.0;

    RandomEngine engine(seed);
    for (double& sample : samples) {
        const double x = canonical_uniform(engine);
        // The first bin whose cumulative entry is not below x; a bin of zero fraction shares its
        // entry with the bin before it and is never found.
        const auto bin = std::lower_bound(cumulative.begin(), cumulative.end(), x);
        sample = radii[static_cast<std::size_t>(bin - cumulative.begin())];
    }
    return samples;
}

} // namespace velmora
