// Long work asks its interruption check at a fixed interval and leaves with what the check
// throws: a run between two trials, with the configuration, the grid and the statistics in
// agreement and a later run going on from there; the pair loops and the solver's stages with
// nothing returned. A check that never throws changes no bit of any result.

#include "closure/percus_yevick.hpp"
#include "rsa/result.hpp"
#include "rsa/simulator.hpp"
#include "statistics_checks.hpp"
#include "test_samplers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

namespace velmora {
namespace {

constexpr std::uint64_t trials_per_check = std::uint64_t{1} << 16;

// What the checks of these tests throw to stop the work.
struct Interrupted {};

// A check that counts the questions asked and throws at question `stop_at` (never when 0).
struct CountingCheck {
    std::uint64_t stop_at = 0;
    std::uint64_t asked = 0;

    InterruptionCheck check() {
        return [this] {
            if (++asked == stop_at) {
                throw Interrupted{};
            }
        };
    }
};

// ---- Runs ----

// Radii that make the median and the spread of a packing differ from any single radius.
std::vector<double> three_radii() {
    return {0.03, 0.02, 0.04};
}

// Some 6 to 16 x 2^16 trials to the target, in either mode.
std::shared_ptr<Options> run_options(bool enforce) {
    auto options = std::make_shared<Options>();
    options->random_seed = 9876;
    options->target_packing_fraction = enforce ? 0.3 : 0.35;
    options->maximum_attempts = std::numeric_limits<std::uint64_t>::max();
    options->maximum_consecutive_rejections = 0;
    options->enforce_radii_distribution = enforce;
    return options;
}

struct Packing {
    std::shared_ptr<test_support::ListRadiusSampler> sampler;
    std::shared_ptr<Options> options;
    Simulator simulator;
};

Packing packing(bool enforce) {
    auto sampler = std::make_shared<test_support::ListRadiusSampler>(three_radii());
    auto options = run_options(enforce);
    auto domain = std::make_shared<MCDomain>(MCDomain{1.0, 1.0, 1.0, 1.0, true});
    return {sampler, options, Simulator(domain, sampler, options)};
}

// Everything a run leaves but the clock.
void expect_same_state(const Simulator& a, const Simulator& b) {
    const SphereConfiguration& x = *a.sphere_configuration;
    const SphereConfiguration& y = *b.sphere_configuration;
    ASSERT_EQ(x.center_positions.size(), y.center_positions.size());
    for (std::size_t i = 0; i < x.center_positions.size(); ++i) {
        ASSERT_EQ(x.center_positions[i].x, y.center_positions[i].x) << i;
        ASSERT_EQ(x.center_positions[i].y, y.center_positions[i].y) << i;
        ASSERT_EQ(x.center_positions[i].z, y.center_positions[i].z) << i;
    }
    EXPECT_EQ(x.radii_values, y.radii_values);
    EXPECT_EQ(x.class_index_values, y.class_index_values);
    EXPECT_TRUE(test_support::same_counts_and_figures(a.statistics, b.statistics));
    EXPECT_EQ(a.largest_radius_drawn(), b.largest_radius_drawn());
    EXPECT_TRUE(a.random_engine == b.random_engine);
}

void expect_no_overlap(const Simulator& simulator) {
    const SphereConfiguration& spheres = *simulator.sphere_configuration;
    const std::size_t n = spheres.center_positions.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            const double distance_squared = simulator.periodic_center_distance_squared(
                spheres.center_positions[i], spheres.center_positions[j]);
            const double contact = spheres.radii_values[i] + spheres.radii_values[j];
            ASSERT_GE(distance_squared, contact * contact) << i << ", " << j;
        }
    }
}

struct InterruptCase {
    bool enforce;
    std::uint64_t stop_at;
};

void PrintTo(const InterruptCase& c, std::ostream* out) {
    *out << (c.enforce ? "drawn radii retried" : "a radius per trial") << ", stopped at check "
         << c.stop_at;
}

class RunInterruption : public ::testing::TestWithParam<InterruptCase> {};

// The trials of a run, made one at a time: in the enforcing mode each drawn radius is retried
// until placed, as the run does; the next radius is drawn only for a trial that follows.
void make_trials(Packing& reference, bool enforce, std::uint64_t trials) {
    Simulator& simulator = reference.simulator;
    double radius = enforce ? reference.sampler->sample_radius(simulator.random_engine) : 0.0;
    for (std::uint64_t trial = 1; trial <= trials; ++trial) {
        if (!enforce) {
            simulator.attempt_single_insertion();
        } else if (simulator.attempt_single_insertion_with_radius(radius) && trial < trials) {
            radius = reference.sampler->sample_radius(simulator.random_engine);
        }
    }
}

TEST_P(RunInterruption, EndsBetweenTwoTrialsAndALaterRunGoesOn) {
    const InterruptCase& c = GetParam();
    Packing interrupted = packing(c.enforce);
    CountingCheck check{c.stop_at};
    EXPECT_THROW(interrupted.simulator.run(check.check()), Interrupted);
    const Statistics& statistics = interrupted.simulator.statistics;
    const std::uint64_t trials = c.stop_at * trials_per_check;
    ASSERT_EQ(statistics.attempted_insertions, trials);
    EXPECT_EQ(statistics.accepted_insertions + statistics.rejected_insertions, trials);
    EXPECT_EQ(statistics.sphere_count,
              interrupted.simulator.sphere_configuration->radii_values.size());
    EXPECT_LT(statistics.packing_fraction_simulator, interrupted.options->target_packing_fraction);
    // The run's clock stopped at the interruption.
    EXPECT_GE(statistics.benchmark_end_seconds, statistics.benchmark_start_seconds);
    EXPECT_EQ(statistics.total_runtime_seconds,
              statistics.benchmark_end_seconds - statistics.benchmark_start_seconds);
    const double started = statistics.benchmark_start_seconds;
    const double stopped = statistics.benchmark_end_seconds;

    // The same trials one at a time, then a run without attempts, which completes the statistics
    // of the spheres placed.
    Packing reference = packing(c.enforce);
    make_trials(reference, c.enforce, trials);
    reference.options->maximum_attempts = 0;
    reference.simulator.run();
    expect_same_state(interrupted.simulator, reference.simulator);
    EXPECT_EQ(statistics.packing_fraction_geometry, statistics.packing_fraction_simulator);

    // Both go on to the target alike; the interrupted one from where it stopped.
    reference.options->maximum_attempts = std::numeric_limits<std::uint64_t>::max();
    const Result resumed = interrupted.simulator.run();
    reference.simulator.run();
    expect_same_state(interrupted.simulator, reference.simulator);
    EXPECT_GE(resumed.statistics.packing_fraction_simulator,
              interrupted.options->target_packing_fraction);
    EXPECT_EQ(resumed.sphere_configuration, interrupted.simulator.sphere_configuration);
    EXPECT_EQ(statistics.benchmark_start_seconds, started);
    EXPECT_GE(statistics.benchmark_end_seconds, stopped);
    expect_no_overlap(interrupted.simulator);
}

INSTANTIATE_TEST_SUITE_P(Modes, RunInterruption,
                         ::testing::Values(InterruptCase{true, 3}, InterruptCase{false, 2}));

class UninterruptedRun : public ::testing::TestWithParam<bool> {};

TEST_P(UninterruptedRun, KeepsItsBitsAndIsAskedEvery65536Trials) {
    Packing plain = packing(GetParam());
    plain.simulator.run();
    Packing checked = packing(GetParam());
    CountingCheck check;
    checked.simulator.run(check.check());
    expect_same_state(checked.simulator, plain.simulator);
    const std::uint64_t trials = checked.simulator.statistics.attempted_insertions;
    ASSERT_GT(trials, 6 * trials_per_check);
    EXPECT_EQ(check.asked, trials / trials_per_check);
}

INSTANTIATE_TEST_SUITE_P(EnforceRadii, UninterruptedRun, ::testing::Bool());

// ---- Pair loops and solver stages ----

// `compute(check)` gives with a check that never throws what it gives with none, asks that check
// at least `questions` times, and leaves with what the check throws at its second question,
// leaving nothing behind that changes a later result.
template <typename Compute>
void expect_asked_and_left(const Compute& compute, std::uint64_t questions) {
    const auto plain = compute(InterruptionCheck{});
    CountingCheck counting;
    EXPECT_EQ(compute(counting.check()), plain);
    EXPECT_GE(counting.asked, questions);
    CountingCheck stopping{2};
    EXPECT_THROW(compute(stopping.check()), Interrupted);
    EXPECT_EQ(compute(InterruptionCheck{}), plain);
}

// Uniform centres in a periodic cube of edge 10, three classes: 4.5 million pairs, half of them
// within half the edge.
Result scattered_result() {
    auto spheres = std::make_shared<SphereConfiguration>();
    RandomEngine engine(321);
    for (int i = 0; i < 3000; ++i) {
        spheres->center_positions.push_back({canonical_uniform(engine) * 10.0,
                                             canonical_uniform(engine) * 10.0,
                                             canonical_uniform(engine) * 10.0});
        spheres->radii_values.push_back(0.01);
        spheres->class_index_values.push_back(static_cast<std::int32_t>(engine() % 3));
    }
    Result result;
    result.domain = std::make_shared<MCDomain>(MCDomain{10.0, 10.0, 10.0, 1000.0, true});
    result.sphere_configuration = spheres;
    result.number_of_classes = 3;
    return result;
}

// At least one question per 2^21 pairs.
constexpr std::uint64_t scattered_questions = (3000 * 2999 / 2) >> 21;

TEST(PairLoopInterruption, Distances) {
    const Result result = scattered_result();
    expect_asked_and_left(
        [&](const InterruptionCheck& check) {
            return result.compute_partial_pair_distances(0, 0, check);
        },
        scattered_questions);
}

TEST(PairLoopInterruption, PairCorrelation) {
    const Result result = scattered_result();
    expect_asked_and_left(
        [&](const InterruptionCheck& check) {
            return result.compute_partial_pair_correlation_function(50, 0, check);
        },
        scattered_questions);
}

// 0, step, 2 step, ...: `count` values.
std::vector<double> steps_of(double step, std::size_t count) {
    std::vector<double> values(count);
    for (std::size_t k = 0; k < count; ++k) {
        values[k] = static_cast<double>(k) * step;
    }
    return values;
}

// Eight species of one radius at a packing fraction of 0.3 over 2^14 wavenumbers: 2^20 terms of
// the direct correlation, 2^23 steps of the LU solves.
constexpr std::uint64_t many_wavenumbers = std::uint64_t{1} << 14;

PercusYevickSolver eight_species() {
    const double radius = 0.5;
    const double density = 0.3 / (4.1887902047863905 * radius * radius * radius) / 8.0;
    return PercusYevickSolver(std::vector<double>(8, density), std::vector<double>(8, radius),
                              steps_of(0.025, many_wavenumbers));
}

TEST(SolverInterruption, DirectCorrelation) {
    const PercusYevickSolver solver = eight_species();
    const std::vector<double> eps = solver.compute_epsilons();
    expect_asked_and_left(
        [&](const InterruptionCheck& check) { return solver.compute_Cpy(eps, check); }, 16);
}

TEST(SolverInterruption, Inversion) {
    const PercusYevickSolver solver = eight_species();
    const std::vector<double> C = solver.compute_Cpy(solver.compute_epsilons());
    expect_asked_and_left(
        [&](const InterruptionCheck& check) {
            return PercusYevickSolver::solve_H_from_C_batch(C, 8, many_wavenumbers, check);
        },
        4);
}

// The back-transform, 2^24 interval terms over 1024 distances, asks through the whole computation.
TEST(SolverInterruption, WholeComputation) {
    const PercusYevickSolver solver({0.3, 0.03}, {0.5, 1.0}, steps_of(0.05, 4097));
    const std::vector<double> distances = steps_of(0.01, 1024);
    expect_asked_and_left(
        [&](const InterruptionCheck& check) { return solver.compute(distances, check).g; }, 8);
}

} // namespace
} // namespace velmora
