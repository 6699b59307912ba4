/*
 * Tests Simulator, which places spheres into an MCDomain one trial at a time, indexes them in a
 * spatial grid, keeps running statistics and returns a Result from run(). The tests cover
 * construction and reset, single trials, the grid's cell sizing, the overlap and wall tests, the
 * stop rules of run() and the statistics it completes. The samplers from test_samplers.hpp, and
 * the ones defined here on top of them, draw nothing from the generator, so a RandomEngine with
 * the same seed replays every draw the simulator makes. Some tests drive the steps of a trial by
 * hand, building the grid before place_sphere. Brute-force helpers check the grid search against
 * every placed sphere.
 */
#include "rsa/simulator.hpp"

#include "expect_message.hpp"
#include "test_samplers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {
namespace {

using test_support::FixedRadiusSampler;
using test_support::ListRadiusSampler;

// The volume field is filled directly as edge cubed, with no validation in between.
std::shared_ptr<MCDomain> cube(double edge, bool periodic) {
    return std::make_shared<MCDomain>(MCDomain{edge, edge, edge, edge * edge * edge, periodic});
}

// A non-zero default seed keeps every run reproducible; seed 0 asks the random device instead, as
// a test below shows.
std::shared_ptr<Options> seeded_options(std::uint64_t seed = 12345) {
    auto options = std::make_shared<Options>();
    options->random_seed = seed;
    return options;
}

// FixedRadiusSampler returns its radius without touching the engine, so the only random draws in
// these simulators are the simulator's own.
Simulator constant_simulator(double radius, std::shared_ptr<MCDomain> domain,
                             std::shared_ptr<Options> options = seeded_options()) {
    return Simulator(std::move(domain), std::make_shared<FixedRadiusSampler>(radius),
                     std::move(options));
}

void expect_invalid_argument(const std::function<void()>& call, const std::string& message) {
    test_support::expect_error_message<std::invalid_argument>(call, message);
}

// Each attempt is either accepted or rejected only while no trial has thrown; a trial that throws
// counts the attempt without rejecting it, as later tests show.
void expect_counters_add_up(const Statistics& statistics) {
    EXPECT_EQ(statistics.attempted_insertions,
              statistics.accepted_insertions + statistics.rejected_insertions);
}

// ---- Construction, seeding and reset ----

struct NullArgument {
    // A true field passes nullptr for that argument instead of a valid object.
    bool domain;
    bool sampler;
    bool options;
    const char* message;
};

// Gives each case a readable name in gtest's output.
void PrintTo(const NullArgument& c, std::ostream* out) {
    *out << c.message;
}

class ConstructionRefuses : public ::testing::TestWithParam<NullArgument> {};

// The all-null case expects the domain message, so the constructor checks domain, then sampler,
// then options.
TEST_P(ConstructionRefuses, AMissingSharedObject) {
    const NullArgument& c = GetParam();
    expect_invalid_argument(
        [&] {
            Simulator(c.domain ? nullptr : cube(1.0, true),
                      c.sampler ? nullptr : std::make_shared<FixedRadiusSampler>(0.1),
                      c.options ? nullptr : seeded_options());
        },
        c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ConstructionRefuses,
    ::testing::Values(NullArgument{true, false, false, "domain must be valid."},
                      NullArgument{false, true, false, "radius_sampler must be valid."},
                      NullArgument{false, false, true, "options must be valid."},
                      NullArgument{true, true, true, "domain must be valid."}));

// Construction draws nothing, since the engine still equals a fresh one seeded 777, and no grid
// exists until the first trial. The start time is a large wall-clock value, while the end stays 0
// until a run completes.
TEST(SimulatorConstruction, StartsResetWithTheSeededGenerator) {
    Simulator simulator = constant_simulator(0.1, cube(1.0, true), seeded_options(777));
    EXPECT_TRUE(simulator.random_engine == RandomEngine(777));
    ASSERT_TRUE(simulator.sphere_configuration);
    EXPECT_TRUE(simulator.sphere_configuration->center_positions.empty());
    EXPECT_FALSE(simulator.grid_built());
    EXPECT_FALSE(simulator.spatial_grid);
    EXPECT_EQ(simulator.statistics.attempted_insertions, 0u);
    EXPECT_GT(simulator.statistics.benchmark_start_seconds, 1.5e9);
    EXPECT_EQ(simulator.statistics.benchmark_end_seconds, 0.0);
}

// Two seed-0 simulators end up with different engines, so seed 0 is replaced by a device value
// rather than used as a seed.
TEST(SimulatorConstruction, SeedZeroDrawsFromTheRandomDevice) {
    Simulator a = constant_simulator(0.1, cube(1.0, true), seeded_options(0));
    Simulator b = constant_simulator(0.1, cube(1.0, true), seeded_options(0));
    // Equal only if the device gave the same 32-bit value twice.
    EXPECT_FALSE(a.random_engine == b.random_engine);
}

TEST(SimulatorRun, SameSeedSameSamplerSameOptionsSamePacking) {
    // Each call builds and runs its own simulator, so the two packings share only their inputs;
    // alternating radii of 0.05 and 0.08 make the class sequence vary too.
    const auto packing = [] {
        auto options = seeded_options(4242);
        options->maximum_spheres = 60;
        Simulator simulator(cube(1.0, true),
                            std::make_shared<ListRadiusSampler>(std::vector<double>{0.05, 0.08}),
                            options);
        simulator.run();
        return simulator;
    };
    const Simulator first = packing();
    const Simulator second = packing();
    const auto& a = *first.sphere_configuration;
    const auto& b = *second.sphere_configuration;
    ASSERT_EQ(a.center_positions.size(), 60u);
    ASSERT_EQ(b.center_positions.size(), 60u);
    for (std::size_t i = 0; i < a.center_positions.size(); ++i) {
        EXPECT_EQ(a.center_positions[i].x, b.center_positions[i].x);
        EXPECT_EQ(a.center_positions[i].y, b.center_positions[i].y);
        EXPECT_EQ(a.center_positions[i].z, b.center_positions[i].z);
    }
    EXPECT_EQ(a.radii_values, b.radii_values);
    EXPECT_EQ(a.class_index_values, b.class_index_values);
    // Matching attempt counts show that rejections replay identically, not just placements.
    EXPECT_EQ(first.statistics.attempted_insertions, second.statistics.attempted_insertions);
    EXPECT_EQ(first.statistics.packing_fraction_simulator,
              second.statistics.packing_fraction_simulator);
}

// reset replaces the configuration with a new object and clears the statistics, the largest radius
// and the grid. It keeps the engine where the run left it.
TEST(SimulatorReset, StartsANewPackingWithoutReseeding) {
    auto options = seeded_options(31);
    options->maximum_spheres = 10;
    Simulator simulator = constant_simulator(0.05, cube(1.0, true), options);
    simulator.run();
    // Holding this pointer keeps the old configuration alive, so its contents can be checked after
    // the reset.
    const auto before = simulator.sphere_configuration;
    const PositionSequence first_centres = before->center_positions;
    const RandomEngine engine = simulator.random_engine;
    // Restoring the seed has no effect because options are not read again after construction.
    options->random_seed = 31; // read by the constructor only

    simulator.reset();
    EXPECT_NE(simulator.sphere_configuration, before);
    EXPECT_TRUE(simulator.sphere_configuration->radii_values.empty());
    EXPECT_EQ(before->radii_values.size(), 10u) << "the old configuration stays as it was";
    EXPECT_EQ(simulator.statistics.sphere_count, 0u);
    EXPECT_EQ(simulator.statistics.radius_max, 0.0);
    EXPECT_EQ(simulator.largest_radius_drawn(), 0.0);
    EXPECT_FALSE(simulator.grid_built());
    EXPECT_FALSE(simulator.spatial_grid);
    EXPECT_TRUE(simulator.random_engine == engine);

    simulator.run();
    // The engine continues rather than restarting, so the first centre differs from the first
    // run's.
    EXPECT_NE(simulator.sphere_configuration->center_positions[0].x, first_centres[0].x);
}

// ---- One trial ----

TEST(SimulatorTrial, DrawsTheCentreWithTheWallMargin) {
    // In a walled box the centre is drawn with a margin of radius plus containment_padding, here
    // 0.1 + 0.05. The reference engine makes that one call, and the engines matching afterwards
    // shows a trial draws nothing else.
    auto domain = cube(1.0, false);
    auto options = seeded_options(99);
    options->containment_padding = 0.05;
    Simulator simulator = constant_simulator(0.1, domain, options);
    ASSERT_TRUE(simulator.attempt_single_insertion());
    RandomEngine reference(99);
    const Vector3d expected = domain->sample_uniform_position(reference, 0.05 + 0.1);
    const Vector3d centre = simulator.sphere_configuration->center_positions.at(0);
    EXPECT_EQ(centre.x, expected.x);
    EXPECT_EQ(centre.y, expected.y);
    EXPECT_EQ(centre.z, expected.z);
    EXPECT_TRUE(simulator.random_engine == reference);
    EXPECT_EQ(simulator.sphere_configuration->radii_values, (RadiusSequence{0.1}));
    EXPECT_EQ(simulator.sphere_configuration->class_index_values, (ClassIndexSequence{0}));
    // After one sphere the running fraction is that sphere's volume over the domain volume of 1.0.
    EXPECT_EQ(simulator.statistics.packing_fraction_simulator,
              ((4.1887902047863905 * 0.1) * 0.1) * 0.1 / 1.0);
}

// After 200 trials with radii alternating between 0.01 and 0.03, every placed index must be listed
// exactly once, in the cell of its own centre, with the indices sorted within each cell.
TEST(SimulatorTrial, ListsEveryPlacedSphereInTheGridOnce) {
    Simulator simulator(cube(1.0, true),
                        std::make_shared<ListRadiusSampler>(std::vector<double>{0.01, 0.03}),
                        seeded_options());
    for (int i = 0; i < 200; ++i) {
        simulator.attempt_single_insertion();
    }
    const std::uint64_t count = simulator.sphere_configuration->radii_values.size();
    std::vector<int> listed(count, 0);
    const SpatialGridIndex& grid = *simulator.spatial_grid;
    grid.for_each_occupied_cell([&](const CellIndex& cell, const CellBlock&) {
        const std::vector<std::uint64_t> indices = grid.sphere_indices_in(cell);
        for (const std::uint64_t index : indices) {
            ASSERT_LT(index, count);
            ++listed[index];
            const CellIndex home = simulator.spatial_grid->cell_index_of(
                simulator.sphere_configuration->center_positions[index]);
            EXPECT_TRUE(CellIndexEqual{}(home, cell));
        }
        EXPECT_TRUE(std::is_sorted(indices.begin(), indices.end()));
    });
    // A count of ones equal to the sphere count means no index was missed or listed twice.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), 1), static_cast<long>(count));
}

// The first radius sets cells of 2r, 0.02. A later radius rebuilds the grid only if its 2r exceeds
// 1.25 times the current size, 0.025, so 0.0252 rebuilds. Return values are ignored because the
// sizing happens whether or not the sphere is placed.
TEST(SimulatorTrial, AdaptiveCellsGrowByMoreThanAQuarterOnly) {
    Simulator simulator = constant_simulator(0.01, cube(1.0, true));
    ASSERT_TRUE(simulator.attempt_single_insertion_with_radius(0.01));
    EXPECT_EQ(simulator.spatial_grid->cell_size, 0.02);
    simulator.attempt_single_insertion_with_radius(0.0124); // 0.0248 is not above 0.025
    EXPECT_EQ(simulator.spatial_grid->cell_size, 0.02);
    simulator.attempt_single_insertion_with_radius(0.0126);
    EXPECT_EQ(simulator.spatial_grid->cell_size, 2.0 * 0.0126);
    simulator.attempt_single_insertion_with_radius(0.001);
    EXPECT_EQ(simulator.spatial_grid->cell_size, 2.0 * 0.0126) << "cells never shrink";
    // After the rebuild the block counts still add up to the sphere count, so the rebuild lists
    // every existing sphere again.
    std::size_t listed = 0;
    simulator.spatial_grid->for_each_occupied_cell(
        [&](const CellIndex&, const CellBlock& block) { listed += block.count; });
    EXPECT_EQ(listed, simulator.sphere_configuration->radii_values.size());
}

// A constant radius whose sampler hints a fixed value for the grid.
class HintingSampler : public FixedRadiusSampler {
public:
    HintingSampler(double radius, double hint) : FixedRadiusSampler(radius), hint_(hint) {}
    // Ignores the largest radius drawn, so when the hint is smaller the simulator's own maximum
    // has to decide the cell size.
    double max_radius_hint(double) const override { return hint_; }

private:
    double hint_;
};

struct HintCase {
    double hint;
    // Expected cell size, twice the larger of the hint and the drawn radius.
    double cell_size;
};

void PrintTo(const HintCase& c, std::ostream* out) {
    *out << "hint " << c.hint;
}

class GridHint : public ::testing::TestWithParam<HintCase> {};

// With radius 0.1, a hint of 0.5 gives cells of 1.0 and a hint of 0.05 loses to the radius, giving
// 0.2. A NaN hint is ignored, also giving 0.2.
TEST_P(GridHint, TheLargerOfHintAndLargestRadiusSizesTheCells) {
    Simulator simulator(cube(1.0, true), std::make_shared<HintingSampler>(0.1, GetParam().hint),
                        seeded_options());
    simulator.attempt_single_insertion();
    EXPECT_EQ(simulator.spatial_grid->cell_size, GetParam().cell_size);
}

INSTANTIATE_TEST_SUITE_P(Hints, GridHint,
                         ::testing::Values(HintCase{0.5, 1.0}, HintCase{0.05, 0.2},
                                           HintCase{std::nan(""), 0.2}));

// A non-zero spatial_grid_cell_size fixes the cells. The grid is not rebuilt even for radius 0.2,
// whose 2r of 0.4 exceeds 0.3.
TEST(SimulatorTrial, FixedCellSizeBuildsOneGridPerReset) {
    auto options = seeded_options();
    options->spatial_grid_cell_size = 0.3;
    Simulator simulator = constant_simulator(0.01, cube(1.0, true), options);
    simulator.attempt_single_insertion();
    const SpatialGridIndex* grid = simulator.spatial_grid.get();
    EXPECT_EQ(grid->cell_size, 0.3);
    simulator.attempt_single_insertion_with_radius(0.2);
    // The same pointer means no rebuild took place, not just an equal cell size.
    EXPECT_EQ(simulator.spatial_grid.get(), grid);
    EXPECT_EQ(simulator.spatial_grid->cell_size, 0.3);
}

// The zero edge fails when the grid is first built. By then the attempt and the drawn radius are
// already recorded, but nothing is rejected and no grid remains.
TEST(SimulatorTrial, NonPositiveEdgeFailsTheGridBuild) {
    auto domain = std::make_shared<MCDomain>(MCDomain{1.0, 0.0, 1.0, 0.0, true});
    Simulator simulator = constant_simulator(0.1, domain);
    expect_invalid_argument([&] { simulator.attempt_single_insertion(); },
                            "Box lengths must be positive.");
    EXPECT_EQ(simulator.statistics.attempted_insertions, 1u);
    EXPECT_EQ(simulator.statistics.rejected_insertions, 0u);
    EXPECT_FALSE(simulator.grid_built());
    EXPECT_EQ(simulator.largest_radius_drawn(), 0.1);
}

TEST(SimulatorTrial, RejectionsAndPlacementsUpdateTheCounters) {
    // In a periodic box of edge 1 a second sphere of radius 0.45 fits nowhere.
    Simulator simulator = constant_simulator(0.45, cube(1.0, true));
    EXPECT_TRUE(simulator.attempt_single_insertion());
    // The farthest minimum-image distance in a periodic unit box is half the diagonal, about
    // 0.866, which is below the contact distance of 0.9, so every later 0.45 sphere is rejected.
    EXPECT_FALSE(simulator.attempt_single_insertion());
    EXPECT_FALSE(simulator.attempt_single_insertion());
    EXPECT_EQ(simulator.statistics.rejected_insertions, 2u);
    EXPECT_EQ(simulator.statistics.consecutive_rejections, 2u);
    // The second 0.01 attempt runs only if the first is rejected; either placement resets
    // consecutive_rejections to 0.
    EXPECT_TRUE(simulator.attempt_single_insertion_with_radius(0.01) ||
                simulator.attempt_single_insertion_with_radius(0.01));
    EXPECT_EQ(simulator.statistics.consecutive_rejections, 0u);
    EXPECT_EQ(simulator.statistics.sphere_count, 2u);
    expect_counters_add_up(simulator.statistics);
}

// ---- Placement tests ----

struct OverlapCase {
    // The placed sphere and the candidate differ only in x, both sitting at y = z = 0.5; overlaps
    // is the expected answer.
    bool periodic;
    double placed_x;
    double candidate_x;
    double radius;
    double separation;
    bool overlaps;
};

void PrintTo(const OverlapCase& c, std::ostream* out) {
    *out << (c.periodic ? "periodic " : "walled ") << c.placed_x << " and " << c.candidate_x
         << " radius " << c.radius << " separation " << c.separation;
}

class OverlapTest : public ::testing::TestWithParam<OverlapCase> {};

// With no sphere placed the answer is false even before any grid exists. The grid is then built by
// hand before place_sphere, in the order a trial uses.
TEST_P(OverlapTest, ComparesTheSquaredContactDistance) {
    const OverlapCase& c = GetParam();
    auto options = seeded_options();
    options->minimum_center_separation_addition = c.separation;
    Simulator simulator = constant_simulator(c.radius, cube(1.0, c.periodic), options);
    EXPECT_FALSE(simulator.overlaps_any_existing_sphere({0.5, 0.5, 0.5}, c.radius));
    simulator.rebuild_grid_if_needed(c.radius);
    simulator.place_sphere({c.placed_x, 0.5, 0.5}, c.radius);
    EXPECT_EQ(simulator.overlaps_any_existing_sphere({c.candidate_x, 0.5, 0.5}, c.radius),
              c.overlaps);
}

// With r = 0.125 the contact distance is 0.25: centres 0.25 apart touch without overlapping,
// centres 0.2499 apart overlap, and a separation of 0.05 raises the contact distance to 0.3.
// Centres at 0.05 and 0.95 with r = 0.06 are 0.1 apart through the periodic boundary, which is
// under 0.12, but 0.9 apart between walls.
INSTANTIATE_TEST_SUITE_P(
    Pairs, OverlapTest,
    ::testing::Values(OverlapCase{true, 0.25, 0.5, 0.125, 0.0, false},   // touching
                      OverlapCase{false, 0.25, 0.5, 0.125, 0.0, false},  // touching
                      OverlapCase{true, 0.25, 0.4999, 0.125, 0.0, true}, // overlapping
                      OverlapCase{true, 0.25, 0.5, 0.125, 0.05, true},   // gap required
                      OverlapCase{true, 0.25, 0.5, 0.125, -0.05, false}, // counts as 0
                      OverlapCase{true, 0.25, 0.5, 0.125, std::nan(""), false},
                      OverlapCase{true, 0.05, 0.95, 0.06, 0.0, true},     // across the boundary
                      OverlapCase{false, 0.05, 0.95, 0.06, 0.0, false})); // no image in walls

// 0.05 and 0.95 are 0.9 apart directly and 0.1 apart through the boundary, squared 0.81 and 0.01.
// The last case, 1 + 4 + 9 = 14, is exact.
TEST(CentreDistance, MinimumImageOnlyInThePeriodicForm) {
    Simulator simulator = constant_simulator(0.1, cube(1.0, true));
    EXPECT_NEAR(simulator.periodic_center_distance_squared({0.05, 0.5, 0.5}, {0.95, 0.5, 0.5}),
                0.01, 1e-15);
    EXPECT_NEAR(simulator.nonperiodic_center_distance_squared({0.05, 0.5, 0.5}, {0.95, 0.5, 0.5}),
                0.81, 1e-15);
    EXPECT_EQ(simulator.nonperiodic_center_distance_squared({1.0, 2.0, 3.0}, {0.0, 0.0, 0.0}),
              14.0);
}

struct WallCase {
    double x;
    double padding;
    bool fits;
};

void PrintTo(const WallCase& c, std::ostream* out) {
    // Ten digits keep 0.0999999 distinct from 0.1 in the printed case names, where six digits
    // would round it.
    out->precision(10);
    *out << "at " << c.x << " padding " << c.padding;
}

class WallContainment : public ::testing::TestWithParam<WallCase> {};

// The coordinate is tried on each axis in turn; the periodic domain accepts any position.
TEST_P(WallContainment, InclusiveBoundsAtRadiusPlusPadding) {
    auto options = seeded_options();
    options->containment_padding = GetParam().padding;
    const Simulator walled = constant_simulator(0.1, cube(1.0, false), options);
    const Simulator periodic = constant_simulator(0.1, cube(1.0, true), options);
    for (const Vector3d& p : {Vector3d{GetParam().x, 0.5, 0.5}, Vector3d{0.5, GetParam().x, 0.5},
                              Vector3d{0.5, 0.5, GetParam().x}}) {
        EXPECT_EQ(walled.sphere_fits_inside_domain_if_walls(p, 0.1), GetParam().fits);
        EXPECT_TRUE(periodic.sphere_fits_inside_domain_if_walls(p, 0.1));
    }
}

// With radius 0.1 and no padding the bounds 0.1 and 0.9 are inclusive, and points 1e-7 beyond them
// fail. A padding of 0.05 moves the lower bound to 0.15, written as 0.05 + 0.1 to match the
// computed sum exactly. A padding of -1 or NaN still lets 0.1 fit, while a NaN coordinate never
// fits.
INSTANTIATE_TEST_SUITE_P(Bounds, WallContainment,
                         ::testing::Values(WallCase{0.1, 0.0, true}, WallCase{0.9, 0.0, true},
                                           WallCase{0.0999999, 0.0, false},
                                           WallCase{0.9000001, 0.0, false},
                                           WallCase{0.05 + 0.1, 0.05, true},
                                           WallCase{0.1499, 0.05, false}, WallCase{0.1, -1.0, true},
                                           WallCase{0.1, std::nan(""), true},
                                           WallCase{std::nan(""), 0.0, false}));

// ---- Runs and stop rules ----

TEST(SimulatorRun, StopsAtMaximumSpheres) {
    // The run stops once the fifth sphere is placed, and the Result's statistics match the
    // configuration.
    auto options = seeded_options();
    options->maximum_spheres = 5;
    Simulator simulator = constant_simulator(0.02, cube(1.0, true), options);
    const Result result = simulator.run();
    EXPECT_EQ(result.statistics.sphere_count, 5u);
    EXPECT_EQ(simulator.sphere_configuration->radii_values.size(), 5u);
}

class AttemptBudget : public ::testing::TestWithParam<bool> {};

// Five spheres of 0.02 always fit in the unit box, so a budget of 5 gives 5 spheres in either
// mode. A second run continues the same configuration with a fresh budget of 5.
TEST_P(AttemptBudget, CountsDrawnRadiiOrTrials) {
    auto options = seeded_options();
    options->maximum_attempts = 5;
    options->enforce_radii_distribution = GetParam();
    Simulator simulator = constant_simulator(0.02, cube(1.0, true), options);
    simulator.run();
    EXPECT_EQ(simulator.statistics.sphere_count, 5u) << "every sphere fits in this box";
    EXPECT_EQ(simulator.statistics.attempted_insertions, 5u);
    simulator.run();
    EXPECT_EQ(simulator.statistics.sphere_count, 10u) << "a second run has a fresh budget";
}

INSTANTIATE_TEST_SUITE_P(EnforceRadii, AttemptBudget, ::testing::Bool());

TEST(SimulatorRun, StopsWhenTheTargetPackingFractionIsReached) {
    auto options = seeded_options();
    options->target_packing_fraction = 0.2;
    Simulator simulator = constant_simulator(0.05, cube(1.0, true), options);
    simulator.run();
    const double fraction = simulator.statistics.packing_fraction_simulator;
    // One sphere's volume, computed with the same grouping as the running sum.
    const double last = ((4.1887902047863905 * 0.05) * 0.05) * 0.05;
    EXPECT_GE(fraction, 0.2);
    // Taking away the last sphere's share drops the fraction below 0.2, so the run stops at the
    // first placement that reaches the target.
    EXPECT_LT(fraction - last, 0.2) << "no sphere is placed once the target is reached";
}

class ConsecutiveRejections : public ::testing::TestWithParam<bool> {};

// After the one 0.45 sphere every trial is rejected, so the run ends at ten consecutive
// rejections, 11 attempts in all, in either mode. run() does not reset this counter, so the second
// run stops before attempting anything.
TEST_P(ConsecutiveRejections, EndTheRunAndEveryLaterRun) {
    auto options = seeded_options();
    options->maximum_consecutive_rejections = 10;
    options->enforce_radii_distribution = GetParam();
    Simulator simulator = constant_simulator(0.45, cube(1.0, true), options);
    simulator.run();
    EXPECT_EQ(simulator.statistics.sphere_count, 1u);
    EXPECT_EQ(simulator.statistics.rejected_insertions, 10u);
    EXPECT_EQ(simulator.statistics.consecutive_rejections, 10u);
    EXPECT_EQ(simulator.statistics.attempted_insertions, 11u);
    simulator.run();
    EXPECT_EQ(simulator.statistics.attempted_insertions, 11u);
}

INSTANTIATE_TEST_SUITE_P(EnforceRadii, ConsecutiveRejections, ::testing::Bool());

// A limit of 0 consecutive rejections does not end the run here. It ends after one placement and
// seven rejections, eight attempts in all, and the end time shows it finished normally.
TEST(SimulatorRun, UnplaceableRadiusEndsTheRunAfterTheAttemptBudgetOfRejections) {
    auto options = seeded_options();
    options->maximum_consecutive_rejections = 0;
    options->maximum_attempts = 7;
    Simulator simulator = constant_simulator(0.45, cube(1.0, true), options);
    simulator.run();
    EXPECT_EQ(simulator.statistics.sphere_count, 1u);
    EXPECT_EQ(simulator.statistics.rejected_insertions, 7u);
    EXPECT_EQ(simulator.statistics.attempted_insertions, 8u);
    EXPECT_GT(simulator.statistics.benchmark_end_seconds, 0.0);
}

// With no attempts the run still completes the statistics of an empty packing: a median and
// geometric fraction of 0, one zero partial volume for the sampler's single class, and a runtime
// of exactly end minus start.
TEST(SimulatorRun, NoAttemptsStillCompletesTheStatistics) {
    auto options = seeded_options();
    options->maximum_attempts = 0;
    Simulator fresh = constant_simulator(0.1, cube(1.0, true), options);
    const Result empty = fresh.run();
    EXPECT_TRUE(empty.sphere_configuration->radii_values.empty());
    EXPECT_EQ(empty.statistics.attempted_insertions, 0u);
    EXPECT_EQ(empty.statistics.radius_median, 0.0);
    EXPECT_EQ(empty.statistics.packing_fraction_geometry, 0.0);
    EXPECT_EQ(empty.partial_volumes, (std::vector<double>{0.0}));
    EXPECT_GT(empty.statistics.benchmark_end_seconds, 0.0);
    EXPECT_EQ(empty.statistics.total_runtime_seconds,
              empty.statistics.benchmark_end_seconds - empty.statistics.benchmark_start_seconds);

    // Spheres placed directly before a zero-attempt run are still summarised: the median of 0.3,
    // 0.1 and 0.2 is 0.2, and the recomputed fraction equals the running one.
    Simulator simulator = constant_simulator(0.1, cube(10.0, true), options);
    for (const double radius : {0.3, 0.1, 0.2}) {
        ASSERT_TRUE(simulator.attempt_single_insertion_with_radius(radius));
    }
    const Result result = simulator.run();
    EXPECT_EQ(result.statistics.radius_median, 0.2);
    EXPECT_EQ(result.statistics.packing_fraction_geometry,
              result.statistics.packing_fraction_simulator);
}

class ConstantRadiusStatistics : public ::testing::TestWithParam<bool> {};

// Fifty spheres of 0.125 in a box of edge 3: every radius statistic equals the radius and the std
// is exactly 0 in both modes.
TEST_P(ConstantRadiusStatistics, AllRadiusFieldsAreTheRadius) {
    auto options = seeded_options();
    options->maximum_spheres = 50;
    options->enforce_radii_distribution = GetParam();
    Simulator simulator = constant_simulator(0.125, cube(3.0, true), options);
    const Result result = simulator.run();
    EXPECT_EQ(result.statistics.sphere_count, 50u);
    EXPECT_EQ(result.statistics.radius_min, 0.125);
    EXPECT_EQ(result.statistics.radius_max, 0.125);
    EXPECT_EQ(result.statistics.radius_mean, 0.125);
    EXPECT_EQ(result.statistics.radius_median, 0.125);
    EXPECT_EQ(result.statistics.radius_std, 0.0);
    expect_counters_add_up(result.statistics);
}

INSTANTIATE_TEST_SUITE_P(EnforceRadii, ConstantRadiusStatistics, ::testing::Bool());

// Radii 0.3, 0.1, 0.4 and 0.2 have a mean of 0.25 and an even count, so the median is (0.2 + 0.3)
// / 2 = 0.25. The squared deviations 0.0025, 0.0225, 0.0225 and 0.0025 sum to 0.05, and dividing
// by 4 rather than 3 gives the population variance 0.0125. The four distinct radii make four
// classes.
TEST(SimulatorRun, MedianAndPopulationStdOfFourRadii) {
    auto options = seeded_options();
    options->maximum_spheres = 4;
    Simulator simulator(
        cube(10.0, true),
        std::make_shared<ListRadiusSampler>(std::vector<double>{0.3, 0.1, 0.4, 0.2}), options);
    const Result result = simulator.run();
    EXPECT_EQ(result.statistics.radius_min, 0.1);
    EXPECT_EQ(result.statistics.radius_max, 0.4);
    EXPECT_NEAR(result.statistics.radius_mean, 0.25, 1e-16);
    EXPECT_EQ(result.statistics.radius_median, 0.25);
    EXPECT_NEAR(result.statistics.radius_std, std::sqrt(0.0125), 1e-15);
    EXPECT_EQ(result.number_of_classes, 4u);
}

TEST(SimulatorRun, GeometricAndRunningPackingFractionsAgreeBitForBit) {
    auto options = seeded_options(8);
    options->maximum_spheres = 400;
    Simulator simulator(
        cube(1.0, true),
        std::make_shared<ListRadiusSampler>(std::vector<double>{0.011, 0.037, 0.023, 0.0171}),
        options);
    const Result result = simulator.run();
    EXPECT_EQ(result.statistics.packing_fraction_geometry,
              result.statistics.packing_fraction_simulator);
    // Summing in placement order with this grouping reproduces the running fraction exactly;
    // another order could differ in the last bits.
    double volume = 0.0;
    for (const double radius : simulator.sphere_configuration->radii_values) {
        volume += ((4.1887902047863905 * radius) * radius) * radius;
    }
    EXPECT_EQ(result.statistics.packing_fraction_simulator, volume / 1.0);
}

// Periodic centres must lie in [0, 1) on every axis, with 1.0 itself excluded.
TEST(SimulatorRun, PeriodicCentresLieInsideTheBox) {
    auto options = seeded_options(3);
    options->maximum_spheres = 300;
    Simulator simulator = constant_simulator(0.04, cube(1.0, true), options);
    simulator.run();
    for (const Vector3d& c : simulator.sphere_configuration->center_positions) {
        for (const double coordinate : {c.x, c.y, c.z}) {
            EXPECT_GE(coordinate, 0.0);
            EXPECT_LT(coordinate, 1.0);
        }
    }
}

// The Result shares the domain and configuration pointers with the simulator but holds its own
// copy of the statistics.
TEST(SimulatorRun, ResultSharesTheConfigurationAndCopiesTheStatistics) {
    auto options = seeded_options();
    options->maximum_spheres = 3;
    auto domain = cube(2.0, true);
    auto sampler = std::make_shared<ListRadiusSampler>(std::vector<double>{0.1, 0.2});
    Simulator simulator(domain, sampler, options);
    const Result result = simulator.run();
    EXPECT_EQ(result.domain, domain);
    EXPECT_EQ(result.sphere_configuration, simulator.sphere_configuration);
    EXPECT_EQ(result.number_of_classes, 2u);
    const double v1 = ((4.1887902047863905 * 0.1) * 0.1) * 0.1;
    const double v2 = ((4.1887902047863905 * 0.2) * 0.2) * 0.2;
    // Radii cycle 0.1, 0.2, 0.1, so class 0 holds two spheres of 0.1. The fractions divide by 8,
    // the volume of the edge-2 cube.
    EXPECT_EQ(result.partial_volumes, (std::vector<double>{v1 + v1, v2}));
    EXPECT_EQ(result.partial_volume_fractions, (std::vector<double>{(v1 + v1) / 8.0, v2 / 8.0}));

    // The later insertion shows up in the shared configuration, now 4 radii, but not in the copied
    // count of 3.
    ASSERT_TRUE(simulator.attempt_single_insertion_with_radius(0.1));
    EXPECT_EQ(result.sphere_configuration->radii_values.size(), 4u);
    EXPECT_EQ(result.statistics.sphere_count, 3u);
}

TEST(SimulatorRun, RefusesAConfigurationOfUnequalLengths) {
    // With no attempts, run only validates and summarises the one sphere placed by hand.
    auto options = seeded_options();
    options->maximum_attempts = 0;
    Simulator simulator = constant_simulator(0.1, cube(1.0, true), options);
    ASSERT_TRUE(simulator.attempt_single_insertion());
    SphereConfiguration& spheres = *simulator.sphere_configuration;

    // An extra centre makes the positions and radii differ in length; the end time is set before
    // this refusal.
    spheres.center_positions.push_back({0.5, 0.5, 0.5});
    expect_invalid_argument([&] { simulator.run(); }, "positions and radii must have same length.");
    EXPECT_GT(simulator.statistics.benchmark_end_seconds, 0.0);
    spheres.center_positions.pop_back();

    // Two class indices for one position are refused, but an empty class sequence is accepted and
    // puts the sphere in class 0.
    spheres.class_index_values.push_back(0);
    expect_invalid_argument([&] { simulator.run(); },
                            "classes must have same length as positions.");
    spheres.class_index_values.clear();
    const Result result = simulator.run();
    EXPECT_EQ(result.partial_volumes,
              (std::vector<double>{((4.1887902047863905 * 0.1) * 0.1) * 0.1}));
}

// A 0.5 sphere in a walled unit box leaves no room for its centre, so the trial throws. The
// attempt is counted and nothing is rejected, and the end time stays 0 because the run never
// completes.
TEST(SimulatorRun, MarginTooLargeEndsTheRunWithoutAResult) {
    Simulator simulator = constant_simulator(0.5, cube(1.0, false));
    expect_invalid_argument([&] { simulator.run(); }, "Margin is too large for the domain size.");
    EXPECT_EQ(simulator.statistics.attempted_insertions, 1u);
    EXPECT_EQ(simulator.statistics.rejected_insertions, 0u);
    EXPECT_EQ(simulator.statistics.benchmark_end_seconds, 0.0);
}

// ---- Refused radii and failing samplers ----

class InvalidRadius : public ::testing::TestWithParam<double> {};

// For 0, -0.1, NaN and infinity, in both domain kinds, each refusal comes after the attempt is
// counted. Yet nothing is rejected or placed and the largest radius drawn stays 0, so the radius
// is checked before it is recorded.
TEST_P(InvalidRadius, IsRefusedAfterTheAttemptIsCounted) {
    for (const bool periodic : {true, false}) {
        Simulator simulator = constant_simulator(GetParam(), cube(1.0, periodic));
        expect_invalid_argument([&] { simulator.attempt_single_insertion(); },
                                "radius_sampler returned an invalid radius.");
        EXPECT_EQ(simulator.statistics.attempted_insertions, 1u);
        expect_invalid_argument([&] { simulator.run(); },
                                "radius_sampler returned an invalid radius.");
        EXPECT_EQ(simulator.statistics.attempted_insertions, 2u);
        expect_invalid_argument([&] { simulator.attempt_single_insertion_with_radius(GetParam()); },
                                "radius must be finite and greater than 0.");
        EXPECT_EQ(simulator.statistics.attempted_insertions, 3u);
        EXPECT_EQ(simulator.statistics.rejected_insertions, 0u);
        EXPECT_TRUE(simulator.sphere_configuration->radii_values.empty());
        EXPECT_EQ(simulator.largest_radius_drawn(), 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Radii, InvalidRadius,
                         ::testing::Values(0.0, -0.1, std::nan(""),
                                           std::numeric_limits<double>::infinity()));

// A constant radius whose class lookup fails until told otherwise.
class FailingClassSampler : public FixedRadiusSampler {
public:
    using FixedRadiusSampler::FixedRadiusSampler;
    // The test sets this to false to let the lookups succeed.
    bool failing = true;
    std::int32_t class_index_for_radius(double) const override {
        if (failing) {
            throw std::runtime_error("no class for this radius.");
        }
        return 0;
    }
};

// The lookup throws after the grid is built but before anything is stored. All three sequences
// stay empty, the grid has no occupied cell, and only the attempt is counted.
TEST(SimulatorTrial, FailingClassLookupPlacesNothing) {
    auto sampler = std::make_shared<FailingClassSampler>(0.1);
    Simulator simulator(cube(1.0, true), sampler, seeded_options());
    test_support::expect_error_message<std::runtime_error>(
        [&] { simulator.attempt_single_insertion(); }, "no class for this radius.");
    const SphereConfiguration& spheres = *simulator.sphere_configuration;
    EXPECT_TRUE(spheres.center_positions.empty());
    EXPECT_TRUE(spheres.radii_values.empty());
    EXPECT_TRUE(spheres.class_index_values.empty());
    EXPECT_EQ(simulator.statistics.attempted_insertions, 1u);
    EXPECT_EQ(simulator.statistics.accepted_insertions, 0u);
    EXPECT_EQ(simulator.statistics.rejected_insertions, 0u);
    EXPECT_EQ(simulator.spatial_grid->occupied_cell_count, 0u);
    EXPECT_EQ(simulator.largest_radius_placed(), 0.0);

    // Once lookups work, the next trial places sphere 0 alone in its cell, and the fraction holds
    // only its volume.
    sampler->failing = false;
    ASSERT_TRUE(simulator.attempt_single_insertion());
    EXPECT_EQ(spheres.radii_values.size(), 1u);
    ASSERT_EQ(simulator.spatial_grid->occupied_cell_count, 1u);
    EXPECT_EQ(simulator.spatial_grid->sphere_indices_in(
                  simulator.spatial_grid->cell_index_of(spheres.center_positions[0])),
              (std::vector<std::uint64_t>{0}));
    EXPECT_EQ(simulator.statistics.packing_fraction_simulator,
              ((4.1887902047863905 * 0.1) * 0.1) * 0.1);
}

// ---- Exact overlap test for any cell size and separation ----

// Squared distance of two centres, the minimum image found by rounding.
double brute_force_distance_squared(const MCDomain& domain, const Vector3d& a, const Vector3d& b) {
    // Maps a difference to its nearest image by rounding, so d = 0.9 in a box of 1 becomes 0.9 - 1
    // = -0.1; walled domains keep d unchanged.
    const auto axis = [&](double d, double length) {
        return domain.periodic ? d - length * std::round(d / length) : d;
    };
    const double dx = axis(a.x - b.x, domain.length_x);
    const double dy = axis(a.y - b.y, domain.length_y);
    const double dz = axis(a.z - b.z, domain.length_z);
    return dx * dx + dy * dy + dz * dz;
}

// Checks every placed sphere with the strict less-than contact rule used by the overlap cases
// above.
bool brute_force_overlaps(const Simulator& simulator, const Vector3d& p, double radius,
                          double separation) {
    const SphereConfiguration& spheres = *simulator.sphere_configuration;
    for (std::size_t i = 0; i < spheres.radii_values.size(); ++i) {
        const double contact = radius + spheres.radii_values[i] + separation;
        if (brute_force_distance_squared(*simulator.domain, p, spheres.center_positions[i]) <
            contact * contact) {
            return true;
        }
    }
    return false;
}

// The overlap test as it would be with only the cells next to the candidate's cell searched.
bool one_cell_overlap_test(const Simulator& simulator, const Vector3d& p, double radius,
                           double separation) {
    // Asks the grid only for spheres within one cell of the candidate, so it misses a sphere that
    // lies farther out but still within the contact distance.
    const SphereConfiguration& spheres = *simulator.sphere_configuration;
    std::vector<std::uint64_t> neighbours;
    simulator.spatial_grid->append_neighbor_sphere_indices(p, 1, neighbours);
    for (const std::uint64_t i : neighbours) {
        const double contact = radius + spheres.radii_values[i] + separation;
        if (brute_force_distance_squared(*simulator.domain, p, spheres.center_positions[i]) <
            contact * contact) {
            return true;
        }
    }
    return false;
}

struct ReachCase {
    const char* name;
    bool periodic;
    std::vector<double> radii;
    // A value of 0.0 leaves the cells adaptive, sized from the radii as in the other tests.
    double cell_size;
    double separation;
    // The number of spheres each run must reach.
    std::uint64_t spheres;
};

void PrintTo(const ReachCase& c, std::ostream* out) {
    *out << c.name;
}

class ExactOverlap : public ::testing::TestWithParam<ReachCase> {};

// First, no placed pair may be closer than its contact distance, allowing a relative 1e-12 for
// rounding. Then candidates are probed across the whole box.
TEST_P(ExactOverlap, NoPairCloserThanItsContactDistance) {
    const ReachCase& c = GetParam();
    auto options = seeded_options(2718);
    options->spatial_grid_cell_size = c.cell_size;
    options->minimum_center_separation_addition = c.separation;
    options->maximum_spheres = c.spheres;
    Simulator simulator(cube(1.0, c.periodic), std::make_shared<ListRadiusSampler>(c.radii),
                        options);
    simulator.run();
    const SphereConfiguration& spheres = *simulator.sphere_configuration;
    ASSERT_EQ(spheres.radii_values.size(), c.spheres);
    const double largest = *std::max_element(c.radii.begin(), c.radii.end());
    // A reach above 1 confirms that the grid search in this setting must cover more than the
    // adjacent cells.
    ASSERT_GT(simulator.neighbor_reach(largest, c.separation), 1)
        << "the setting must need more than one cell of reach";

    for (std::size_t i = 0; i < spheres.radii_values.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            const double contact = spheres.radii_values[i] + spheres.radii_values[j] + c.separation;
            const double d2 = brute_force_distance_squared(
                *simulator.domain, spheres.center_positions[i], spheres.center_positions[j]);
            ASSERT_GE(d2, contact * contact * (1.0 - 1e-12)) << "spheres " << i << " and " << j;
        }
    }

    // Probe candidates everywhere: the simulator's answer is the brute-force one, while one
    // cell of reach misses overlaps in this setting.
    RandomEngine engine(1);
    int missed_by_one_cell = 0;
    for (int probe = 0; probe < 3000; ++probe) {
        // Probes use their own engine seeded 1 and a margin of the largest radius, leaving the
        // simulator's engine untouched.
        const Vector3d p = simulator.domain->sample_uniform_position(engine, largest);
        const bool expected = brute_force_overlaps(simulator, p, largest, c.separation);
        ASSERT_EQ(simulator.overlaps_any_existing_sphere(p, largest), expected);
        if (expected && !one_cell_overlap_test(simulator, p, largest, c.separation)) {
            ++missed_by_one_cell;
        }
    }
    // At least one miss by the one-cell search shows that agreement with brute force depends on
    // the simulator's wider reach.
    EXPECT_GT(missed_by_one_cell, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ExactOverlap,
    ::testing::Values(
        ReachCase{"FixedSmallCellsPeriodic", true, {0.05}, 0.02, 0.0, 300},
        ReachCase{"FixedSmallCellsWalled", false, {0.05}, 0.02, 0.0, 300},
        ReachCase{"SeparationPeriodic", true, {0.05}, 0.0, 0.02, 200},
        ReachCase{"SeparationWalled", false, {0.05}, 0.0, 0.02, 200},
        // 0.0374 asks for cells of 0.0748, not above 1.25 x 0.06: the cells stay 0.06.
        ReachCase{"GrowingRadiiPeriodic", true, {0.03, 0.0374}, 0.0, 0.0, 800},
        ReachCase{"FixedCellsAndSeparationWalled", false, {0.02, 0.04}, 0.03, 0.01, 600}),
    [](const ::testing::TestParamInfo<ReachCase>& info) { return std::string(info.param.name); });

// With adaptive cells of 2r, no separation and equal spheres, the contact distance 2r is exactly
// one cell, and the expected reach is one.
TEST(ExactOverlap, DefaultOptionsKeepAReachOfOneCell) {
    auto options = seeded_options();
    options->maximum_spheres = 200;
    Simulator simulator = constant_simulator(0.05, cube(1.0, true), options);
    simulator.run();
    EXPECT_EQ(simulator.neighbor_reach(0.05, 0.0), 1);
}

} // namespace
} // namespace velmora
