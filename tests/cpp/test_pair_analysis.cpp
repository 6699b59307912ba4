#include "rsa/result.hpp"

#include "expect_message.hpp"
#include "kernel_paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace velmora {
namespace {

constexpr double pi = 3.14159265358979323846;

MCDomain box(double lx, double ly, double lz, bool periodic) {
    return {lx, ly, lz, lx * ly * lz, periodic};
}

MCDomain cube(double edge, bool periodic) {
    return box(edge, edge, edge, periodic);
}

Result make_result(const MCDomain& domain, PositionSequence positions, ClassIndexSequence classes,
                   std::uint64_t number_of_classes) {
    auto spheres = std::make_shared<SphereConfiguration>();
    spheres->center_positions = std::move(positions);
    spheres->radii_values.assign(spheres->center_positions.size(), 0.1);
    spheres->class_index_values = std::move(classes);
    Result result;
    result.domain = std::make_shared<MCDomain>(domain);
    result.sphere_configuration = spheres;
    result.number_of_classes = number_of_classes;
    return result;
}

void expect_runtime_error(const std::function<void()>& call, const std::string& message) {
    test_support::expect_error_message<std::runtime_error>(call, message);
}

// ---- pair distances ----

TEST(PairDistances, FewerThanTwoSpheresGiveEmptyVectorsWithoutAnyCheck) {
    for (std::size_t n : {0, 1}) {
        const Result result = make_result(cube(10.0, true), PositionSequence(n), {}, 0);
        const auto [distances, lower, higher] = result.compute_partial_pair_distances(0);
        EXPECT_TRUE(distances.empty());
        EXPECT_TRUE(lower.empty());
        EXPECT_TRUE(higher.empty());
    }
}

TEST(PairDistances, ClassIndicesMustBeSetAndMatchThePositions) {
    const Result missing = make_result(cube(10.0, true), PositionSequence(2), {}, 1);
    expect_runtime_error([&] { missing.compute_partial_pair_distances(0); },
                         "compute_partial_pair_distances requires "
                         "sphere_configuration->class_index_values to be set.");
    const Result short_classes = make_result(cube(10.0, true), PositionSequence(4), {0, 0, 0}, 1);
    expect_runtime_error([&] { short_classes.compute_partial_pair_distances(0); },
                         "class_index_values and center_positions must have the same length.");
}

struct CutCase {
    const char* name;
    MCDomain domain;
    Vector3d second;
    std::vector<double> distances;
};

class PairDistanceCut : public ::testing::TestWithParam<CutCase> {};

// The first sphere sits at (0.5, 0.5, 0.5); the cut is half the smallest edge, strictly.
TEST_P(PairDistanceCut, KeepsOnlyPairsStrictlyInsideHalfTheSmallestEdge) {
    const CutCase& c = GetParam();
    const Result result = make_result(c.domain, {{0.5, 0.5, 0.5}, c.second}, {0, 1}, 2);
    const auto [distances, lower, higher] = result.compute_partial_pair_distances(0);
    EXPECT_EQ(distances, c.distances);
    EXPECT_EQ(lower, std::vector<std::int32_t>(c.distances.size(), 0));
    EXPECT_EQ(higher, std::vector<std::int32_t>(c.distances.size(), 1));
}

INSTANTIATE_TEST_SUITE_P(
    Domains, PairDistanceCut,
    ::testing::Values(
        CutCase{"PeriodicAcrossTheBoundary", cube(10.0, true), {9.5, 0.5, 0.5}, {1.0}},
        CutCase{"WalledSameCentresBeyondCut", cube(10.0, false), {9.5, 0.5, 0.5}, {}},
        CutCase{"WalledExactlyHalfTheEdge", cube(10.0, false), {5.5, 0.5, 0.5}, {}},
        CutCase{"PeriodicExactlyHalfTheEdge", cube(10.0, true), {5.5, 0.5, 0.5}, {}},
        CutCase{"WalledJustInside", cube(10.0, false), {0.5, 4.5, 0.5}, {4.0}},
        CutCase{"SmallestEdgeSetsTheCut", box(10.0, 10.0, 4.0, false), {3.5, 0.5, 0.5}, {}},
        CutCase{"InsideTheSmallestEdgeCut", box(10.0, 10.0, 4.0, false), {0.5, 0.5, 2.0}, {1.5}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PairDistances, PairsInIndexOrderWithTheirClassesCopiedUnchecked) {
    // Class index 7 is far beyond number_of_classes: the distances neither check nor use it.
    const Result result = make_result(
        cube(10.0, false), {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 3}}, {0, 7, -1, 2}, 1);
    const auto [distances, lower, higher] = result.compute_partial_pair_distances(0);
    EXPECT_EQ(distances, (std::vector<double>{1.0, 2.0, 3.0, std::sqrt(5.0), std::sqrt(10.0),
                                              std::sqrt(13.0)}));
    EXPECT_EQ(lower, (std::vector<std::int32_t>{0, 0, 0, 7, 7, -1}));
    EXPECT_EQ(higher, (std::vector<std::int32_t>{7, -1, 2, -1, 2, 2}));
}

TEST(PairDistances, BudgetCountsKeptPairsOnly) {
    // (0, 1) lies beyond the cut of 5 m, so the single allowed pair is (0, 2), then (1, 2).
    const Result result =
        make_result(cube(10.0, false), {{0, 0, 0}, {9, 0, 0}, {4.5, 0, 0}}, {0, 1, 2}, 3);
    const auto [one, lower_one, higher_one] = result.compute_partial_pair_distances(1);
    EXPECT_EQ(one, (std::vector<double>{4.5}));
    EXPECT_EQ(lower_one, (std::vector<std::int32_t>{0}));
    EXPECT_EQ(higher_one, (std::vector<std::int32_t>{2}));
    for (std::uint64_t maximum_pairs : {0, 2, 3, 1000}) {
        const auto [all, lower_all, higher_all] =
            result.compute_partial_pair_distances(maximum_pairs);
        EXPECT_EQ(all, (std::vector<double>{4.5, 4.5}));
        EXPECT_EQ(lower_all, (std::vector<std::int32_t>{0, 1}));
        EXPECT_EQ(higher_all, (std::vector<std::int32_t>{2, 2}));
    }
}

// ---- input checks ----

struct InvalidInputCase {
    const char* name;
    Result result;
    std::uint64_t bins;
    std::string message;
};

class PairCorrelationInputs : public ::testing::TestWithParam<InvalidInputCase> {};

TEST_P(PairCorrelationInputs, AreRefusedBeforeAnyResult) {
    const InvalidInputCase& c = GetParam();
    expect_runtime_error([&] { c.result.compute_partial_pair_correlation_function(c.bins, 0); },
                         c.message);
    if (c.message != "Invalid class index in class_index_values.") {
        expect_runtime_error([&] { c.result.validate_partial_pair_inputs(c.bins); }, c.message);
    }
    expect_runtime_error([&] { c.result.get_uncorrelated_Cij(c.bins); }, c.message);
}

std::vector<InvalidInputCase> invalid_input_cases() {
    const MCDomain domain = cube(10.0, true);
    const PositionSequence two(2);
    MCDomain no_volume = domain;
    no_volume.volume = 0.0;
    MCDomain negative_volume = domain;
    negative_volume.volume = -1.0;
    const std::string too_few = "Need at least two particles to compute partial pair correlation.";
    const std::string no_bins = "number_of_distance_bins must be > 0.";
    const std::string invalid_class = "Invalid class index in class_index_values.";
    return {
        {"NoSphere", make_result(domain, {}, {}, 1), 5, too_few},
        {"OneSphereZeroBins", make_result(domain, {{1, 1, 1}}, {0}, 1), 0, too_few},
        {"ZeroBins", make_result(domain, two, {0, 0}, 1), 0, no_bins},
        {"ZeroBinsBeforeMissingClasses", make_result(domain, two, {}, 0), 0, no_bins},
        {"MissingClasses", make_result(domain, two, {}, 1), 5,
         "class_index_values must be set for partial pair correlation."},
        {"ThreeClassesFourPositions", make_result(domain, PositionSequence(4), {0, 0, 0}, 1), 5,
         "class_index_values {3} and center_positions {4} must have the same length."},
        {"NoClasses", make_result(no_volume, two, {0, 0}, 0), 5, "number_of_classes must be > 0."},
        {"ZeroVolume", make_result(no_volume, two, {0, 0}, 1), 5, "domain->volume must be > 0."},
        {"NegativeVolume", make_result(negative_volume, two, {0, 0}, 1), 5,
         "domain->volume must be > 0."},
        {"ClassEqualToCount", make_result(domain, two, {0, 2}, 2), 5, invalid_class},
        {"NegativeClass", make_result(domain, two, {-1, 0}, 2), 5, invalid_class},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, PairCorrelationInputs, ::testing::ValuesIn(invalid_input_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PairCorrelationInputs, ValidInputsPassAndClassRangeIsNotTheirConcern) {
    const Result result = make_result(cube(10.0, true), PositionSequence(2), {0, 5}, 1);
    EXPECT_NO_THROW(result.validate_partial_pair_inputs(1));
}

// ---- radial grid and building blocks ----

TEST(RadialGrid, BinsOfHalfTheSmallestEdge) {
    const Result result = make_result(box(12.0, 10.0, 14.0, true), {}, {}, 1);
    const RadialGrid grid = result.get_radial_grid(4);
    EXPECT_EQ(grid.r_max, 5.0);
    EXPECT_EQ(grid.dr, 1.25);
    EXPECT_EQ(grid.centers, (std::vector<double>{0.625, 1.875, 3.125, 4.375}));
    ASSERT_EQ(grid.shell_volumes.size(), 4u);
    // Bin k spans [k dr, (k + 1) dr): the shells tile the sphere of radius r_max.
    double sum = 0.0;
    for (std::size_t k = 0; k < 4; ++k) {
        const double inner = 1.25 * static_cast<double>(k);
        const double outer = inner + 1.25;
        EXPECT_DOUBLE_EQ(grid.shell_volumes[k],
                         4.0 / 3.0 * pi * (outer * outer * outer - inner * inner * inner));
        sum += grid.shell_volumes[k];
    }
    EXPECT_DOUBLE_EQ(sum, 4.0 / 3.0 * pi * 125.0);
}

TEST(MinimumImage, AppliesWhateverTheBoundaryFlagAndPerAxisEdge) {
    const Result result = make_result(box(1.0, 2.0, 4.0, false), {}, {}, 1);
    const Vector3d shifted = result.apply_minimum_image({0.6, -1.5, 2.0});
    EXPECT_EQ(shifted.x, 0.6 - 1.0);
    EXPECT_EQ(shifted.y, -1.5 + 2.0);
    EXPECT_EQ(shifted.z, 2.0); // exactly half the edge: no shift
    EXPECT_EQ(result.apply_minimum_image({2.7, 0.0, 0.0}).x, 2.7 - 1.0); // one shift only
}

TEST(ZeroMatrices, HaveTheRequestedShape) {
    const Result result = make_result(cube(1.0, true), {}, {}, 1);
    const ClassPairBins<double> zeros = result.make_zero_matrix_double(2, 3);
    EXPECT_EQ(zeros, ClassPairBins<double>(
                         2, std::vector<std::vector<double>>(2, std::vector<double>(3, 0.0))));
    EXPECT_EQ(result.make_zero_matrix_expected(2, 3), zeros);
    EXPECT_TRUE(result.make_zero_matrix_double(0, 3).empty());
}

struct ScaleCase {
    std::uint64_t n;
    std::uint64_t sampled;
    double scale;
};

class PairSamplingScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(PairSamplingScale, TotalOverSampledOrOne) {
    const Result result = make_result(cube(1.0, true), {}, {}, 1);
    EXPECT_EQ(result.compute_pair_sampling_scale(GetParam().n, GetParam().sampled),
              GetParam().scale);
}

INSTANTIATE_TEST_SUITE_P(Cases, PairSamplingScale,
                         ::testing::Values(ScaleCase{3, 1, 3.0}, ScaleCase{3, 0, 1.0},
                                           ScaleCase{3, 3, 1.0}, ScaleCase{3, 7, 1.0},
                                           ScaleCase{0, 0, 1.0}, ScaleCase{1, 1, 1.0},
                                           ScaleCase{100000, 1000000, 4999.95}));

TEST(GFromHistogram, ScaledCountOverExpectedAndZeroWhereNothingIsExpected) {
    const Result result = make_result(cube(1.0, true), {}, {}, 2);
    const ClassPairBins<std::uint64_t> histogram{{{3, 1}, {4, 0}}, {{4, 5}, {9, 2}}};
    const ClassPairBins<double> expected{{{0.7, 0.0}, {2.0, 1.0}}, {{2.0, -1.0}, {3.0, 0.5}}};
    const ClassPairBins<double> g =
        result.compute_g_from_histogram_and_expected(histogram, expected, 0.1);
    const ClassPairBins<double> wanted{{{(3.0 * 0.1) / 0.7, 0.0}, {(4.0 * 0.1) / 2.0, 0.0}},
                                       {{(4.0 * 0.1) / 2.0, 0.0}, {(9.0 * 0.1) / 3.0, 0.4}}};
    EXPECT_EQ(g, wanted);
}

// ---- histogram and g_ij(r) ----

// Two class-0 spheres 1 m apart across the boundary of a periodic cube of edge 10 m.
Result two_spheres_one_metre_apart() {
    return make_result(cube(10.0, true), {{0.5, 3.0, 3.0}, {9.5, 3.0, 3.0}}, {0, 0}, 1);
}

// Three class-0 spheres in a periodic cube of edge 10 m: (0, 1) 1 m apart, (0, 2) and (1, 2) 2 m.
Result three_spheres_one_and_two_metres_apart() {
    return make_result(cube(10.0, true), {{1, 1, 1}, {2, 1, 1}, {1, 3, 1}}, {0, 0, 0}, 1);
}

TEST(PairCorrelation, TwoSpheresOneMetreApartExactFigure) {
    const Result result = two_spheres_one_metre_apart();
    const auto [centers, g] = result.compute_partial_pair_correlation_function(5, 1000000);
    EXPECT_EQ(centers, (std::vector<double>{0.5, 1.5, 2.5, 3.5, 4.5}));
    ASSERT_EQ(g.size(), 1u);
    ASSERT_EQ(g[0].size(), 1u);
    EXPECT_EQ(g[0][0], (std::vector<double>{0, 34.104630662549006, 0, 0, 0}));
}

TEST(PairCorrelation, WalledBoxBinsNothingBeyondHalfTheEdge) {
    Result result = two_spheres_one_metre_apart();
    result.domain->periodic = false; // now 9 m apart, beyond r_max = 5 m
    const auto [centers, g] = result.compute_partial_pair_correlation_function(5, 0);
    EXPECT_EQ(g[0][0], std::vector<double>(5, 0.0));
}

struct HistogramCase {
    const char* name;
    Result result;
    std::uint64_t bins;
    double r_max;
    double dr;
    std::uint64_t maximum_pairs;
    std::uint64_t examined;
    ClassPairBins<std::uint64_t> histogram;
};

void PrintTo(const HistogramCase& c, std::ostream* out) {
    *out << c.name;
}

class PairHistogram : public ::testing::TestWithParam<HistogramCase> {};

TEST_P(PairHistogram, CountsTheExaminedPairsInTheirBins) {
    const HistogramCase& c = GetParam();
    std::uint64_t examined = 99; // set by the call, whatever it held
    EXPECT_EQ(
        c.result.build_partial_histogram_ordered(c.bins, c.r_max, c.dr, c.maximum_pairs, examined),
        c.histogram);
    EXPECT_EQ(examined, c.examined);
}

std::vector<HistogramCase> histogram_cases() {
    // Two spheres 5 m apart: not below the cut-off.
    const auto half_the_edge_apart = [](bool periodic) {
        return make_result(cube(10.0, periodic), {{1, 2, 3}, {6, 2, 3}}, {0, 0}, 1);
    };
    // Sphere 0's pairs, the first three examined, lie 2.0, 2.5 and 4.0 m apart.
    const Result star = make_result(
        cube(20.0, false), {{0, 0, 0}, {2, 0, 0}, {0, 2.5, 0}, {0, 0, 4}}, {0, 0, 0, 0}, 1);
    // (0,1) 0.5 m apart in bin 0, (0,2) 2.5 m in bin 2, (1,2) 2.0 m in bin 2.
    const Result two_classes =
        make_result(cube(10.0, false), {{1, 1, 1}, {1.5, 1, 1}, {3.5, 1, 1}}, {1, 0, 1}, 2);
    const ClassPairBins<std::uint64_t> in_both_orders{{{0, 0, 0, 0, 0}, {1, 0, 1, 0, 0}},
                                                      {{1, 0, 1, 0, 0}, {0, 0, 2, 0, 0}}};
    const Result three = three_spheres_one_and_two_metres_apart();
    // (0, 1) lies 9 m apart in a walled box: the one examined pair bins nothing.
    const Result far_first_pair =
        make_result(cube(10.0, false), {{0, 0, 0}, {9, 0, 0}, {1, 0, 0}}, {0, 0, 0}, 1);
    const ClassPairBins<std::uint64_t> nothing{{{0, 0, 0, 0, 0}}};
    const ClassPairBins<std::uint64_t> one_metre{{{0, 2, 0, 0, 0}}};
    const ClassPairBins<std::uint64_t> all_three{{{0, 2, 4, 0, 0}}};
    return {
        {"TwoSpheresOneMetreApart", two_spheres_one_metre_apart(), 5, 5.0, 1.0, 0, 1, one_metre},
        {"PeriodicPairAtExactlyHalfTheEdge", half_the_edge_apart(true), 5, 5.0, 1.0, 0, 1, nothing},
        {"WalledPairAtExactlyHalfTheEdge", half_the_edge_apart(false), 5, 5.0, 1.0, 0, 1, nothing},
        // Only 2.0 is binned, although 2.5 and 4.0 have bins.
        {"StopsAtTheCutOff", star, 5, 2.5, 1.0, 3, 3, {{{0, 0, 2, 0, 0}}}},
        // 4.0 falls beyond the last bin.
        {"StopsAtTheLastBin", star, 3, 10.0, 1.0, 3, 3, {{{0, 0, 4}}}},
        {"CrossClassPairsInBothOrders", two_classes, 5, 5.0, 1.0, 0, 3, in_both_orders},
        {"BudgetOfOnePair", three, 5, 5.0, 1.0, 1, 1, one_metre},
        {"NoBudget", three, 5, 5.0, 1.0, 0, 3, all_three},
        {"BudgetOfEveryPair", three, 5, 5.0, 1.0, 3, 3, all_three},
        {"BudgetBeyondEveryPair", three, 5, 5.0, 1.0, 50, 3, all_three},
        {"PairBeyondTheCutSpendsTheBudget", far_first_pair, 5, 5.0, 1.0, 1, 1, nothing},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, PairHistogram, ::testing::ValuesIn(histogram_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PairCorrelation, BudgetScalesTheCounts) {
    // The one examined pair of three, 1 m apart, counts for three.
    const Result result = three_spheres_one_and_two_metres_apart();
    const auto [centers, expected] = result.get_uncorrelated_Cij(5);
    const auto [unused, g] = result.compute_partial_pair_correlation_function(5, 1);
    EXPECT_EQ(g[0][0][0], 0.0);
    EXPECT_EQ(g[0][0][1], (2.0 * 3.0) / expected[0][0][1]);
    EXPECT_EQ(g[0][0][2], 0.0);
}

TEST(PairCorrelation, SingleSphereClassHasNoSameClassCorrelation) {
    const Result result =
        make_result(cube(10.0, true), {{1, 1, 1}, {2, 1, 1}, {1, 2, 1}}, {0, 1, 1}, 3);
    const auto [centers, expected] = result.get_uncorrelated_Cij(5);
    const auto [unused, g] = result.compute_partial_pair_correlation_function(5, 0);
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            if (i == 2 || j == 2 || (i == 0 && j == 0)) {
                EXPECT_EQ(expected[i][j], std::vector<double>(5, 0.0)) << i << j;
                EXPECT_EQ(g[i][j], std::vector<double>(5, 0.0)) << i << j;
            }
        }
    }
    // One sphere of class 0 with two partners of class 1, each pair 1 m apart.
    EXPECT_EQ(expected[0][1][1],
              result.get_radial_grid(5).shell_volumes[1] * ((2.0 / 1000.0) * 1.0));
    EXPECT_EQ(g[0][1][1], 2.0 / expected[0][1][1]);
    EXPECT_EQ(g[1][0][1], g[0][1][1]);
    EXPECT_GT(g[1][1][1] + g[1][1][2], 0.0);
}

// Squared distance of spheres i and j, summed as the pair loops sum it.
double plain_squared_distance(const Result& result, std::size_t i, std::size_t j) {
    const PositionSequence& p = result.sphere_configuration->center_positions;
    Vector3d d{p[j].x - p[i].x, p[j].y - p[i].y, p[j].z - p[i].z};
    if (result.domain->periodic) {
        d = result.apply_minimum_image(d);
    }
    return (d.x * d.x + d.y * d.y) + d.z * d.z;
}

// The pair distances by a plain loop over the pairs in index order.
PairDistances plain_pair_distances(const Result& result, std::uint64_t maximum_pairs) {
    const ClassIndexSequence& classes = result.sphere_configuration->class_index_values;
    const std::size_t n = classes.size();
    const double cut =
        0.5 * std::min({result.domain->length_x, result.domain->length_y, result.domain->length_z});
    PairDistances pairs;
    auto& [distances, lower, higher] = pairs;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            const double d2 = plain_squared_distance(result, i, j);
            if (d2 < cut * cut && (maximum_pairs == 0 || distances.size() < maximum_pairs)) {
                distances.push_back(std::sqrt(d2));
                lower.push_back(classes[i]);
                higher.push_back(classes[j]);
            }
        }
    }
    return pairs;
}

// The histogram by a plain loop over the pairs in index order, each pair counted twice.
ClassPairBins<std::uint64_t> plain_histogram(const Result& result, std::uint64_t bins,
                                             std::uint64_t maximum_pairs, std::uint64_t& visited) {
    const ClassIndexSequence& classes = result.sphere_configuration->class_index_values;
    const std::size_t n = classes.size();
    const std::uint64_t k = result.number_of_classes;
    const RadialGrid grid = result.get_radial_grid(bins);
    ClassPairBins<std::uint64_t> histogram(
        k, std::vector<std::vector<std::uint64_t>>(k, std::vector<std::uint64_t>(bins, 0)));
    visited = 0;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            if (maximum_pairs != 0 && visited == maximum_pairs) {
                break;
            }
            ++visited;
            const double d = std::sqrt(plain_squared_distance(result, i, j));
            const auto bin = static_cast<std::size_t>(d / grid.dr);
            if (d < grid.r_max && bin < bins) {
                ++histogram[classes[i]][classes[j]][bin];
                ++histogram[classes[j]][classes[i]][bin];
            }
        }
    }
    return histogram;
}

// A point uniform in `domain`, drawn x first.
Vector3d random_point(const MCDomain& domain, RandomEngine& engine) {
    return {canonical_uniform(engine) * domain.length_x,
            canonical_uniform(engine) * domain.length_y,
            canonical_uniform(engine) * domain.length_z};
}

// Uniform random centres in `domain` with uniform random classes among `classes`.
Result random_packing(const MCDomain& domain, std::uint64_t seed, std::size_t n,
                      std::uint64_t classes) {
    RandomEngine engine(seed);
    PositionSequence positions(n);
    ClassIndexSequence class_indices(n);
    for (std::size_t s = 0; s < n; ++s) {
        positions[s] = random_point(domain, engine);
        class_indices[s] = static_cast<std::int32_t>(engine() % classes);
    }
    return make_result(domain, positions, class_indices, classes);
}

// Many spheres, so that pairs of one sphere span several of the blocks in which the pair loops
// work, against plain loops over the pairs in index order; budgets end inside a row.
class PairLoopsAgainstPlainLoops : public ::testing::TestWithParam<bool> {
protected:
    PairLoopsAgainstPlainLoops()
        : result(random_packing(box(10.0, 9.0, 8.0, GetParam()), 99, n, 3)) {}

    static constexpr std::size_t n = 700;
    Result result;
};

TEST_P(PairLoopsAgainstPlainLoops, Distances) {
    for (std::uint64_t maximum_pairs : {0, 1, 1000, 30001}) {
        EXPECT_EQ(result.compute_partial_pair_distances(maximum_pairs),
                  plain_pair_distances(result, maximum_pairs))
            << maximum_pairs;
    }
}

// The histogram and the count of examined pairs, for each budget, against the plain loop.
void expect_plain_histogram(const Result& packing, std::uint64_t bins,
                            std::initializer_list<std::uint64_t> budgets) {
    const RadialGrid grid = packing.get_radial_grid(bins);
    for (const std::uint64_t maximum_pairs : budgets) {
        std::uint64_t visited = 0;
        const ClassPairBins<std::uint64_t> wanted =
            plain_histogram(packing, bins, maximum_pairs, visited);
        std::uint64_t examined = 0;
        EXPECT_EQ(packing.build_partial_histogram_ordered(bins, grid.r_max, grid.dr, maximum_pairs,
                                                          examined),
                  wanted)
            << maximum_pairs;
        EXPECT_EQ(examined, visited);
    }
}

TEST_P(PairLoopsAgainstPlainLoops, Histogram) {
    expect_plain_histogram(result, 7, {0, 1, 1000, 30001});
}

// The histogram counts the partners a tile of a few thousand at a time: budgets ending in the
// second and third tile of the first row, early in the second row and deep in the rows.
TEST_P(PairLoopsAgainstPlainLoops, HistogramOverSeveralTilesOfPartners) {
    const Result many = random_packing(box(10.0, 9.0, 8.0, GetParam()), 98, 4500, 3);
    expect_plain_histogram(many, 11, {3000, 4400, 4509, 1000000});
}

INSTANTIATE_TEST_SUITE_P(Domains, PairLoopsAgainstPlainLoops, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Periodic" : "Walled"; });

// Every compiled path of the pair kernels against the plain loops and the portable path, on
// random packings of several sizes, class counts and bin counts; on a lattice whose distances
// fall exactly on bin edges, on the cut and on zero (two spheres at one place); on distances
// next to the edges of bins of width 0.1, where distance * (1 / dr) and distance / dr truncate to
// different bins; on squared distances within a few doubles of the squared cut, where the pairs
// are sorted out before their square roots are taken; and in boxes so small or so large that the
// bin width has no exact reciprocal or the squares lose all digits.
class PairKernelPaths : public ::testing::TestWithParam<std::tuple<bool, KernelPath>> {};

// Spheres on the integer points of a cube of edge 8 (bins of width 1 for 4 bins) and a second
// sphere on the first point.
Result lattice_packing(bool periodic) {
    PositionSequence positions;
    ClassIndexSequence classes;
    for (int x = 0; x < 8; ++x) {
        for (int y = 0; y < 8; ++y) {
            for (int z = 0; z < 4; ++z) {
                positions.push_back(
                    {static_cast<double>(x), static_cast<double>(y), static_cast<double>(2 * z)});
                classes.push_back((x + y + z) % 2);
            }
        }
    }
    positions.push_back(positions.front());
    classes.push_back(1);
    return make_result(cube(8.0, periodic), positions, classes, 2);
}

// Spheres on a line at x = k / 10 and the doubles next to them, in a walled cube of edge 2 (a cut
// of 1, bins of width 0.1 for 10 bins).
Result bin_edge_packing() {
    PositionSequence positions;
    for (int k = 0; k < 10; ++k) {
        const double x = k / 10.0;
        positions.push_back({x, 0.0, 0.0});
        positions.push_back({std::nextafter(x, 2.0), 0.0, 0.0});
        positions.push_back({std::nextafter(x, -1.0), 0.0, 0.0});
    }
    const ClassIndexSequence classes(positions.size(), 0);
    return make_result(cube(2.0, false), positions, classes, 1);
}

// Spheres around the centre of a cube of edge 8 at distances within a few doubles of the cut 4,
// in scattered directions and along the axes.
Result near_cut_packing(bool periodic) {
    const double centre = 4.0;
    PositionSequence positions{{centre, centre, centre}};
    RandomEngine engine(7);
    for (int k = -4; k <= 4; ++k) {
        const double radius = 4.0 + k * 0x1p-50;
        positions.push_back({centre + radius, centre, centre});
        positions.push_back({centre, centre - radius, centre});
        for (int direction = 0; direction < 24; ++direction) {
            Vector3d u{canonical_uniform(engine) - 0.5, canonical_uniform(engine) - 0.5,
                       canonical_uniform(engine) - 0.5};
            const double length = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
            positions.push_back({centre + u.x / length * radius, centre + u.y / length * radius,
                                 centre + u.z / length * radius});
        }
    }
    ClassIndexSequence classes(positions.size());
    for (std::size_t s = 0; s < classes.size(); ++s) {
        classes[s] = static_cast<std::int32_t>(s % 2);
    }
    return make_result(cube(8.0, periodic), positions, classes, 2);
}

void expect_paths_agree(const Result& result, KernelPath path, std::uint64_t bins,
                        std::uint64_t maximum_pairs) {
    const RadialGrid grid = result.get_radial_grid(bins);
    std::uint64_t visited = 0;
    const ClassPairBins<std::uint64_t> wanted =
        plain_histogram(result, bins, maximum_pairs, visited);
    const PairDistances wanted_pairs = plain_pair_distances(result, maximum_pairs);
    std::uint64_t examined = 0;
    std::pair<std::vector<double>, ClassPairBins<double>> portable_g;
    {
        const test_support::ChosenKernelPath portable(KernelPath::portable);
        portable_g = result.compute_partial_pair_correlation_function(bins, maximum_pairs);
    }
    const test_support::ChosenKernelPath chosen(path);
    EXPECT_EQ(
        result.build_partial_histogram_ordered(bins, grid.r_max, grid.dr, maximum_pairs, examined),
        wanted);
    EXPECT_EQ(examined, visited);
    EXPECT_EQ(result.compute_partial_pair_correlation_function(bins, maximum_pairs), portable_g);
    EXPECT_EQ(result.compute_partial_pair_distances(maximum_pairs), wanted_pairs);
}

TEST_P(PairKernelPaths, AgreeWithPlainLoopsAndThePortablePath) {
    const auto [periodic, path] = GetParam();
    if (!processor_runs(path)) {
        GTEST_SKIP() << "the processor cannot run this path";
    }
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::size_t n = 2 + static_cast<std::size_t>(seed * seed * 7 % 600);
        const MCDomain domain = box(6.0 + static_cast<double>(seed % 5), 7.5, 6.5, periodic);
        const Result result = random_packing(domain, seed, n, 1 + seed % 4);
        expect_paths_agree(result, path, 1 + seed * 3 % 40, seed % 3 == 0 ? 0 : seed * 997);
    }
    SCOPED_TRACE("lattice");
    const Result lattice = lattice_packing(periodic);
    for (std::uint64_t bins : {4, 8, 12}) {
        expect_paths_agree(lattice, path, bins, 0);
    }
    SCOPED_TRACE("bin edges");
    expect_paths_agree(bin_edge_packing(), path, 10, 0);
    SCOPED_TRACE("near the cut");
    for (std::uint64_t bins : {1, 7, 64}) {
        expect_paths_agree(near_cut_packing(periodic), path, bins, 0);
    }
    for (const double scale : {1e-302, 1e-150, 1e150, 1e302}) {
        SCOPED_TRACE("box scaled by " + std::to_string(scale));
        // The counts do not depend on the volume, whose product would underflow or overflow.
        MCDomain domain = box(6.0 * scale, 7.5 * scale, 6.5 * scale, periodic);
        domain.volume = 1.0;
        expect_paths_agree(random_packing(domain, 5, 300, 2), path, 9, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(DomainsAndPaths, PairKernelPaths,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::ValuesIn(test_support::every_kernel_path)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Periodic" : "Walled") +
                                    kernel_path_name(std::get<1>(info.param));
                         });

// Uniform random centres (an ideal gas of tiny spheres) in a periodic box: every g_ij(r) is 1
// within the counting noise. Each histogram cell counts each of the pairs in it once (cross
// classes) or twice (same class), so its variance is at most 2 (expected / scale) in units of
// examined pairs; the tolerance is five such standard deviations.
void expect_ideal_gas(std::uint64_t maximum_pairs) {
    RandomEngine engine(20240611);
    const MCDomain domain = box(10.0, 12.0, 11.0, true);
    const std::size_t n = 2400;
    PositionSequence positions(n);
    ClassIndexSequence classes(n);
    for (std::size_t s = 0; s < n; ++s) {
        positions[s] = random_point(domain, engine);
        classes[s] = static_cast<std::int32_t>(s % 3 == 0 ? 0 : 1); // one third, two thirds
    }
    const Result result = make_result(domain, positions, classes, 2);
    const std::uint64_t bins = 12;
    const auto [centers, expected] = result.get_uncorrelated_Cij(bins);
    const auto [unused, g] = result.compute_partial_pair_correlation_function(bins, maximum_pairs);
    const double total = static_cast<double>(n) * static_cast<double>(n - 1) / 2.0;
    const double scale = maximum_pairs == 0 ? 1.0 : total / static_cast<double>(maximum_pairs);
    for (std::size_t i = 0; i < 2; ++i) {
        for (std::size_t j = 0; j < 2; ++j) {
            for (std::size_t k = 0; k < bins; ++k) {
                const double sigma = std::sqrt(2.0 * scale / expected[i][j][k]);
                EXPECT_NEAR(g[i][j][k], 1.0, 5.0 * sigma) << i << j << " bin " << k;
            }
        }
    }
}

TEST(PairCorrelation, IdealGasIsUncorrelated) {
    expect_ideal_gas(0);
}

TEST(PairCorrelation, IdealGasIsUncorrelatedUnderAPairBudget) {
    expect_ideal_gas(1000000);
}

// ---- random pair distance ----

TEST(SampleDistance, DrawsTwoDistinctPositionsAmongTheFirstN) {
    // Only the first two positions may be drawn: the third lies far from both.
    const PositionSequence positions{{0.5, 0, 0}, {9.5, 0, 0}, {5, 5, 5}};
    Result periodic = make_result(cube(10.0, true), {}, {}, 1);
    RandomEngine engine(3);
    for (int draw = 0; draw < 20; ++draw) {
        EXPECT_EQ(periodic.sample_distance(2, positions, engine), 1.0);
    }
    periodic.domain->periodic = false;
    EXPECT_EQ(periodic.sample_distance(2, positions, engine), 9.0);
}

TEST(SampleDistance, EveryPairIsReachable) {
    const PositionSequence positions{{0, 0, 0}, {1, 0, 0}, {0, 3, 0}};
    const Result result = make_result(cube(10.0, false), {}, {}, 1);
    RandomEngine engine(11);
    std::vector<int> seen(3, 0);
    for (int draw = 0; draw < 200; ++draw) {
        const double d = result.sample_distance(3, positions, engine);
        if (d == 1.0) {
            ++seen[0];
        } else if (d == 3.0) {
            ++seen[1];
        } else {
            EXPECT_EQ(d, std::sqrt(10.0));
            ++seen[2];
        }
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
}

TEST(SampleDistance, NeedsTwoToAllPositions) {
    const Result result = make_result(cube(10.0, true), {}, {}, 1);
    const PositionSequence positions(3);
    RandomEngine engine(1);
    for (std::uint64_t n : {0, 1, 4}) {
        expect_runtime_error([&] { result.sample_distance(n, positions, engine); },
                             "sample_distance requires 2 <= n <= number of positions.");
    }
}

} // namespace
} // namespace velmora
