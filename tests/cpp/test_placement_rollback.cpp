// A placement is all or nothing: when an allocation or the sampler's class lookup fails after a
// candidate was accepted, the configuration, the grid and the statistics are as before the
// trial (the attempt counted), the error passes out, and packing goes on without overlaps.
//
// This executable replaces the global allocation functions so that a test can make the k-th
// allocation from now fail.

#include "rsa/simulator.hpp"
#include "rsa/sphere_volume.hpp"
#include "statistics_checks.hpp"
#include "test_samplers.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace {

// Allocations left before one fails; negative: none fails.
long allocations_before_failure = -1;

void* allocate(std::size_t size) {
    if (allocations_before_failure == 0) {
        allocations_before_failure = -1;
        throw std::bad_alloc();
    }
    if (allocations_before_failure > 0) {
        --allocations_before_failure;
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace velmora {
namespace {

// What a failed trial must leave as it was.
struct Snapshot {
    PositionSequence centres;
    RadiusSequence radii;
    ClassIndexSequence classes;
    std::vector<std::vector<std::uint64_t>> listed; // each sphere's cell, as the grid lists it
    std::uint64_t occupied_cells;
    Statistics statistics;
    double placed_volume_sum;
    double largest_radius_placed;

    explicit Snapshot(const Simulator& simulator)
        : centres(simulator.sphere_configuration->center_positions),
          radii(simulator.sphere_configuration->radii_values),
          classes(simulator.sphere_configuration->class_index_values),
          occupied_cells(simulator.spatial_grid ? simulator.spatial_grid->occupied_cell_count : 0),
          statistics(simulator.statistics), placed_volume_sum(simulator.placed_volume_sum()),
          largest_radius_placed(simulator.largest_radius_placed()) {
        for (const Vector3d& centre : centres) {
            const SpatialGridIndex& grid = *simulator.spatial_grid;
            listed.push_back(grid.sphere_indices_in(grid.cell_index_of(centre)));
        }
    }
};

void expect_unchanged_but_the_attempt(const Snapshot& before, const Simulator& simulator) {
    const Snapshot after(simulator);
    const auto same_doubles = [](const PositionSequence& a, const PositionSequence& b) {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(same_doubles(after.centres, before.centres));
    ASSERT_EQ(after.radii, before.radii);
    ASSERT_EQ(after.classes, before.classes);
    ASSERT_EQ(after.listed, before.listed);
    ASSERT_EQ(after.occupied_cells, before.occupied_cells);
    ASSERT_EQ(after.placed_volume_sum, before.placed_volume_sum);
    ASSERT_EQ(after.largest_radius_placed, before.largest_radius_placed);
    Statistics counted = before.statistics;
    ++counted.attempted_insertions;
    ASSERT_TRUE(test_support::same_counts_and_figures(after.statistics, counted));
}

// No two spheres overlap, every sphere is listed once in its cell, and the running packing
// fraction is the one a run computes afresh.
void expect_sound_packing(Simulator& simulator) {
    const SphereConfiguration& spheres = *simulator.sphere_configuration;
    const std::size_t n = spheres.radii_values.size();
    ASSERT_EQ(spheres.center_positions.size(), n);
    ASSERT_EQ(spheres.class_index_values.size(), n);
    ASSERT_EQ(simulator.spatial_grid->sphere_count, n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            const double contact = spheres.radii_values[i] + spheres.radii_values[j];
            ASSERT_GE(simulator.periodic_center_distance_squared(spheres.center_positions[i],
                                                                 spheres.center_positions[j]),
                      contact * contact)
                << i << " overlaps " << j;
        }
    }
    const double running = simulator.statistics.packing_fraction_simulator;
    simulator.options->maximum_attempts = 0;
    const Result result = simulator.run();
    EXPECT_EQ(result.statistics.packing_fraction_geometry, running);
    EXPECT_EQ(result.statistics.sphere_count, n);
}

// Without spare capacity every sequence must allocate to grow, so a placement reaches each of
// its allocations and the failure can strike at any of them.
void release_spare_capacity(Simulator& simulator) {
    SphereConfiguration& spheres = *simulator.sphere_configuration;
    spheres.center_positions.shrink_to_fit();
    spheres.radii_values.shrink_to_fit();
    spheres.class_index_values.shrink_to_fit();
    for (std::vector<std::uint32_t>& blocks : simulator.spatial_grid->free_blocks) {
        blocks.shrink_to_fit();
    }
}

// Radii of three sizes, one class each; fails its class lookup when told to.
class FlakyClassSampler : public test_support::ListRadiusSampler {
public:
    FlakyClassSampler() : ListRadiusSampler({0.02, 0.035, 0.05}) {}
    bool failing = false;
    std::int32_t class_index_for_radius(double radius) const override {
        if (failing) {
            throw std::runtime_error("no class for this radius.");
        }
        return ListRadiusSampler::class_index_for_radius(radius);
    }
};

struct FaultCase {
    bool fixed_cells;   // a grid that is never rebuilt, so its state before a trial is the rule
    bool class_failure; // the class lookup fails rather than an allocation
};

void PrintTo(const FaultCase& fault, std::ostream* out) {
    *out << (fault.fixed_cells ? "fixed cells, " : "adaptive cells, ")
         << (fault.class_failure ? "class lookup fails" : "allocation fails");
}

class FailedPlacement : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FailedPlacement, LeavesNothingBehindAndPackingGoesOn) {
    const FaultCase fault = GetParam();
    auto domain = std::make_shared<MCDomain>(MCDomain{1.0, 1.0, 1.0, 1.0, true});
    auto options = std::make_shared<Options>();
    options->random_seed = 77;
    if (fault.fixed_cells) {
        options->spatial_grid_cell_size = 0.1;
    }
    auto sampler = std::make_shared<FlakyClassSampler>();
    Simulator simulator(domain, sampler, options);
    simulator.attempt_single_insertion_with_radius(0.05); // builds the grid for the largest radius
    std::uint64_t failures = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        release_spare_capacity(simulator);
        const Snapshot before(simulator);
        bool threw = false;
        if (fault.class_failure) {
            sampler->failing = trial % 3 == 0;
        } else {
            allocations_before_failure = trial % 7;
        }
        try {
            simulator.attempt_single_insertion();
        } catch (const std::bad_alloc&) {
            threw = !fault.class_failure;
        } catch (const std::runtime_error& error) {
            threw = fault.class_failure;
            EXPECT_STREQ(error.what(), "no class for this radius.");
        }
        allocations_before_failure = -1;
        sampler->failing = false;
        if (threw) {
            ++failures;
            expect_unchanged_but_the_attempt(before, simulator);
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
        }
    }
    EXPECT_GT(failures, 20u);
    EXPECT_GT(simulator.sphere_configuration->radii_values.size(), 100u);
    expect_sound_packing(simulator);
}

INSTANTIATE_TEST_SUITE_P(Faults, FailedPlacement,
                         ::testing::Values(FaultCase{true, false}, FaultCase{false, false},
                                           FaultCase{true, true}, FaultCase{false, true}));

} // namespace
} // namespace velmora
