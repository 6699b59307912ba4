#include "rsa/mc_domain.hpp"

#include "expect_message.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

namespace velmora {
namespace {

MCDomain cube(double edge, bool periodic) {
    return {edge, edge, edge, edge * edge * edge, periodic};
}

TEST(MinimumImage, PeriodicShiftsOnceAndOnlyBeyondHalfTheEdge) {
    const MCDomain periodic = cube(1.0, true);
    const MCDomain walled = cube(1.0, false);
    EXPECT_DOUBLE_EQ(periodic.minimum_image_displacement(0.6, 1.0), 0.6 - 1.0);
    EXPECT_EQ(walled.minimum_image_displacement(0.6, 1.0), 0.6);
    EXPECT_EQ(periodic.minimum_image_displacement(0.5, 1.0), 0.5);
    EXPECT_EQ(periodic.minimum_image_displacement(-0.5, 1.0), -0.5);
    EXPECT_EQ(periodic.minimum_image_displacement(2.7, 1.0), 2.7 - 1.0);
    EXPECT_EQ(periodic.minimum_image_displacement(-0.7, 1.0), -0.7 + 1.0);
}

TEST(WrapPosition, PeriodicMapsIntoTheBoxWalledLeavesAlone) {
    const MCDomain periodic = cube(1.0, true);
    const Vector3d wrapped = periodic.wrap_position_if_periodic({-0.25, 1.25, 0.5});
    EXPECT_EQ(wrapped.x, 0.75);
    EXPECT_EQ(wrapped.y, 0.25);
    EXPECT_EQ(wrapped.z, 0.5);
    // -1e-20 + 1.0 rounds to 1.0: the wrapped coordinate is the edge itself, not 0.
    EXPECT_EQ(periodic.wrap_position_if_periodic({-1e-20, 0.0, 0.0}).x, 1.0);
    const Vector3d unchanged = cube(1.0, false).wrap_position_if_periodic({-0.25, 1.25, 0.5});
    EXPECT_EQ(unchanged.x, -0.25);
    EXPECT_EQ(unchanged.y, 1.25);
}

// Stands in for the generator where a test needs one particular 64-bit output.
struct FixedOutput {
    std::uint64_t value;
    std::uint64_t operator()() { return value; }
};

TEST(CanonicalUniform, ExtremeOutputs) {
    FixedOutput largest{std::numeric_limits<std::uint64_t>::max()};
    EXPECT_EQ(canonical_uniform(largest), 0.9999999999999999);
    FixedOutput smallest{0};
    EXPECT_EQ(canonical_uniform(smallest), 0.0);
    FixedOutput half{std::uint64_t{1} << 63};
    EXPECT_EQ(canonical_uniform(half), 0.5);
}

// The package's engine against the standard library's MT19937-64: the same outputs from the same
// seed over several regenerations of the state, also after a discard and a reseed.
class EngineAgainstStandard : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(EngineAgainstStandard, GivesTheSameOutputs) {
    const std::uint64_t seed = GetParam();
    RandomEngine engine(seed);
    std::mt19937_64 standard(seed);
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(engine(), standard()) << "output " << i;
    }
    engine.discard(700);
    standard.discard(700);
    ASSERT_EQ(engine(), standard());
    engine.seed(seed ^ 1);
    standard.seed(seed ^ 1);
    for (int i = 0; i < 400; ++i) {
        ASSERT_EQ(engine(), standard()) << "output " << i << " after a reseed";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, EngineAgainstStandard,
    ::testing::Values<std::uint64_t>(0, 1, 5489, 20240601, 0x8000000000000000ULL,
                                     std::numeric_limits<std::uint64_t>::max()));

TEST(Engine, DefaultSeedEqualityAndCountOfOutputs) {
    EXPECT_TRUE(RandomEngine() == RandomEngine(5489));
    EXPECT_EQ(RandomEngine()(), std::mt19937_64()());
    RandomEngine a(3);
    RandomEngine b(3);
    a();
    EXPECT_TRUE(a != b);
    b();
    EXPECT_TRUE(a == b);
    a.discard(400);
    EXPECT_EQ(a.outputs_drawn(), 401u);
}

// From every position of the first three blocks, each of the coming outputs `peek` can show is
// the one the engine then draws, and peeking changes nothing.
TEST(Engine, PeekShowsTheComingOutputsWithoutDrawingThem) {
    constexpr std::size_t positions = 3 * RandomEngine::state_size;
    std::mt19937_64 standard(77);
    std::vector<std::uint64_t> outputs(positions + RandomEngine::peek_range);
    for (std::uint64_t& output : outputs) {
        output = standard();
    }
    RandomEngine engine(77);
    for (std::size_t position = 0; position < positions; ++position) {
        const RandomEngine before = engine;
        for (std::size_t ahead = 0; ahead < RandomEngine::peek_range; ++ahead) {
            ASSERT_EQ(engine.peek(ahead), outputs[position + ahead])
                << "position " << position << ", " << ahead << " ahead";
        }
        ASSERT_TRUE(engine == before);
        ASSERT_EQ(engine(), outputs[position]);
    }
}

// The split conversion must round every 64-bit value as the plain conversion does: to the
// nearest double, ties to even.
void expect_same_rounding(std::uint64_t value) {
    ASSERT_EQ(nearest_double(value), static_cast<double>(value)) << value;
}

TEST(NearestDouble, RoundsLikeTheConversionOfTheWholeValue) {
    std::vector<std::uint64_t> edges = {0, 1, 0xffffffffULL, 0x100000000ULL,
                                        std::numeric_limits<std::uint64_t>::max()};
    // Around each power of two from 2^52 up, where the spacing of doubles passes 1: the exact
    // values, the halfway ties (to even, both ways) and their neighbours.
    for (int exponent = 52; exponent <= 63; ++exponent) {
        const std::uint64_t power = std::uint64_t{1} << exponent;
        const std::uint64_t spacing = exponent <= 53 ? 1 : std::uint64_t{1} << (exponent - 52);
        for (const std::uint64_t base : {power, power + spacing, power + 2 * spacing,
                                         power + 3 * spacing, power - spacing, power - 1}) {
            for (const std::uint64_t half : {spacing / 2, spacing}) {
                for (const std::uint64_t near :
                     {base - half - 1, base - half, base - half + 1, base, base + half - 1,
                      base + half, base + half + 1}) {
                    edges.push_back(near);
                }
            }
        }
    }
    // Just below 2^64, where a value can round up out of the 64-bit range.
    for (std::uint64_t below = 0; below < 4096; ++below) {
        edges.push_back(std::numeric_limits<std::uint64_t>::max() - below);
        edges.push_back((std::uint64_t{1} << 63) + 1024 + below - 2048);
    }
    for (const std::uint64_t value : edges) {
        expect_same_rounding(value);
    }
    RandomEngine engine(2024);
    for (int i = 0; i < 4000000; ++i) {
        const std::uint64_t value = engine();
        expect_same_rounding(value);
        // Short values too: all of them exact below 2^53.
        expect_same_rounding(value >> (i % 64));
    }
}

TEST(SampleUniformPosition, WalledMarginBoundsAndRefusal) {
    const MCDomain walled = cube(1.0, false);
    RandomEngine engine(7);
    const RandomEngine before = engine;
    test_support::expect_error_message<std::invalid_argument>(
        [&] { walled.sample_uniform_position(engine, 0.5); },
        "Margin is too large for the domain size.");
    EXPECT_TRUE(engine == before) << "a refused draw must not advance the generator";
    for (int i = 0; i < 1000; ++i) {
        const Vector3d p = walled.sample_uniform_position(engine, 0.49);
        for (double c : {p.x, p.y, p.z}) {
            EXPECT_GE(c, 0.49);
            EXPECT_LT(c, 0.51);
        }
    }
}

TEST(SampleUniformPosition, PeriodicIgnoresMarginAndNegativeMarginIsZero) {
    const MCDomain periodic = cube(1.0, true);
    RandomEngine engine(11);
    for (int i = 0; i < 1000; ++i) {
        const Vector3d p = periodic.sample_uniform_position(engine, 10.0);
        for (double c : {p.x, p.y, p.z}) {
            EXPECT_GE(c, 0.0);
            EXPECT_LT(c, 1.0);
        }
    }
    RandomEngine a(3), b(3);
    const MCDomain walled = cube(2.0, false);
    const Vector3d negative = walled.sample_uniform_position(a, -1.0);
    const Vector3d zero = walled.sample_uniform_position(b, 0.0);
    EXPECT_EQ(negative.x, zero.x);
    EXPECT_EQ(negative.y, zero.y);
    EXPECT_EQ(negative.z, zero.z);
}

TEST(SampleUniformPosition, EachCoordinateUsesOneOutputInOrder) {
    const MCDomain walled = {4.0, 2.0, 1.0, 8.0, false};
    RandomEngine engine(2024);
    RandomEngine reference = engine;
    const Vector3d p = walled.sample_uniform_position(engine, 0.25);
    EXPECT_EQ(p.x, canonical_uniform(reference) * ((4.0 - 0.25) - 0.25) + 0.25);
    EXPECT_EQ(p.y, canonical_uniform(reference) * ((2.0 - 0.25) - 0.25) + 0.25);
    EXPECT_EQ(p.z, canonical_uniform(reference) * ((1.0 - 0.25) - 0.25) + 0.25);
    EXPECT_TRUE(engine == reference);
}

} // namespace
} // namespace velmora
