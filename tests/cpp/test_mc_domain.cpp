#include "rsa/mc_domain.hpp"

#include "expect_message.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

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

TEST(SampleUniformPosition, WalledMarginBoundsAndRefusal) {
    const MCDomain walled = cube(1.0, false);
    RandomEngine engine(7);
    const RandomEngine before = engine;
    testing::expect_error_message<std::invalid_argument>(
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
