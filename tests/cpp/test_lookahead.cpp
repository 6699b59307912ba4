// The look-ahead of the simulator: once the grid outgrows the caches, each trial guesses the
// centres of the next two trials from the generator's coming outputs and prefetches their cells.
// A guess may be wrong, but it must change nothing: a run with the look-ahead on (from the
// first trial, or from midway) and the same run with it off leave the same bits everywhere,
// in the packing, the statistics, the generator and the grid.

#include "rsa/simulator.hpp"
#include "rsa_inputs/radius_samplers.hpp"
#include "statistics_checks.hpp"
#include "test_samplers.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace {

// Radii spread uniformly over [smallest, largest], one output a draw. The hint is either the
// largest radius possible, so the cells are sized once, or the largest drawn so far, so the
// grid is rebuilt while the run goes on.
class UniformRadiusSampler : public RadiusSampler {
public:
    UniformRadiusSampler(double smallest, double largest, bool hint_largest_possible)
        : RadiusSampler(1), smallest_(smallest), largest_(largest),
          hint_largest_possible_(hint_largest_possible) {}

    double sample_radius(RandomEngine& engine) override {
        return smallest_ + canonical_uniform(engine) * (largest_ - smallest_);
    }
    double max_radius_hint(double largest_radius_drawn) const override {
        return hint_largest_possible_ ? largest_ : largest_radius_drawn;
    }
    std::int32_t class_index_for_radius(double) const override { return 0; }

private:
    double smallest_;
    double largest_;
    bool hint_largest_possible_;
};

// Draws `outputs_after_placement` outputs after a placement and one after a rejection, the
// first picking one of two radii: a trial then draws as many outputs as the one before only
// when both had the same outcome, so the simulator's guesses of the coming centres are wrong
// at every change. The simulator asks for a class on each placement only.
class OutcomeDependentSampler : public RadiusSampler {
public:
    OutcomeDependentSampler(double small, double large, unsigned outputs_after_placement)
        : RadiusSampler(2), small_(small), large_(large),
          outputs_after_placement_(outputs_after_placement) {}

    double sample_radius(RandomEngine& engine) override {
        const unsigned outputs = placed_since_last_draw_ ? outputs_after_placement_ : 1;
        placed_since_last_draw_ = false;
        const double radius = (engine() & 1) != 0 ? large_ : small_;
        engine.discard(outputs - 1);
        return radius;
    }
    double max_radius_hint(double) const override { return large_; }
    std::int32_t class_index_for_radius(double radius) const override {
        placed_since_last_draw_ = true;
        return radius == large_ ? 1 : 0;
    }

private:
    double small_;
    double large_;
    unsigned outputs_after_placement_;
    mutable bool placed_since_last_draw_ = false;
};

enum class Radii {
    equal,
    discrete,
    varying,
    growing,         // varying, the grid rebuilt as larger radii come
    outcome_guessed, // outcome-dependent, every trial within the range the generator can show
    outcome_beyond,  // outcome-dependent, a trial after a placement beyond that range
};

std::shared_ptr<RadiusSampler> sampler_for(Radii radii) {
    switch (radii) {
    case Radii::equal:
        return std::make_shared<test_support::FixedRadiusSampler>(0.025);
    case Radii::discrete:
        // The built-in sampler of distinct radii: one canonical draw a radius.
        return std::make_shared<DiscreteRadiusSampler>(std::vector<double>{0.015, 0.025, 0.035},
                                                       std::vector<double>{1.0, 1.0, 1.0});
    case Radii::varying:
        return std::make_shared<UniformRadiusSampler>(0.012, 0.04, true);
    case Radii::growing:
        return std::make_shared<UniformRadiusSampler>(0.012, 0.04, false);
    case Radii::outcome_guessed:
        return std::make_shared<OutcomeDependentSampler>(0.02, 0.03, 40);
    case Radii::outcome_beyond:
        return std::make_shared<OutcomeDependentSampler>(0.02, 0.03, 80);
    }
    return nullptr;
}

struct LookAheadCase {
    const char* name;
    Radii radii;
    bool periodic;
    bool enforce_radii_distribution;
    // Edges of the box along y and z; x is 1.
    double length_y = 1.0;
    double length_z = 1.0;
    double cell_size = 0.0; // 0: adaptive
    // The look-ahead starts once the grid has half the bytes it ends with, not at the first trial.
    bool from_midway = false;
};

void PrintTo(const LookAheadCase& c, std::ostream* out) {
    *out << c.name;
}

struct Packing {
    Simulator simulator;
    Result result;
};

Packing pack(const LookAheadCase& c, std::size_t look_ahead_above_bytes) {
    const double volume = c.length_y * c.length_z;
    auto domain =
        std::make_shared<MCDomain>(MCDomain{1.0, c.length_y, c.length_z, volume, c.periodic});
    auto options = std::make_shared<Options>();
    options->random_seed = 918273;
    options->maximum_attempts = 1000000;
    options->target_packing_fraction = 0.25;
    options->maximum_consecutive_rejections = 20000;
    options->spatial_grid_cell_size = c.cell_size;
    options->enforce_radii_distribution = c.enforce_radii_distribution;
    Simulator simulator(domain, sampler_for(c.radii), options);
    simulator.look_ahead_above_bytes = look_ahead_above_bytes;
    Result result = simulator.run();
    return {std::move(simulator), std::move(result)};
}

template <typename T> bool same_bits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Any sequence of plain records: the same length and the same bytes in every element.
template <typename Sequence>
void expect_same_elements(const Sequence& on, const Sequence& off, const std::string& what) {
    ASSERT_EQ(on.size(), off.size()) << what;
    for (std::size_t i = 0; i < on.size(); ++i) {
        if (!same_bits(on[i], off[i])) {
            ADD_FAILURE() << what << " differ first at element " << i;
            return;
        }
    }
}

void expect_same_grid(const SpatialGridIndex& on, const SpatialGridIndex& off) {
    EXPECT_TRUE(same_bits(on.cell_size, off.cell_size));
    EXPECT_TRUE(same_bits(on.length_x, off.length_x));
    EXPECT_TRUE(same_bits(on.length_y, off.length_y));
    EXPECT_TRUE(same_bits(on.length_z, off.length_z));
    EXPECT_EQ(on.periodic, off.periodic);
    EXPECT_EQ(on.single_precision_records, off.single_precision_records);
    EXPECT_EQ(on.number_of_cells_x, off.number_of_cells_x);
    EXPECT_EQ(on.number_of_cells_y, off.number_of_cells_y);
    EXPECT_EQ(on.number_of_cells_z, off.number_of_cells_z);
    EXPECT_EQ(on.sphere_count, off.sphere_count);
    EXPECT_EQ(on.occupied_cell_count, off.occupied_cell_count);
    EXPECT_EQ(on.dense_table_size, off.dense_table_size);
    EXPECT_EQ(on.free_blocks, off.free_blocks);
    expect_same_elements(on.pool_spheres, off.pool_spheres, "grid records");
    expect_same_elements(on.pool_indices, off.pool_indices, "grid indices");
    expect_same_elements(on.sparse_cells, off.sparse_cells, "sparse table entries");
    expect_same_elements(on.dense_cells, off.dense_cells, "dense table entries");
}

class LookAhead : public ::testing::TestWithParam<LookAheadCase> {};

TEST_P(LookAhead, ChangesNoBitOfTheRun) {
    const LookAheadCase& c = GetParam();
    const Packing off = pack(c, std::numeric_limits<std::size_t>::max());
    ASSERT_FALSE(off.simulator.looks_ahead());
    const std::size_t final_bytes = off.simulator.spatial_grid->table_and_record_bytes();
    const Packing on = pack(c, c.from_midway ? final_bytes / 2 : 0);
    // Only a dense table is prefetched from; without one the path would do nothing.
    ASSERT_TRUE(on.simulator.spatial_grid->uses_dense_table());
    ASSERT_TRUE(on.simulator.looks_ahead());

    const SphereConfiguration& a = *on.simulator.sphere_configuration;
    const SphereConfiguration& b = *off.simulator.sphere_configuration;
    EXPECT_GT(b.radii_values.size(), 1000u);
    expect_same_elements(a.center_positions, b.center_positions, "centres");
    expect_same_elements(a.radii_values, b.radii_values, "radii");
    expect_same_elements(a.class_index_values, b.class_index_values, "classes");
    EXPECT_TRUE(
        test_support::same_counts_and_figures(on.simulator.statistics, off.simulator.statistics))
        << "statistics";
    EXPECT_TRUE(test_support::same_counts_and_figures(on.result.statistics, off.result.statistics))
        << "result statistics";
    EXPECT_EQ(on.result.number_of_classes, off.result.number_of_classes);
    expect_same_elements(on.result.partial_volume_fractions, off.result.partial_volume_fractions,
                         "partial volume fractions");
    expect_same_elements(on.result.partial_volumes, off.result.partial_volumes, "partial volumes");
    EXPECT_TRUE(on.simulator.random_engine == off.simulator.random_engine);
    EXPECT_EQ(on.simulator.random_engine.outputs_drawn(),
              off.simulator.random_engine.outputs_drawn());
    EXPECT_TRUE(
        same_bits(on.simulator.largest_radius_drawn(), off.simulator.largest_radius_drawn()));
    EXPECT_TRUE(
        same_bits(on.simulator.largest_radius_placed(), off.simulator.largest_radius_placed()));
    EXPECT_TRUE(same_bits(on.simulator.placed_volume_sum(), off.simulator.placed_volume_sum()));
    expect_same_grid(*on.simulator.spatial_grid, *off.simulator.spatial_grid);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, LookAhead,
    ::testing::Values(
        LookAheadCase{"EqualRadiiPeriodic", Radii::equal, true, true},
        LookAheadCase{"EqualRadiiWalled", Radii::equal, false, false},
        LookAheadCase{"EqualRadiiPeriodicFromMidway", Radii::equal, true, false, 1.0, 1.0, 0.0,
                      true},
        LookAheadCase{"DiscreteRadiiPeriodic", Radii::discrete, true, false},
        LookAheadCase{"DiscreteRadiiWalledFromMidway", Radii::discrete, false, true, 1.0, 1.0, 0.0,
                      true},
        LookAheadCase{"VaryingRadiiPeriodic", Radii::varying, true, false},
        LookAheadCase{"VaryingRadiiWalled", Radii::varying, false, true},
        LookAheadCase{"GrowingRadiiWalled", Radii::growing, false, false},
        LookAheadCase{"GrowingRadiiPeriodic", Radii::growing, true, true},
        LookAheadCase{"OutcomeDependentPeriodic", Radii::outcome_guessed, true, false},
        LookAheadCase{"OutcomeDependentWalled", Radii::outcome_guessed, false, true},
        LookAheadCase{"OutcomeDependentWalledFromMidway", Radii::outcome_guessed, false, false, 1.0,
                      1.0, 0.0, true},
        LookAheadCase{"OutcomeBeyondThePeekRangePeriodic", Radii::outcome_beyond, true, false},
        LookAheadCase{"UnevenBoxFixedCellsPeriodic", Radii::discrete, true, false, 0.6, 0.8, 0.05},
        LookAheadCase{"UnevenBoxFixedCellsWalled", Radii::varying, false, false, 0.8, 0.6, 0.07}),
    [](const ::testing::TestParamInfo<LookAheadCase>& info) { return info.param.name; });

} // namespace
} // namespace velmora
