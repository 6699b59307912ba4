#include "rsa/simulator.hpp"

#include "rsa/median.hpp"
#include "rsa/sphere_volume.hpp"

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <utility>

namespace velmora {

namespace {

constexpr const char* invalid_sampled_radius = "radius_sampler returned an invalid radius.";
constexpr const char* invalid_given_radius = "radius must be finite and greater than 0.";
// Trials of a run between two questions to the interruption check: a few milliseconds of trials
// at the least, so that the question costs nothing measurable and a stop comes well within a
// second.
constexpr std::uint64_t trials_per_interruption_check = std::uint64_t{1} << 16;

// An option that must not be negative: a negative value or NaN counts as 0.
double non_negative(double value) {
    return value > 0.0 ? value : 0.0;
}

bool is_valid_radius(double radius) {
    return radius > 0.0 && radius <= std::numeric_limits<double>::max();
}

std::uint64_t initial_seed(const Options& options) {
    if (options.random_seed != 0) {
        return options.random_seed;
    }
    return static_cast<std::uint64_t>(std::random_device{}());
}

// Volume of the given spheres, summed from zero in index order.
double total_sphere_volume(const RadiusSequence& radii) {
    double volume = 0.0;
    for (const double radius : radii) {
        volume += sphere_volume(radius);
    }
    return volume;
}

} // namespace

Simulator::Simulator(std::shared_ptr<MCDomain> domain,
                     std::shared_ptr<RadiusSampler> radius_sampler,
                     std::shared_ptr<Options> options)
    : domain(std::move(domain)), radius_sampler(std::move(radius_sampler)),
      options(std::move(options)) {
    if (!this->domain) {
        throw std::invalid_argument("domain must be valid.");
    }
    if (!this->radius_sampler) {
        throw std::invalid_argument("radius_sampler must be valid.");
    }
    if (!this->options) {
        throw std::invalid_argument("options must be valid.");
    }
    random_engine.seed(initial_seed(*this->options));
    reset();
}

void Simulator::reset() {
    sphere_configuration = std::make_shared<SphereConfiguration>();
    statistics = Statistics{};
    largest_radius_drawn_ = 0.0;
    spatial_grid.reset();
    placed_volume_sum_ = 0.0;
    largest_radius_placed_ = 0.0;
    statistics.start_benchmark();
}

bool Simulator::attempt_single_insertion() {
    ++statistics.attempted_insertions;
    const std::uint64_t first_output = random_engine.outputs_drawn();
    const double radius = radius_sampler->sample_radius(random_engine);
    return insert_or_reject(radius, invalid_sampled_radius, first_output);
}

bool Simulator::attempt_single_insertion_with_radius(double radius) {
    ++statistics.attempted_insertions;
    return insert_or_reject(radius, invalid_given_radius, random_engine.outputs_drawn());
}

bool Simulator::insert_or_reject(double radius, const char* invalid_radius_message,
                                 std::uint64_t first_output_of_trial) {
    take_drawn_radius(radius, invalid_radius_message);
    const Vector3d candidate = draw_candidate_centre(radius);
    prefetch_coming_candidates(random_engine.outputs_drawn() - first_output_of_trial);
    if (!candidate_fits(candidate, radius)) {
        record_rejection();
        return false;
    }
    place_sphere(domain->wrap_position_if_periodic(candidate), radius);
    record_placement(radius);
    return true;
}

void Simulator::take_drawn_radius(double radius, const char* invalid_radius_message) {
    if (!is_valid_radius(radius)) {
        throw std::invalid_argument(invalid_radius_message);
    }
    if (radius > largest_radius_drawn_) {
        largest_radius_drawn_ = radius;
    }
    const double hint = radius_sampler->max_radius_hint(largest_radius_drawn_);
    rebuild_grid_if_needed(hint > largest_radius_drawn_ ? hint : largest_radius_drawn_);
}

// In a large grid nearly every trial waits twice on memory: for the entries of its cells, then
// for their records. Trials mostly draw alike, the centre last, so the coming outputs of the
// generator tell where the next candidates will most likely lie (up to the margin of a walled
// box). While this trial is tested, the entries of the one after next and the records of the
// next (whose entries the previous trial asked for) come in. A wrong guess costs only the
// prefetches; nothing is drawn and no result changes.
void Simulator::prefetch_coming_candidates(std::uint64_t outputs_per_trial) const {
    if (!looks_ahead() || outputs_per_trial < 3 ||
        outputs_per_trial > RandomEngine::peek_range / 2) {
        return;
    }
    const auto guessed_centre = [&](std::uint64_t trials_ahead) {
        const std::size_t last = static_cast<std::size_t>(trials_ahead * outputs_per_trial - 1);
        return Vector3d{canonical_uniform_of(random_engine.peek(last - 2)) * domain->length_x,
                        canonical_uniform_of(random_engine.peek(last - 1)) * domain->length_y,
                        canonical_uniform_of(random_engine.peek(last)) * domain->length_z};
    };
    spatial_grid->prefetch_records_near(guessed_centre(1));
    spatial_grid->prefetch_entries_near(guessed_centre(2));
}

Vector3d Simulator::draw_candidate_centre(double radius) {
    const double margin = non_negative(options->containment_padding) + radius;
    return domain->sample_uniform_position(random_engine, margin);
}

bool Simulator::candidate_fits(const Vector3d& candidate, double radius) const {
    return sphere_fits_inside_domain_if_walls(candidate, radius) &&
           !overlaps_any_existing_sphere(candidate, radius);
}

void Simulator::place_sphere(const Vector3d& centre, double radius) {
    SphereConfiguration& spheres = *sphere_configuration;
    const std::uint64_t index = spheres.center_positions.size();
    const std::size_t classes_before = spheres.class_index_values.size();
    spheres.center_positions.push_back(centre);
    try {
        spheres.radii_values.push_back(radius);
        spheres.class_index_values.push_back(radius_sampler->class_index_for_radius(radius));
        spatial_grid->insert_sphere_index(centre, index, radius);
    } catch (...) {
        spheres.class_index_values.resize(classes_before);
        spheres.radii_values.resize(index);
        spheres.center_positions.resize(index);
        throw;
    }
    placed_volume_sum_ += sphere_volume(radius);
    if (radius > largest_radius_placed_) {
        largest_radius_placed_ = radius;
    }
}

void Simulator::record_rejection() {
    ++statistics.rejected_insertions;
    ++statistics.consecutive_rejections;
}

void Simulator::record_placement(double radius) {
    const std::uint64_t count = sphere_configuration->radii_values.size();
    ++statistics.accepted_insertions;
    statistics.consecutive_rejections = 0;
    statistics.sphere_count = count;
    statistics.packing_fraction_simulator = placed_volume_sum_ / domain->volume;
    if (count == 1) {
        statistics.radius_min = radius;
        statistics.radius_max = radius;
        statistics.radius_mean = radius;
    } else {
        if (radius < statistics.radius_min) {
            statistics.radius_min = radius;
        }
        if (radius > statistics.radius_max) {
            statistics.radius_max = radius;
        }
        const double n = static_cast<double>(count);
        statistics.radius_mean = ((n - 1.0) * statistics.radius_mean) / n + radius / n;
    }
}

bool Simulator::stop_rule_holds() const {
    const Options& settings = *options;
    if (settings.maximum_spheres != 0 &&
        sphere_configuration->radii_values.size() >= settings.maximum_spheres) {
        return true;
    }
    if (settings.target_packing_fraction > 0.0 &&
        statistics.packing_fraction_simulator >= settings.target_packing_fraction) {
        return true;
    }
    return settings.maximum_consecutive_rejections != 0 &&
           statistics.consecutive_rejections >= settings.maximum_consecutive_rejections;
}

bool Simulator::place_drawn_radius(InterruptionCountdown& interruption) {
    const double radius = radius_sampler->sample_radius(random_engine);
    // Without a limit on consecutive rejections, a radius that fits nowhere any more would be
    // retried for ever: `maximum_attempts` rejections of one drawn radius in a row end the run.
    std::uint64_t rejections_of_radius = 0;
    while (!stop_rule_holds()) {
        ++statistics.attempted_insertions;
        const bool placed =
            insert_or_reject(radius, invalid_sampled_radius, random_engine.outputs_drawn());
        pass_trial_boundary(interruption);
        if (placed) {
            return true;
        }
        ++rejections_of_radius;
        if (options->maximum_consecutive_rejections == 0 &&
            rejections_of_radius >= options->maximum_attempts) {
            return false;
        }
    }
    return false;
}

// Between two trials the configuration, the grid and the counters agree, so a run can end there.
// An interrupted run ends as a run that stopped there would, without a Result: its statistics
// describe the spheres placed and its clock has stopped, and a later run goes on from there.
void Simulator::pass_trial_boundary(InterruptionCountdown& interruption) {
    try {
        interruption.count();
    } catch (...) {
        finish_run_statistics();
        throw;
    }
}

void Simulator::complete_radius_statistics() {
    const RadiusSequence& radii = sphere_configuration->radii_values;
    const std::size_t count = radii.size();
    statistics.radius_median = median_of_positive_values(radii.data(), count);
    double squares = 0.0;
    for (const double radius : radii) {
        const double deviation = radius - statistics.radius_mean;
        squares += deviation * deviation;
    }
    statistics.radius_std = std::sqrt(squares / static_cast<double>(count));
    statistics.packing_fraction_geometry = total_sphere_volume(radii) / domain->volume;
}

void Simulator::finish_run_statistics() {
    if (!sphere_configuration->radii_values.empty()) {
        complete_radius_statistics();
    }
    statistics.end_benchmark();
}

Result Simulator::run(const InterruptionCheck& interruption_check) {
    InterruptionCountdown interruption(interruption_check, trials_per_interruption_check);
    if (options->maximum_attempts != 0) {
        std::uint64_t step = 0;
        do {
            if (stop_rule_holds()) {
                break;
            }
            if (options->enforce_radii_distribution) {
                if (!place_drawn_radius(interruption)) {
                    break;
                }
            } else {
                attempt_single_insertion();
                pass_trial_boundary(interruption);
            }
            ++step;
        } while (step < options->maximum_attempts);
    }
    finish_run_statistics();

    Result result;
    result.domain = domain;
    result.sphere_configuration = sphere_configuration;
    result.number_of_classes = radius_sampler->number_of_classes;
    result.statistics = statistics;
    const SphereConfiguration& spheres = *sphere_configuration;
    if (spheres.center_positions.size() != spheres.radii_values.size()) {
        throw std::invalid_argument("positions and radii must have same length.");
    }
    if (!spheres.class_index_values.empty() &&
        spheres.class_index_values.size() != spheres.center_positions.size()) {
        throw std::invalid_argument("classes must have same length as positions.");
    }
    result.compute_partial_sphere_volumes();
    return result;
}

void Simulator::rebuild_grid_if_needed(double radius_hint) {
    double cell_size = options->spatial_grid_cell_size;
    if (cell_size > 0.0) {
        // A fixed cell size: one grid per reset.
        if (grid_built()) {
            return;
        }
    } else {
        // Cells follow the radii and only ever grow, by more than a quarter at a time.
        const double doubled = 2.0 * radius_hint;
        cell_size = doubled > 1e-12 ? doubled : 1e-12;
        if (grid_built() && !(cell_size > 1.25 * spatial_grid->cell_size)) {
            return;
        }
    }
    auto grid = std::make_unique<SpatialGridIndex>(cell_size, *domain);
    const PositionSequence& centres = sphere_configuration->center_positions;
    const RadiusSequence& radii = sphere_configuration->radii_values;
    for (std::uint64_t i = 0; i < centres.size(); ++i) {
        grid->insert_sphere_index(centres[i], i, radii[i]);
    }
    spatial_grid = std::move(grid);
}

std::int64_t Simulator::neighbor_reach(double radius, double separation_addition) const {
    // A placed sphere can touch the candidate only within this many cells per axis. Adaptive
    // cells are at least twice the largest radius drawn when they are built, so without a
    // separation addition the reach is 1 unless the radii grew since.
    const double contact_distance = (radius + largest_radius_placed_) + separation_addition;
    const double cells = std::ceil(contact_distance / spatial_grid->cell_size);
    if (!(cells > 1.0)) {
        return 1;
    }
    if (cells >= 0x1p63) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(cells);
}

bool Simulator::overlaps_any_existing_sphere(const Vector3d& position, double radius) const {
    const SphereConfiguration& spheres = *sphere_configuration;
    if (spheres.center_positions.empty()) {
        return false;
    }
    const double separation = non_negative(options->minimum_center_separation_addition);
    const std::int64_t reach = neighbor_reach(radius, separation);
    // Each sphere is decided from the grid's single-precision record where that is certain:
    // overlapping when the distance is below contact by more than the rounding can account for,
    // apart when it is above by more. Only in the narrow band between, or where a record holds
    // NaN, are the configuration's doubles read, and their test is the exact one.
    const double displacement_error = spatial_grid->displacement_error_bound(position);
    const bool periodic = domain->periodic;
    const auto overlaps = [&](const VisitedSphere& sphere) {
        const Vector3d& from_corner = sphere.candidate_from_corner;
        const double near_distance_squared =
            minimum_image_length_squared({from_corner.x - static_cast<double>(sphere.record.x),
                                          from_corner.y - static_cast<double>(sphere.record.y),
                                          from_corner.z - static_cast<double>(sphere.record.z)});
        const double near_contact =
            (radius + static_cast<double>(sphere.record.radius)) + separation;
        // Twice the error per axis bounds the error of the distance (sqrt(3) < 2); 2^-20 of the
        // contact bounds the radius's rounding (2^-23) and that of the squares.
        const double margin = 2.0 * displacement_error + 0x1p-20 * near_contact;
        const double below = near_contact - margin;
        const double above = near_contact + margin;
        if (below > 0.0 && near_distance_squared < below * below) {
            return true;
        }
        if (near_distance_squared > above * above) {
            return false;
        }
        const std::uint64_t index = sphere.index();
        const double contact = (radius + spheres.radii_values[index]) + separation;
        const double distance_squared =
            periodic
                ? periodic_center_distance_squared(position, spheres.center_positions[index])
                : nonperiodic_center_distance_squared(position, spheres.center_positions[index]);
        return contact * contact > distance_squared;
    };
    return spatial_grid->any_sphere_index_within_reach(position, reach, overlaps);
}

bool Simulator::sphere_fits_inside_domain_if_walls(const Vector3d& position, double radius) const {
    if (domain->periodic) {
        return true;
    }
    const double m = non_negative(options->containment_padding) + radius;
    return m <= position.x && position.x <= domain->length_x - m && m <= position.y &&
           position.y <= domain->length_y - m && m <= position.z &&
           position.z <= domain->length_z - m;
}

} // namespace velmora
