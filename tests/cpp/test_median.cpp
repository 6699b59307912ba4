/*
 * Checks median_of_positive_values against the median of a sorted copy, comparing bit patterns so
 * that any rounding difference fails. Each input family draws values from a seeded engine, and
 * every count from 1 to 200 plus a few larger ones is tried. The input array must come back
 * unchanged, and reversing it must not change the median. Fixed small cases pin the even-count
 * rule: the two middle values are summed and then halved.
 */
#include "rsa/median.hpp"
#include "sorted_copy_median.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

namespace velmora {
namespace {

using Engine = std::mt19937_64;

using test_support::median_of_sorted_copy;

std::uint64_t bits_of(double value) {
    return __builtin_bit_cast(std::uint64_t, value);
}

double value_of(std::uint64_t bits) {
    return __builtin_bit_cast(double, bits);
}

constexpr std::uint64_t largest_finite_bits = 0x7fefffffffffffff;

// Uniform in [0, bound - 1], so bound must be at least 1; a zero bound would wrap to the full
// 64-bit range.
std::uint64_t draw_below(Engine& engine, std::uint64_t bound) {
    return std::uniform_int_distribution<std::uint64_t>(0, bound - 1)(engine);
}

// A family of inputs: value number `index` drawn from the engine.
struct Family {
    const char* name;
    double (*draw)(Engine& engine, std::size_t index);
};

void PrintTo(const Family& family, std::ostream* out) {
    *out << family.name;
}

const Family families[] = {
    {"UniformInOneOctave",
     [](Engine& engine, std::size_t) {
         return std::uniform_real_distribution<double>(1.0, 2.0)(engine);
     }},
    {"AnyPositiveFinitePattern",
     [](Engine& engine, std::size_t) {
         // 1 plus a draw below the largest finite pattern spans every positive finite double,
         // subnormals included, and never +0 or infinity.
         return value_of(1 + draw_below(engine, largest_finite_bits));
     }},
    {"FewDistinctValues",
     [](Engine& engine, std::size_t) {
         const double values[] = {0.125, 0.1, 3.5};
         return values[draw_below(engine, 3)];
     }},
    {"HalfOfThemEqual",
     [](Engine& engine, std::size_t) {
         // One output picks the branch, so about half the values are exactly 0.3 and the rest are
         // spread around it.
         return draw_below(engine, 2) == 0
                    ? 0.3
                    : std::uniform_real_distribution<double>(0.1, 0.5)(engine);
     }},
    {"AllEqual", [](Engine&, std::size_t) { return 1e-6; }},
    {"DifferingInTheLastBits",
     [](Engine& engine, std::size_t) { return value_of(bits_of(0.01) + draw_below(engine, 4)); }},
    {"AcrossACarryIntoBit31",
     // Values a few units apart whose lowest and highest patterns differ in 32 bits.
     [](Engine& engine, std::size_t) {
         return value_of(bits_of(1.0) + (std::uint64_t{1} << 31) - 2 + draw_below(engine, 4));
     }},
    {"Subnormal",
     [](Engine& engine, std::size_t) {
         // Patterns 1 to 2^52 are every positive subnormal plus the smallest normal, whose pattern
         // is 2^52.
         return value_of(1 + draw_below(engine, std::uint64_t{1} << 52));
     }},
    {"SubnormalAndHuge",
     [](Engine& engine, std::size_t) {
         const double values[] = {std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::max(), 1.0e300};
         return values[draw_below(engine, 4)];
     }},
    {"GrowingWithTheIndex",
     [](Engine&, std::size_t index) { return 1e-3 * static_cast<double>(index + 1); }},
};

class MedianSelection : public ::testing::TestWithParam<Family> {};

// Every count from 1 to 200, then larger ones, each with fresh values; the values are drawn
// in index order, so that a family growing with the index comes sorted, and then reversed.
TEST_P(MedianSelection, SameDoubleAsTheSortedCopy) {
    const Family& family = GetParam();
    Engine engine(20241215);
    std::vector<std::size_t> counts;
    for (std::size_t n = 1; n <= 200; ++n) {
        counts.push_back(n);
    }
    // Sizes on both sides of powers of two, and counts well above the small ones.
    for (std::size_t n : {1023u, 1024u, 4095u, 4096u, 65537u, 100000u}) {
        counts.push_back(n);
    }
    for (const std::size_t n : counts) {
        std::vector<double> values;
        for (std::size_t i = 0; i < n; ++i) {
            values.push_back(family.draw(engine, i));
        }
        // A copy made before the call, so the next assertion can show that the function reordered
        // nothing.
        const std::vector<double> before = values;
        const double median = median_of_positive_values(values.data(), values.size());
        ASSERT_EQ(bits_of(median), bits_of(median_of_sorted_copy(values))) << "n = " << n;
        ASSERT_EQ(values, before) << "the values stay in place, n = " << n;
        // Reversing tests that the result does not depend on order; GrowingWithTheIndex, sorted as
        // drawn, becomes strictly descending.
        std::reverse(values.begin(), values.end());
        ASSERT_EQ(bits_of(median_of_positive_values(values.data(), values.size())), bits_of(median))
            << "reversed, n = " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Families, MedianSelection, ::testing::ValuesIn(families),
                         [](const auto& info) { return std::string(info.param.name); });

struct FixedInput {
    std::vector<double> values;
    double median;
};

TEST(MedianSelection, SmallInputs) {
    const double denorm = std::numeric_limits<double>::denorm_min();
    const double huge = std::numeric_limits<double>::max();
    // Expected medians follow from summing then halving: two largest finite values overflow to
    // infinity; 1.0 and its successor sum to 2 + 2^-52, a tie that rounds to even 2.0, giving 1.0;
    // denorm + 3·denorm is exact, giving 2·denorm.
    const FixedInput cases[] = {
        {{0.7}, 0.7},
        {{0.3, 0.1}, (0.3 + 0.1) * 0.5},
        {{0.4, 0.1, 0.3, 0.2}, 0.25},
        {{0.2, 0.1, 0.2}, 0.2},
        {{denorm, denorm}, denorm},
        {{denorm, 3 * denorm}, 2 * denorm},
        {{huge, huge}, std::numeric_limits<double>::infinity()},
        {{1.0, std::nextafter(1.0, 2.0)}, 1.0},
    };
    for (const FixedInput& c : cases) {
        EXPECT_EQ(bits_of(median_of_positive_values(c.values.data(), c.values.size())),
                  bits_of(c.median))
            << c.values.size() << " values from " << c.values.front();
    }
}

} // namespace
} // namespace velmora
