/*
 * Tests the box factory and the two radius samplers: each validates its inputs at construction,
 * and the samplers report a class count, map a radius to its class and hint the largest radius.
 * Draws are compared against a twin RandomEngine with the same seed. This pins down how much
 * generator output each draw consumes as well as which radius comes out. Refusals are parametrised
 * with the exact invalid_argument message, so the cases also fix the order in which the checks
 * run.
 */
#include "rsa_inputs/box.hpp"
#include "rsa_inputs/radius_samplers.hpp"

#include "expect_message.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {
namespace {

using test_support::expect_error_message;

// NaN and infinity constants used only to build the refusal cases.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The volume is expected exactly as (x * y) * z, so the factory must multiply in that order for
// the doubles to match.
TEST(MakeBox, VolumeIsTheProductOfTheEdges) {
    const MCDomain box = make_box(0.1, 0.2, 0.3, true);
    EXPECT_EQ(box.length_x, 0.1);
    EXPECT_EQ(box.length_y, 0.2);
    EXPECT_EQ(box.length_z, 0.3);
    EXPECT_EQ(box.volume, (0.1 * 0.2) * 0.3);
    EXPECT_TRUE(box.periodic);
    EXPECT_FALSE(make_box(1.0, 1.0, 1.0, false).periodic);
}

struct BoxCase {
    double x, y, z;
    std::string message;
};

class MakeBoxRefuses : public ::testing::TestWithParam<BoxCase> {};

// Each case expects an invalid_argument naming the first edge at fault, or the product when every
// edge passes.
TEST_P(MakeBoxRefuses, WithTheEdgeAtFault) {
    const BoxCase& c = GetParam();
    expect_error_message<std::invalid_argument>([&] { make_box(c.x, c.y, c.z, true); }, c.message);
}

// With -0.0, NaN and infinity together, only length_x is reported, so edges are checked in x, y, z
// order and -0.0 fails the strict test. 1e200 squared overflows to infinity and 1e-200 squared
// underflows to 0, so valid edges can still fail the product check.
INSTANTIATE_TEST_SUITE_P(
    Edges, MakeBoxRefuses,
    ::testing::Values(BoxCase{0.0, 1.0, 1.0, "length_x must be strictly positive and finite."},
                      BoxCase{-1.0, 1.0, 1.0, "length_x must be strictly positive and finite."},
                      BoxCase{1.0, nan, 1.0, "length_y must be strictly positive and finite."},
                      BoxCase{1.0, 1.0, inf, "length_z must be strictly positive and finite."},
                      BoxCase{-0.0, nan, inf, "length_x must be strictly positive and finite."},
                      BoxCase{1e200, 1e200, 1.0,
                              "length_x * length_y * length_z must be positive and finite."},
                      BoxCase{1e-200, 1e-200, 1.0,
                              "length_x * length_y * length_z must be positive and finite."}));

// The radius never varies, yet each draw is expected to advance the engine by exactly one output,
// matched by discarding one from the twin after every draw.
TEST(ConstantRadiusSampler, OneClassOneRadiusOneDrawPerRadius) {
    ConstantRadiusSampler sampler(0.25);
    EXPECT_EQ(sampler.number_of_classes, 1u);
    RandomEngine engine(3);
    RandomEngine expected(3);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(sampler.sample_radius(engine), 0.25);
        expected.discard(1);
        EXPECT_EQ(engine, expected);
    }
    // The hint is the radius itself whatever argument is passed.
    EXPECT_EQ(sampler.max_radius_hint(0.0), 0.25);
    EXPECT_EQ(sampler.class_index_for_radius(0.25), 0);
}

TEST(ConstantRadiusSampler, RefusesRadiiThatAreNotPositiveAndFinite) {
    for (const double radius : {0.0, -0.0, -1.0, nan, inf, -inf}) {
        expect_error_message<std::invalid_argument>([&] { ConstantRadiusSampler{radius}; },
                                                    "radius must be strictly positive and finite.");
    }
}

struct DiscreteCase {
    std::vector<double> radii;
    std::vector<double> fractions;
    std::string message;
};

class DiscreteRadiusSamplerRefuses : public ::testing::TestWithParam<DiscreteCase> {};

// Each case expects the message of the first check that fails, so the case list below fixes the
// checking order.
TEST_P(DiscreteRadiusSamplerRefuses, WithTheFirstFault) {
    const DiscreteCase& c = GetParam();
    expect_error_message<std::invalid_argument>(
        [&] { DiscreteRadiusSampler(c.radii, c.fractions); }, c.message);
}

// The expected messages order the checks: emptiness, each radius, distinctness, the fraction
// count, then each fraction in turn for finiteness and sign. That is why {NaN, -1} reports
// finiteness and {-1, NaN} the sign. In the last case 1e308 + 1e308 overflows to infinity.
INSTANTIATE_TEST_SUITE_P(
    Inputs, DiscreteRadiusSamplerRefuses,
    ::testing::Values(
        DiscreteCase{{}, {}, "radii must not be empty."},
        DiscreteCase{{1.0, 0.0}, {1, 1}, "radii must be strictly positive and finite."},
        DiscreteCase{{-0.0}, {1}, "radii must be strictly positive and finite."},
        DiscreteCase{{nan}, {1}, "radii must be strictly positive and finite."},
        DiscreteCase{{1.0, inf}, {1, 1}, "radii must be strictly positive and finite."},
        DiscreteCase{{1.0, 2.0, 1.0}, {1, 1, 1}, "radii must be distinct."},
        DiscreteCase{{1.0, 2.0}, {nan}, "number_fractions must have the same length as radii."},
        DiscreteCase{{1.0, 2.0}, {1, inf}, "number_fractions must be finite."},
        DiscreteCase{{1.0, 2.0}, {nan, -1}, "number_fractions must be finite."},
        DiscreteCase{{1.0, 2.0}, {-1, nan}, "number_fractions must be non negative."},
        DiscreteCase{{1.0, 2.0}, {0, 0}, "number_fractions must sum to a positive value."},
        DiscreteCase{{1.0, 2.0}, {1e308, 1e308}, "number_fractions must have a finite sum."}));

// Fractions are divided by their sum: 3, 1 and 0 over 4 give 0.75, 0.25 and 0. The bins keep the
// given radius order, not a sorted one, and a fraction of -0.0 passes as non-negative.
TEST(DiscreteRadiusSampler, NormalisesTheFractionsAndKeepsTheBinOrder) {
    const DiscreteRadiusSampler sampler({2.0, 1.0, 3.0}, {3, 1, 0});
    EXPECT_EQ(sampler.number_of_classes, 3u);
    EXPECT_EQ(sampler.radii(), (std::vector<double>{2.0, 1.0, 3.0}));
    EXPECT_EQ(sampler.number_fractions(), (std::vector<double>{0.75, 0.25, 0.0}));
    EXPECT_EQ(DiscreteRadiusSampler({1.0, 2.0}, {-0.0, 1}).number_fractions(),
              (std::vector<double>{0.0, 1.0}));
}

// The class is the position of the radius in the given list, found by exact equality, so 1.5,
// lying between bins, is refused.
TEST(DiscreteRadiusSampler, ClassIsTheBinOfTheRadius) {
    const DiscreteRadiusSampler sampler({2.0, 1.0, 3.0}, {1, 1, 1});
    EXPECT_EQ(sampler.class_index_for_radius(2.0), 0);
    EXPECT_EQ(sampler.class_index_for_radius(1.0), 1);
    EXPECT_EQ(sampler.class_index_for_radius(3.0), 2);
    expect_error_message<std::invalid_argument>([&] { sampler.class_index_for_radius(1.5); },
                                                "radius must be one of the radii of the sampler.");
}

// The hint is the largest radius whose fraction is non-zero: 2.0 when the fraction of 3.0 is 0.
// The argument plays no part, as 5.0 still gives 3.0.
TEST(DiscreteRadiusSampler, HintIsTheLargestRadiusThatCanBeDrawn) {
    EXPECT_EQ(DiscreteRadiusSampler({2.0, 1.0, 3.0}, {1, 1, 0}).max_radius_hint(0.0), 2.0);
    EXPECT_EQ(DiscreteRadiusSampler({2.0, 1.0, 3.0}, {1, 1, 1}).max_radius_hint(5.0), 3.0);
}

// The bin of every draw is the first whose running sum of fractions exceeds the draw, with one
// generator output per radius.
TEST(DiscreteRadiusSampler, EachDrawPicksTheBinOfItsUniformValue) {
    // Running sums of 0.5, 0.75 and 1.0 bound the bins and are the thresholds used in the
    // expectation below.
    DiscreteRadiusSampler sampler({1.0, 2.0, 3.0}, {0.5, 0.25, 0.25});
    RandomEngine engine(11);
    RandomEngine copy(11);
    for (int i = 0; i < 1000; ++i) {
        // The twin engine replays the sampler's consumption, so u is the value the sampler itself
        // sees on this draw.
        const double u = canonical_uniform(copy);
        const double expected = u < 0.5 ? 1.0 : (u < 0.75 ? 2.0 : 3.0);
        ASSERT_EQ(sampler.sample_radius(engine), expected) << "draw " << i << ", u = " << u;
    }
    // The engines still match after 1000 draws only if each draw used exactly what one
    // canonical_uniform call uses.
    EXPECT_EQ(engine, copy);
}

TEST(DiscreteRadiusSampler, BinsOfFractionZeroAreNeverDrawn) {
    DiscreteRadiusSampler sampler({1.0, 2.0, 3.0, 4.0, 5.0}, {0, 1, 0, 3, 0});
    RandomEngine engine(5);
    std::vector<std::size_t> counts(5, 0);
    // With fractions 1 and 3 normalised to 0.25 and 0.75, bin 1 should take a quarter of the
    // 100000 draws.
    const int draws = 100000;
    for (int i = 0; i < draws; ++i) {
        // Each drawn radius is mapped back to its bin, so the counts are per bin.
        ++counts[static_cast<std::size_t>(
            sampler.class_index_for_radius(sampler.sample_radius(engine)))];
    }
    // Bins 0, 2 and 4 have fraction 0, so even one draw there fails the test rather than counting
    // as a rare event.
    EXPECT_EQ(counts[0], 0u);
    EXPECT_EQ(counts[2], 0u);
    EXPECT_EQ(counts[4], 0u);
    // Binomial with p = 1/4: the standard deviation of the count is about 137.
    EXPECT_NEAR(static_cast<double>(counts[1]), 0.25 * draws, 700.0);
}

} // namespace
} // namespace velmora
