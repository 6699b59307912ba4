/*
 * Checks the domain model that turns a cube edge, a list of bin radii, a target volume fraction
 * and per-bin number fractions into whole particle counts, densities, per-bin volume fractions,
 * seeded radius draws and a printed bins table. Each test builds a PYDomain directly and pins its
 * results exactly: refusals by their message text, figures to the last bit, and counts through
 * rounding of the total and the largest-remainder sharing of that total among bins. The helpers
 * `example` and `with_quotient` build domains whose quotient of total particle volume over mean
 * particle volume is known, so expected counts can be worked out by hand. The excess correction is
 * also checked against a literal reference walk on random inputs.
 */
#include "domain_model/py_domain.hpp"

#include "domain_model/largest_remainder.hpp"
#include "expect_message.hpp"
#include "rsa/number_fractions.hpp"
#include "rsa/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numeric>
#include <ostream>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace velmora {
namespace {

using Mode = PYDomain::RoundingMode;

// Non-finite inputs for the constructor and the rounding functions; they appear only as arguments,
// never as expected results.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Fixes the exception type to std::invalid_argument so each refusal below needs only its message
// text.
void expect_invalid(const std::function<void()>& call, const std::string& message) {
    test_support::expect_error_message<std::invalid_argument>(call, message);
}

// The domain of the worked examples: 1 um cube, radii 0.1 um and 0.2 um in the ratio 3 : 1.
PYDomain example(Mode mode = Mode::floor) {
    // Worked figures: volume 1e-18 m^3, mean particle volume 0.75 * 4.19e-21 + 0.25 * 3.35e-20 =
    // 1.152e-20, total particle volume 0.3 * 1e-18, so the quotient is about 26.04 and 26
    // particles result in both modes, expected 19.5 and 6.5 per bin.
    return PYDomain(1e-6, {1e-7, 2e-7}, 0.3, {3.0, 1.0}, mode);
}

// Unit radii in a cube of 100 m, filled so that the total over the mean particle volume is
// `quotient` within a few rounding errors.
PYDomain with_quotient(double quotient, std::vector<double> fractions, Mode mode) {
    const std::size_t n = fractions.size();
    // 4.1887902047863905 is the volume of a unit sphere, as the Volumes test shows, and the cube
    // holds 1e6 m^3; every radius is 1, so the mean particle volume is that same figure whatever
    // the fractions, and total over mean is `quotient`.
    return PYDomain(100.0, std::vector<double>(n, 1.0), quotient * 4.1887902047863905 / 1e6,
                    std::move(fractions), mode);
}

std::int64_t sum(const std::vector<std::int64_t>& counts) {
    // The initial value is an std::int64_t, so std::accumulate adds in 64 bits rather than in int.
    return std::accumulate(counts.begin(), counts.end(), std::int64_t{0});
}

// ---- construction ------------------------------------------------------------------------

struct Refusal {
    // Constructor arguments in order; every refusal is constructed with Mode::floor.
    double size;
    std::vector<double> radii;
    double volume_fraction;
    std::vector<double> number_fractions;
    // Exact text of the first check that the arguments fail.
    std::string message;
};

// Lets gtest name a failing parameter by its message instead of printing the struct's bytes.
void PrintTo(const Refusal& refusal, std::ostream* os) {
    *os << refusal.message;
}

class ConstructionRefusal : public ::testing::TestWithParam<Refusal> {};

// The construction result is discarded; only the exception and its text matter.
TEST_P(ConstructionRefusal, FirstFailingTestDecides) {
    const Refusal& c = GetParam();
    expect_invalid(
        [&] { PYDomain(c.size, c.radii, c.volume_fraction, c.number_fractions, Mode::floor); },
        c.message);
}

// Refusals compare these texts exactly, so their wording must match the domain's character for
// character.
const std::string bad_size = "size must be positive.";
const std::string bad_fraction = "volume_fraction must be in (0, 1].";
const std::string no_radii = "radii must not be empty.";
const std::string bad_radius = "radii must be strictly positive and finite.";
const std::string bad_length = "number_fractions must have the same length as radii.";
const std::string zero_sum = "number_fractions must sum to a positive value.";
const std::string not_finite = "number_fractions must be finite.";
const std::string negative = "number_fractions must be non negative.";
// The last three are checks on derived figures, reached only after every input check has passed,
// as the mixed cases below show.
const std::string bad_volume = "size * size * size must be positive and finite.";
const std::string infinite_sum = "number_fractions must have a finite sum.";
const std::string bad_density = "number_of_particles_total / volume must be finite.";
const std::string bad_bin_fraction =
    "number_of_particles_per_radius * particle_volumes / volume must be finite.";

// Three equal bins of this radius hold about 2^62 particles in a cubic metre at a volume fraction
// of 1; their rounded thirds fall 512 particles short of the total.
constexpr double short_thirds_radius = 3.726924141868461e-07;

// The three short thirds and a bin of zero fraction and radius `radius`: the four remainders are
// all 0, so the correction hands 128 particles to each bin, the last one included.
std::vector<double> short_thirds_and(double radius) {
    // The fourth bin's radius sets the volume of the 128 particles it is handed: 1e102 makes its
    // volume fraction overflow and is refused, 1e101 stays finite and is accepted.
    return {short_thirds_radius, short_thirds_radius, short_thirds_radius, radius};
}

// The mixed cases fix the order of checks: size, volume_fraction, empty radii, each radius,
// length, then each fraction in turn, non-finite or negative as met, and the sum, before any
// derived figure; {-1, nan} reports negative but {nan, -1} reports not finite.
INSTANTIATE_TEST_SUITE_P(
    Messages, ConstructionRefusal,
    ::testing::Values(
        Refusal{0.0, {1.0}, 0.5, {1.0}, bad_size}, Refusal{-1.0, {1.0}, 0.5, {1.0}, bad_size},
        Refusal{nan, {1.0}, 0.5, {1.0}, bad_size}, Refusal{inf, {1.0}, 0.5, {1.0}, bad_size},
        Refusal{-inf, {1.0}, 0.5, {1.0}, bad_size}, Refusal{nan, {}, nan, {nan, nan}, bad_size},
        // A cube whose volume underflows to 0 or overflows, whose single particle's density
        // overflows, with a bad input beside it: the input is reported.
        Refusal{1e-110, {1e-7}, 2.0, {1.0}, bad_fraction},
        Refusal{1e103, {1e-7}, 0.5, {-1.0}, negative}, Refusal{1e200, {}, nan, {nan}, bad_fraction},
        Refusal{1e-110, {}, 0.5, {}, no_radii}, Refusal{1e103, {0.0}, 0.5, {1.0}, bad_radius},
        Refusal{1e-107, {1e-108}, 0.3, {1.0, 1.0}, bad_length},
        Refusal{1e200, {1.0, 2.0}, 0.5, {1e308, 1e308}, infinite_sum},
        // Each alone.
        Refusal{1e-110, {1.0}, 0.5, {1.0}, bad_volume},
        Refusal{1e103, {1.0}, 0.5, {1.0}, bad_volume},
        // 61 particles in a cube of 1e-321 m^3; 5e17 particles of 1e-318 m^3 in one of 1e-300.
        Refusal{1e-107, {1e-108}, 0.3, {1.0}, bad_density},
        Refusal{1e-100, {6.2e-107}, 0.5, {1.0}, bad_density},
        // 128 particles of 4.19e306 m^3 in the zero-fraction bin of a cubic metre.
        Refusal{1.0, short_thirds_and(1e102), 1.0, {1, 1, 1, 0}, bad_bin_fraction},
        Refusal{1.0, {1.0}, 0.0, {1.0}, bad_fraction},
        Refusal{1.0, {1.0}, std::nextafter(1.0, 2.0), {1.0}, bad_fraction},
        Refusal{1.0, {1.0}, nan, {1.0}, bad_fraction},
        Refusal{1.0, {1.0}, inf, {1.0}, bad_fraction}, Refusal{1.0, {}, 0.5, {}, no_radii},
        Refusal{1.0, {1.0, 0.0}, 0.5, {1.0, 1.0}, bad_radius},
        Refusal{1.0, {-0.0}, 0.5, {1.0}, bad_radius},
        Refusal{1.0, {1.0, nan}, 0.5, {1.0, 1.0}, bad_radius},
        Refusal{1.0, {inf}, 0.5, {1.0}, bad_radius},
        Refusal{1.0, {1.0, 2.0}, 0.5, {nan}, bad_length},
        Refusal{1.0, {1.0}, 0.5, {1.0, 1.0}, bad_length},
        Refusal{1.0, {1.0, 2.0}, 0.5, {0.0, 0.0}, zero_sum},
        Refusal{1.0, {1.0, 2.0}, 0.5, {-1.0, nan}, negative},
        Refusal{1.0, {1.0, 2.0}, 0.5, {nan, -1.0}, not_finite},
        Refusal{1.0, {1.0, 2.0}, 0.5, {1.0, inf}, not_finite},
        Refusal{1.0, {1.0, 2.0, 3.0}, 0.5, {1e308, 1e308, 1e308}, infinite_sum}));

TEST(Construction, VolumesAtTheEndsOfTheDoubleRangeAreAccepted) {
    // Cubes near both ends of the double range still have a positive, finite volume; the tiny
    // one holds no particle, so its densities are 0.
    const PYDomain tiny(1e-107, {1.0}, 0.5, {1.0}, Mode::floor);
    EXPECT_GT(tiny.get_volume(), 0.0);
    // A unit sphere is vastly larger than the cube of 1e-321 m^3, so half that volume holds no
    // whole particle and the count floors to 0.
    EXPECT_EQ(tiny.get_particle_densities_per_radius(), std::vector<double>{0.0});
    // 5e102 cubed is 1.25e308, still below the largest double of about 1.8e308.
    EXPECT_EQ(PYDomain(5e102, {1.0}, 0.5, {1.0}, Mode::floor).get_volume(), 1.25e308);
}

TEST(Construction, LargeButFiniteBinVolumeFractionIsAccepted) {
    // 128 particles of 4.19e303 m^3 in the zero-fraction bin of a cubic metre.
    const PYDomain domain(1.0, short_thirds_and(1e101), 1.0, {1, 1, 1, 0}, Mode::floor);
    EXPECT_EQ(domain.get_number_of_particles_per_radius()[3], 128);
    // The cube is 1 m^3, so dividing by the volume leaves count times particle volume unchanged to
    // the bit.
    EXPECT_EQ(domain.get_volume_fraction_per_radius()[3], 128 * domain.get_particle_volumes()[3]);
}

TEST(Construction, VolumeFractionOneIsAccepted) {
    // 1 is the closed upper end of the accepted range (0, 1].
    EXPECT_EQ(PYDomain(1.0, {0.1}, 1.0, {1.0}, Mode::floor).volume_fraction, 1.0);
}

TEST(Construction, EmptyFractionsAreRefusedByTheValidatorItself) {
    std::vector<double> empty;
    // Through the constructor empty radii are reported first; called alone, the validator reports
    // an empty list as a zero sum.
    expect_invalid([&] { validate_and_normalize_number_fractions(empty, 0); }, zero_sum);
}

TEST(Construction, FractionsAreDividedByTheirSum) {
    struct Case {
        std::vector<double> given, stored;
    };
    for (const Case& c : {Case{{2, 2}, {0.5, 0.5}}, Case{{0, 3}, {0, 1}},
                          Case{{3, 1}, {0.75, 0.25}}, Case{{-0.0, 1}, {0, 1}}, Case{{7}, {1}}}) {
        // Equal radii keep the bins apart only by their fractions; the radii must come back
        // untouched.
        PYDomain domain(1.0, std::vector<double>(c.given.size(), 0.1), 0.5, c.given, Mode::floor);
        EXPECT_EQ(domain.number_fractions, c.stored);
        EXPECT_EQ(domain.radii, std::vector<double>(c.given.size(), 0.1));
    }
}

TEST(Construction, BinsKeepTheCallersOrder) {
    // The repeated radius 0.3 stays two separate bins in the given places, neither merged nor
    // sorted, and 1, 2, 1 normalise to quarters and a half.
    PYDomain domain(1.0, {0.3, 0.1, 0.3}, 0.5, {1, 2, 1}, Mode::round);
    EXPECT_EQ(domain.radii, (std::vector<double>{0.3, 0.1, 0.3}));
    EXPECT_EQ(domain.number_fractions, (std::vector<double>{0.25, 0.5, 0.25}));
    EXPECT_EQ(domain.rounding_mode, Mode::round);
}

// ---- volumes -----------------------------------------------------------------------------

TEST(Volumes, ExampleFiguresHoldExactly) {
    const PYDomain domain = example();
    // The cube of 1e-6 is not exactly 1e-18 in doubles; exact equality pins the order of
    // operations, so reordering a product can shift the last bit and break these checks.
    EXPECT_EQ(domain.get_volume(), 9.999999999999999e-19);
    EXPECT_EQ(domain.get_particle_volumes(),
              (std::vector<double>{4.1887902047863896e-21, 3.3510321638291117e-20}));
    EXPECT_EQ(domain.get_total_particle_volume(), 2.9999999999999994e-19);
    // Number weighted: 0.75 * 4.1887902047863896e-21 + 0.25 * 3.3510321638291117e-20.
    EXPECT_EQ(domain.get_mean_particle_volume_number_weighted(), 1.1519173063162572e-20);

    const PYDomain unit(2.0, {1.0}, 0.5, {1.0}, Mode::floor);
    EXPECT_EQ(unit.get_volume(), 8.0);
    EXPECT_EQ(unit.get_particle_volumes(), std::vector<double>{4.1887902047863905});
    // Half of the 8 m^3 cube.
    EXPECT_EQ(unit.get_total_particle_volume(), 4.0);
}

// ---- rounding and counts -----------------------------------------------------------------

TEST(Rounding, HalvesGoAwayFromZeroAndFloorRoundsDown) {
    const PYDomain rounding = with_quotient(1.0, {1}, Mode::round);
    const PYDomain flooring = with_quotient(1.0, {1}, Mode::floor);
    // A value outside the named modes rounds the way Mode::round does.
    const PYDomain other = with_quotient(1.0, {1}, static_cast<Mode>(7));
    for (const auto& [x, rounded, floored] :
         std::vector<std::tuple<double, std::int64_t, std::int64_t>>{{2.5, 3, 2},
                                                                     {3.5, 4, 3},
                                                                     {-2.5, -3, -3},
                                                                     {0.49999999999999994, 0, 0},
                                                                     {-0.2, 0, -1}}) {
        // 0.49999999999999994 is the largest double below 0.5; adding 0.5 and flooring would give
        // 1, so it checks that the halfway test is exact.
        EXPECT_EQ(rounding.apply_rounding_scalar(x), rounded) << x;
        EXPECT_EQ(other.apply_rounding_scalar(x), rounded) << x;
        EXPECT_EQ(flooring.apply_rounding_scalar(x), floored) << x;
    }
    // Unlike the scalar form, the vector form turns negative results into 0: floor(-0.2) is -1 as
    // a scalar but 0 here.
    EXPECT_EQ(flooring.apply_rounding_vector({-0.2, 2.7, -5.0}),
              (std::vector<std::int64_t>{0, 2, 0}));
    EXPECT_EQ(rounding.apply_rounding_vector({}), std::vector<std::int64_t>{});
}

TEST(Rounding, ValuesWithoutASigned64BitCountAreRefused) {
    const PYDomain domain = with_quotient(1.0, {1}, Mode::round);
    // The largest double below 2^63 is 2^63 - 1024, which fits; -2^63 is exactly INT64_MIN and
    // fits too.
    EXPECT_EQ(domain.apply_rounding_scalar(0x1.fffffffffffffp62), 0x7ffffffffffffc00);
    EXPECT_EQ(domain.apply_rounding_scalar(-0x1p63), INT64_MIN);
    // 2^63 and the next double below -2^63 lie just outside the signed 64-bit range, so they are
    // refused with the non-finite values.
    for (const double x : {0x1p63, -0x1.0000000000001p63, inf, -inf, nan}) {
        expect_invalid([&] { domain.apply_rounding_scalar(x); },
                       "number of particles is too large.");
    }
    // One unrepresentable entry is enough to refuse the whole vector.
    expect_invalid([&] { domain.apply_rounding_vector({1.0, 0x1p63}); },
                   "number of particles is too large.");
}

TEST(Counts, OneBinTakesEveryParticle) {
    // 41.7 rounds to 42 and the single fraction 5 normalises to 1, so the one bin takes all 42.
    const PYDomain domain = with_quotient(41.7, {5.0}, Mode::round);
    EXPECT_EQ(domain.number_fractions, std::vector<double>{1.0});
    EXPECT_EQ(domain.get_number_of_particles_total(), 42);
    EXPECT_EQ(domain.get_number_of_particles_per_radius(), std::vector<std::int64_t>{42});
}

TEST(Counts, ExampleDomainInBothModes) {
    EXPECT_EQ(example(Mode::floor).get_number_of_particles_total(), 26);
    EXPECT_EQ(example(Mode::round).get_number_of_particles_total(), 26);
    // Expected 19.5 and 6.5: equal remainders keep ascending bin order.
    EXPECT_EQ(example(Mode::floor).get_number_of_particles_per_radius(),
              (std::vector<std::int64_t>{20, 6}));
    // Rounding gives 20 and 7, one too many; the excess also comes off bin 0 first.
    EXPECT_EQ(example(Mode::round).get_number_of_particles_per_radius(),
              (std::vector<std::int64_t>{19, 7}));
}

TEST(Counts, LargestRemaindersReceiveTheDeficit) {
    struct Case {
        double quotient;
        std::vector<double> fractions;
        Mode mode;
        std::vector<std::int64_t> counts;
    };
    for (const Case& c : {
             // Worked: 69.4 floors to 69, 0.75 * 69 = 51.75 and 0.25 * 69 = 17.25 floor to 51 and
             // 17, one short, and the larger remainder 0.75 takes it; in the round cases the
             // zero-fraction bin is never touched.
             Case{69.4, {0.75, 0.25}, Mode::floor, {52, 17}},
             Case{10.2, {1, 1, 1}, Mode::floor, {4, 3, 3}},
             Case{11.3, {1, 0, 1}, Mode::floor, {6, 0, 5}},
             Case{9.1, {1, 0, 2}, Mode::floor, {3, 0, 6}},
             Case{11.3, {1, 0, 1}, Mode::round, {5, 0, 6}},
             Case{5.1, {1, 1, 1, 1, 1, 1}, Mode::round, {0, 1, 1, 1, 1, 1}},
         }) {
        const PYDomain domain = with_quotient(c.quotient, c.fractions, c.mode);
        const std::vector<std::int64_t> counts = domain.get_number_of_particles_per_radius();
        EXPECT_EQ(counts, c.counts) << c.quotient;
        EXPECT_EQ(sum(counts), domain.get_number_of_particles_total());
    }
}

// Seventeen equal remainders: the introsort's partition puts them in the order
// 8, 16, 15, ..., 9, 0, 7, 6, ..., 1.
const std::vector<std::size_t> order_of_17 = {8, 16, 15, 14, 13, 12, 11, 10, 9,
                                              0, 7,  6,  5,  4,  3,  2,  1};

TEST(Counts, SeventeenEqualBinsFollowTheIntrosortOrder) {
    for (std::size_t deficit = 1; deficit < 17; ++deficit) {
        // The total is 17 + deficit, so each bin expects 1 + deficit/17: all floor to 1 with equal
        // remainders, and the first `deficit` bins of order_of_17 receive a second particle.
        const PYDomain domain = with_quotient(17.3 + static_cast<double>(deficit),
                                              std::vector<double>(17, 1.0), Mode::floor);
        const std::vector<std::int64_t> counts = domain.get_number_of_particles_per_radius();
        const std::set<std::size_t> favoured(order_of_17.begin(),
                                             order_of_17.begin() + static_cast<long>(deficit));
        for (std::size_t bin = 0; bin < 17; ++bin) {
            EXPECT_EQ(counts[bin], favoured.count(bin) ? 2 : 1) << deficit << " " << bin;
        }
    }

    // Round: every bin first gets 1 of 16; the excess is taken from the first bin of the order.
    const PYDomain rounding = with_quotient(16.2, std::vector<double>(17, 1.0), Mode::round);
    std::vector<std::int64_t> expected(17, 1);
    // Bin 8 leads order_of_17, so it alone gives back the excess particle.
    expected[8] = 0;
    EXPECT_EQ(rounding.get_number_of_particles_per_radius(), expected);
}

TEST(Counts, ExcessIsTakenInAscendingRemainderOrder) {
    // Expected 0.5 in each of six bins and a total of 3, all rounded up: three taken, ascending.
    const PYDomain domain = with_quotient(3.1, std::vector<double>(6, 1.0), Mode::round);
    // 3.1 gives a total of 3; each sixth, 0.5, rounds up to 1, making 6, and the excess of 3 comes
    // off the first three bins.
    EXPECT_EQ(domain.get_number_of_particles_per_radius(),
              (std::vector<std::int64_t>{0, 0, 0, 1, 1, 1}));
}

TEST(Counts, ExcessSkipsEmptyBinsAndRunsThroughTheOrderAgain) {
    // About 2^62 particles in five equal bins and an empty one: the fifths, rounded down, still
    // exceed the total by 384, so the walk passes 77 times over the five bins that hold particles.
    const PYDomain domain(1.0, std::vector<double>(6, 3.726924141868461e-07), 1.0,
                          {1, 0, 1, 1, 1, 1}, Mode::floor);
    const std::int64_t total = domain.get_number_of_particles_total();
    const auto floored = static_cast<std::int64_t>(
        std::floor(domain.number_fractions[0] * static_cast<double>(total)));
    // Near 9.2e17 doubles are 128 apart, so each floored fifth can overshoot by whole steps of
    // 128; 384 is three of them.
    ASSERT_EQ(5 * floored - total, 384);
    // 384 = 5 * 76 + 4: 76 full passes over the five bins with particles, then one more particle
    // from the first four of the order; the empty bin is skipped every pass.
    EXPECT_EQ(domain.get_number_of_particles_per_radius(),
              (std::vector<std::int64_t>{floored - 77, 0, floored - 77, floored - 77, floored - 77,
                                         floored - 76}));
}

// The excess walk as it reads: round after round through the order, one particle from each bin
// that still holds one.
void take_excess_literally(std::vector<std::int64_t>& counts, const std::vector<std::size_t>& order,
                           std::int64_t excess) {
    // The loop ends only if excess does not exceed the sum of counts, since empty bins are
    // skipped; the caller keeps excess at most the total.
    for (std::size_t k = 0; excess > 0; k = (k + 1) % order.size()) {
        std::int64_t& count = counts[order[k]];
        if (count > 0) {
            --count;
            --excess;
        }
    }
}

TEST(Counts, ExcessCorrectionEqualsTheLiteralWalk) {
    // Few distinct counts, many of them 0, so that bins run empty together and partial passes
    // end among equal counts; some with large counts, where whole passes are taken at once.
    RandomEngine engine(20261215);
    const auto below = [&engine](std::uint64_t bound) { return engine() % bound; };
    for (int trial = 0; trial < 20000; ++trial) {
        // Every third trial uses up to 300 bins, the others up to 12.
        const std::size_t n = 1 + below(trial % 3 == 0 ? 300 : 12);
        // Every fifth trial has counts near 1e12, where the tested function can take whole passes
        // at once.
        const std::int64_t base = trial % 5 == 0 ? 1000000000000 : 0;
        const std::uint64_t spread = 1 + below(4);
        std::vector<std::int64_t> counts(n);
        for (std::int64_t& count : counts) {
            // About a third of the bins are empty, and the small spread gives many equal counts.
            count = below(3) == 0 ? 0 : base + static_cast<std::int64_t>(below(spread));
        }
        const std::int64_t total = sum(counts);
        // With no particle at all there is no excess to take and the literal walk would never end.
        if (total == 0) {
            continue;
        }
        std::vector<std::size_t> order(n);
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::shuffle(order.begin(), order.end(), engine);
        // Capping at 5000 bounds the literal walk's work; staying at most the total keeps it
        // finite.
        const auto largest_excess = static_cast<std::uint64_t>(std::min<std::int64_t>(total, 5000));
        const auto excess = static_cast<std::int64_t>(1 + below(largest_excess));

        std::vector<std::int64_t> expected = counts;
        take_excess_literally(expected, order, excess);
        // The function under test must end with exactly the counts of the literal walk.
        take_excess_in_order(counts, order, excess);
        ASSERT_EQ(counts, expected) << "trial " << trial;
    }
}

TEST(Counts, DeficitLargerThanTheBinsIsHandedOutInWholeRounds) {
    // About 2^62 particles in three equal bins: the thirds fall short of the total by rounding,
    // 512 particles in all, far more than one per bin.
    const PYDomain domain(1.0, std::vector<double>(3, short_thirds_radius), 1.0, {1, 1, 1},
                          Mode::floor);
    const std::int64_t total = domain.get_number_of_particles_total();
    ASSERT_EQ(total, 4611686018427376640);
    const auto floored = static_cast<std::int64_t>(
        std::floor(domain.number_fractions[0] * static_cast<double>(total)));
    // Near 1.5e18 doubles are 256 apart, so the floored thirds fall two steps short; 512 = 3 * 170
    // + 2, so the first two bins of the order get 171 and the last 170.
    ASSERT_EQ(total - 3 * floored, 512);
    EXPECT_EQ(domain.get_number_of_particles_per_radius(),
              (std::vector<std::int64_t>{floored + 171, floored + 171, floored + 170}));
}

TEST(Counts, HalfAQuotientDependsOnTheMode) {
    // A cube of 4 m and unit radii filled so that total / mean is exactly 2.5.
    const double fraction = 1.308996938995747 / 8;
    const PYDomain rounding(4.0, {1.0}, fraction, {1.0}, Mode::round);
    ASSERT_EQ(rounding.get_total_particle_volume() /
                  rounding.get_mean_particle_volume_number_weighted(),
              2.5);
    EXPECT_EQ(rounding.get_number_of_particles_total(), 3);
    EXPECT_EQ(PYDomain(4.0, {1.0}, fraction, {1.0}, Mode::floor).get_number_of_particles_total(),
              2);
}

TEST(Counts, TooLittleVolumeGivesNoParticles) {
    for (const auto& [quotient, mode] :
         std::vector<std::pair<double, Mode>>{{0.45, Mode::round}, {0.95, Mode::floor}}) {
        // 0.45 rounds and 0.95 floors to a total of 0, and every derived figure must then be 0
        // rather than a refusal.
        const PYDomain domain = with_quotient(quotient, {1, 2}, mode);
        EXPECT_EQ(domain.get_number_of_particles_total(), 0);
        EXPECT_EQ(domain.get_number_of_particles_per_radius(), (std::vector<std::int64_t>{0, 0}));
        EXPECT_EQ(domain.get_particle_densities_per_radius(), (std::vector<double>{0, 0}));
        EXPECT_EQ(domain.get_particle_density_total(), 0.0);
        EXPECT_EQ(domain.get_volume_fraction_per_radius(), (std::vector<double>{0, 0}));
    }
}

TEST(Counts, DensitiesAndFractionsFollowTheCounts) {
    const PYDomain domain = example(Mode::round);
    const double volume = domain.get_volume();
    // Densities come from the rounded counts 19 and 7, not from fractions times the quotient.
    EXPECT_EQ(domain.get_particle_densities_per_radius(),
              (std::vector<double>{19 / volume, 7 / volume}));
    EXPECT_EQ(domain.get_particle_density_total(), 26 / volume);
    EXPECT_EQ(domain.get_volume_fraction_per_radius(),
              (std::vector<double>{(19 * 4.1887902047863896e-21) / volume,
                                   (7 * 3.3510321638291117e-20) / volume}));
}

TEST(Counts, UnrepresentableCountsAreRefused) {
    const std::string mean = "mean particle volume must be positive.";
    const std::string large = "number of particles is too large.";
    struct Case {
        PYDomain domain;
        std::string message;
    };
    // Underflow leaves a mean volume of 0; an overflowing volume times the zero fraction gives a
    // NaN mean; nanometre spheres need a count far above 2^63.
    for (const Case& c : {
             // every particle volume underflows to 0
             Case{PYDomain(1.0, {1e-120}, 0.5, {1.0}, Mode::floor), mean},
             // 0 times an infinite particle volume
             Case{PYDomain(1.0, {1e-3, 1e103}, 0.5, {1.0, 0.0}, Mode::floor), mean},
             // nanometre spheres in a cubic metre: about 2.4e26 particles
             Case{PYDomain(1.0, {1e-9}, 0.5, {1.0}, Mode::round), large},
         }) {
        // Every query that needs the counts reports the same refusal, so none returns a figure for
        // these domains.
        const PYDomain& d = c.domain;
        expect_invalid([&] { d.get_number_of_particles_total(); }, c.message);
        expect_invalid([&] { d.get_number_of_particles_per_radius(); }, c.message);
        expect_invalid([&] { d.get_particle_densities_per_radius(); }, c.message);
        expect_invalid([&] { d.get_particle_density_total(); }, c.message);
        expect_invalid([&] { d.get_volume_fraction_per_radius(); }, c.message);
        // The table needs the counts, so it refuses too rather than printing partial rows.
        expect_invalid([&] { d.bins_table(6); }, c.message);
    }
}

// ---- radius sampling ---------------------------------------------------------------------

TEST(Sampling, CountMustBePositive) {
    // INT64_MIN is included so that a check done by negation cannot wrap it to a positive count.
    for (const std::int64_t count : {std::int64_t{0}, std::int64_t{-1}, INT64_MIN}) {
        expect_invalid([&] { example().sample_radii(count, 1); }, "number_of_samples must be > 0.");
    }
}

TEST(Sampling, OneBinAlwaysGivesItsRadius) {
    const PYDomain domain(1.0, {0.25}, 0.5, {3.0}, Mode::floor);
    for (const std::uint64_t seed : {std::uint64_t{0}, std::uint64_t{7}, UINT64_MAX}) {
        // With one bin the draw selects nothing, so every seed, 0 and UINT64_MAX among them, gives
        // the same radii.
        EXPECT_EQ(domain.sample_radii(4, seed), std::vector<double>(4, 0.25));
    }
}

TEST(Sampling, DrawsAreReproducibleAndPrefixesAgree) {
    const PYDomain domain(1.0, {1, 2, 3, 4}, 0.5, {1, 2, 3, 4}, Mode::floor);
    const std::vector<double> long_run = domain.sample_radii(50, 0);
    EXPECT_EQ(domain.sample_radii(50, 0), long_run);
    const std::vector<double> short_run = domain.sample_radii(20, 0);
    // A shorter run equals the start of a longer one with the same seed, so draws are consumed in
    // sequence, one per sample.
    EXPECT_TRUE(std::equal(short_run.begin(), short_run.end(), long_run.begin()));
    EXPECT_NE(domain.sample_radii(50, 1), long_run);
}

TEST(Sampling, EachDrawSelectsTheFirstBinNotBelowIt) {
    // Table [0.75, 1.0]: draws of at most 0.75 give bin 0. One generator output per sample.
    const PYDomain domain(1.0, {1.0, 2.0}, 0.5, {0.75, 0.25}, Mode::floor);
    const std::vector<double> samples = domain.sample_radii(1000, 12345);
    RandomEngine engine(12345);
    for (const double sample : samples) {
        // Replays the same engine and seed alongside, so a second generator call per sample would
        // make this fail.
        EXPECT_EQ(sample, canonical_uniform(engine) <= 0.75 ? 1.0 : 2.0);
    }
}

TEST(Sampling, FrequenciesFollowTheFractions) {
    // 0.5, 0 and 1.5 normalise to 0.25, 0 and 0.75, so 50000 ones are expected from 200000 draws.
    const PYDomain domain(1.0, {1.0, 2.0, 3.0}, 0.5, {0.5, 0.0, 1.5}, Mode::floor);
    const std::vector<double> samples = domain.sample_radii(200000, 99);
    const auto ones = std::count(samples.begin(), samples.end(), 1.0);
    EXPECT_EQ(std::count(samples.begin(), samples.end(), 2.0), 0); // zero fraction, middle bin
    EXPECT_EQ(ones + std::count(samples.begin(), samples.end(), 3.0), 200000);
    // Binomial standard deviation sqrt(200000 * 0.25 * 0.75) = 194; allow five of them.
    EXPECT_NEAR(static_cast<double>(ones), 50000.0, 970.0);
}

// ---- bins table --------------------------------------------------------------------------

const std::string example_table =
    "+-----+------------+-----------------------+-----------------+-----------------+-------------"
    "---+------------------------+\n"
    "| bin | radius (m) | particle_volume (m^3) | number_fraction | volume_fraction | "
    "particle_count | number_density (1/m^3) |\n"
    "+-----+------------+-----------------------+-----------------+-----------------+-------------"
    "---+------------------------+\n"
    "|   0 |      1e-07 |           4.18879e-21 |            0.75 |       0.0837758 |             "
    "20 |                  2e+19 |\n"
    "|   1 |      2e-07 |           3.35103e-20 |            0.25 |        0.201062 |             "
    " 6 |                  6e+18 |\n"
    "+-----+------------+-----------------------+-----------------+-----------------+-------------"
    "---+------------------------+\n";

TEST(BinsTable, ExampleIsReproducedByteForByte) {
    EXPECT_EQ(example().bins_table(6), example_table);
    // Negative precisions, INT32_MIN included, give the table of precision 6.
    EXPECT_EQ(example().bins_table(-1), example_table);
    EXPECT_EQ(example().bins_table(INT32_MIN), example_table);
}

// Cells of the data rows, split at the column bars.
std::vector<std::vector<std::string>> data_cells(const std::string& table) {
    std::vector<std::vector<std::string>> rows;
    std::size_t start = 0;
    for (std::size_t end; (end = table.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = table.substr(start, end - start);
        // Skips the border lines, which start with '+', and the header, which contains "bin".
        if (line[0] != '|' || line.find("bin") != std::string::npos) {
            continue;
        }
        std::vector<std::string> cells;
        // Each cell lies between two successive bars; the line's last bar has no follower and ends
        // the loop.
        for (std::size_t bar = 0, next; (next = line.find('|', bar + 1)) != std::string::npos;
             bar = next) {
            const std::string cell = line.substr(bar + 1, next - bar - 1);
            // Trims spaces on both sides; this relies on every cell holding a non-space character.
            cells.push_back(
                cell.substr(cell.find_first_not_of(' '),
                            cell.find_last_not_of(' ') - cell.find_first_not_of(' ') + 1));
        }
        rows.push_back(cells);
    }
    return rows;
}

TEST(BinsTable, PrecisionControlsTheSignificantDigits) {
    using Rows = std::vector<std::vector<std::string>>;
    // Precision counts significant digits, while counts and indices stay whole numbers.
    EXPECT_EQ(data_cells(example().bins_table(3)),
              (Rows{{"0", "1e-07", "4.19e-21", "0.75", "0.0838", "20", "2e+19"},
                    {"1", "2e-07", "3.35e-20", "0.25", "0.201", "6", "6e+18"}}));
    // Precision 0 still prints one significant digit.
    EXPECT_EQ(data_cells(example().bins_table(0)),
              (Rows{{"0", "1e-07", "4e-21", "0.8", "0.08", "20", "2e+19"},
                    {"1", "2e-07", "3e-20", "0.2", "0.2", "6", "6e+18"}}));
    EXPECT_EQ(data_cells(example(Mode::round).bins_table(6)),
              (Rows{{"0", "1e-07", "4.18879e-21", "0.75", "0.079587", "19", "1.9e+19"},
                    {"1", "2e-07", "3.35103e-20", "0.25", "0.234572", "7", "7e+18"}}));
    // 17 significant digits show the particle volume as stored.
    EXPECT_EQ(data_cells(example().bins_table(17))[0][2], "4.1887902047863896e-21");
}

TEST(BinsTable, LongCellsWidenTheirColumn) {
    const std::string table = example().bins_table(17);
    const std::string header = table.substr(table.find('\n') + 1);
    // "9.9999999999999995e-08" is 22 characters, the header "radius (m)" 10.
    EXPECT_EQ(header.substr(0, header.find('\n')).substr(0, 38),
              "| bin | radius (m)             | parti");
    // 1 + 5 + 1 + 24 + 1 = 32 characters up to the end of the radius column.
    EXPECT_EQ(table.substr(0, 32), "+-----+------------------------+");
}

TEST(BinsTable, OneBinGivesFiveLines) {
    const std::string table = PYDomain(1.0, {0.1}, 0.5, {2.0}, Mode::floor).bins_table(6);
    // Border, header, border, one row and the closing border.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 5);
    EXPECT_EQ(table.back(), '\n');
    EXPECT_EQ(data_cells(table), (std::vector<std::vector<std::string>>{
                                     {"0", "0.1", "0.00418879", "1", "0.498466", "119", "119"}}));
}

TEST(BinsTable, NaNIsWrittenWithoutASign) {
    // The second bin's particle volume overflows: the mean is infinite, no particles are
    // counted, and its volume fraction 0 * inf is the NaN of x86, whose sign bit is set.
    const PYDomain domain(1.0, {1e-6, 1e103}, 0.5, {1.0, 1e-300}, Mode::floor);
    // The first bin's count and volume fraction are 0 too, since the infinite mean leaves no
    // particles at all.
    EXPECT_EQ(
        domain.bins_table(6),
        "+-----+------------+-----------------------+-----------------+-----------------+-----"
        "-----------+------------------------+\n"
        "| bin | radius (m) | particle_volume (m^3) | number_fraction | volume_fraction | parti"
        "cle_count | number_density (1/m^3) |\n"
        "+-----+------------+-----------------------+-----------------+-----------------+-----"
        "-----------+------------------------+\n"
        "|   0 |      1e-06 |           4.18879e-18 |               1 |               0 |     "
        "         0 |                      0 |\n"
        "|   1 |     1e+103 |                   inf |          1e-300 |             nan |     "
        "         0 |                      0 |\n"
        "+-----+------------+-----------------------+-----------------+-----------------+-----"
        "-----------+------------------------+\n");
}

TEST(BinsTable, HugePrecisionPrintsEveryDoubleExactly) {
    // A precision of 2^31 - 1 must not make the formatter allocate gigabytes.
    const PYDomain domain = example();
    const std::string table = domain.bins_table(INT32_MAX);
    // A precision of 800 already prints each value in full, and INT32_MAX must print the same
    // table.
    EXPECT_EQ(table, domain.bins_table(800));
    // The radius 1e-7 in the exact decimal form of its stored double.
    EXPECT_EQ(data_cells(table)[0][1],
              "9.99999999999999954748111825886258685613938723690807819366455078125e-08");
}

TEST(BinsTable, PrintBinsWritesTheTableToStandardOutput) {
    ::testing::internal::CaptureStdout();
    example().print_bins(6);
    // print_bins writes exactly the text bins_table returns.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), example_table);

    const PYDomain failing(1.0, {1e-120}, 0.5, {1.0}, Mode::floor);
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(failing.print_bins(6), std::invalid_argument);
    // On a refusal nothing reaches standard output, not even the header.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

} // namespace
} // namespace velmora
