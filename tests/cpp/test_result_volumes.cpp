/*
 * Checks how Result turns a sphere configuration into per-class volumes, volume fractions and
 * particle counts, and which inputs it refuses with a runtime_error. Each test builds a Result
 * with make_result, which ties a fresh domain and configuration together. It then calls one
 * operation and compares whole vectors, whose length is number_of_classes in every accepted case.
 */
#include "rsa/result.hpp"

#include "expect_message.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace velmora {
namespace {

// Centres are only resized to the radius count, so the radii and class sequences are what each
// test varies. The fractions divide by the volume argument, whose default of 100 equals the 10 by
// 10 by 1 edges.
Result make_result(RadiusSequence radii, ClassIndexSequence classes,
                   std::uint64_t number_of_classes, double volume = 100.0) {
    auto domain = std::make_shared<MCDomain>(MCDomain{10.0, 10.0, 1.0, volume, true});
    auto spheres = std::make_shared<SphereConfiguration>();
    spheres->radii_values = std::move(radii);
    spheres->center_positions.resize(spheres->radii_values.size());
    spheres->class_index_values = std::move(classes);
    Result result;
    result.domain = domain;
    result.sphere_configuration = spheres;
    result.number_of_classes = number_of_classes;
    return result;
}

void expect_runtime_error(const std::function<void()>& call, const std::string& message) {
    test_support::expect_error_message<std::runtime_error>(call, message);
}

// With no spheres each class still gets an entry of 0. With no classes both vectors are empty,
// rather than refused as they are when a sphere exists.
TEST(PartialVolumes, EmptyPackingGivesZerosPerClass) {
    Result result = make_result({}, {}, 3);
    result.compute_partial_sphere_volumes();
    EXPECT_EQ(result.partial_volumes, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(result.partial_volume_fractions, (std::vector<double>{0, 0, 0}));

    Result no_classes = make_result({}, {}, 0);
    no_classes.compute_partial_sphere_volumes();
    EXPECT_TRUE(no_classes.partial_volumes.empty());
    EXPECT_TRUE(no_classes.partial_volume_fractions.empty());
}

// Class 0 stays at 0, while class 1 holds twice one sphere's volume and a fraction of that sum
// over 100.
TEST(PartialVolumes, TwoUnitSpheresOfClassOne) {
    Result result = make_result({1.0, 1.0}, {1, 1}, 2);
    result.compute_partial_sphere_volumes();
    EXPECT_EQ(result.partial_volumes, (std::vector<double>{0, 8.377580409572781}));
    EXPECT_EQ(result.partial_volume_fractions, (std::vector<double>{0, 0.08377580409572781}));
}

// An empty class sequence puts every sphere in class 0. The expected sum groups its products left
// to right, and the exact comparison depends on that.
TEST(PartialVolumes, WithoutClassIndicesEverythingIsClassZero) {
    Result result = make_result({1.0, 0.5}, {}, 3);
    result.compute_partial_sphere_volumes();
    EXPECT_EQ(result.partial_volumes[0],
              ((4.1887902047863905 * 1.0) * 1.0) * 1.0 + ((4.1887902047863905 * 0.5) * 0.5) * 0.5);
    EXPECT_EQ(result.partial_volumes[1], 0.0);
    EXPECT_EQ(result.partial_volumes[2], 0.0);
}

// There is no class 0 when number_of_classes is 0, so the sphere's implicit class is refused with
// the same message as an explicit bad index.
TEST(PartialVolumes, WithoutClassIndicesAndNoClassIsRefused) {
    Result result = make_result({1.0}, {}, 0);
    expect_runtime_error([&] { result.compute_partial_sphere_volumes(); },
                         "Invalid class index in class_index_values.");
}

TEST(PartialVolumes, LengthMismatchIsRefused) {
    Result result = make_result({1.0, 1.0, 1.0}, {0, 0}, 1);
    expect_runtime_error([&] { result.compute_partial_sphere_volumes(); },
                         "class_index_values and radii_values must have the same length.");
}

// A zero volume is not refused: class 0 gives a positive volume over 0, which is infinity, and the
// empty class 1 gives 0 over 0, which is NaN.
TEST(PartialVolumes, ZeroDomainVolumeGivesNonFiniteFractions) {
    Result result = make_result({1.0}, {0}, 2, 0.0);
    result.compute_partial_sphere_volumes();
    EXPECT_TRUE(std::isinf(result.partial_volume_fractions[0]));
    EXPECT_TRUE(std::isnan(result.partial_volume_fractions[1]));
}

class InvalidClassIndex : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(InvalidClassIndex, RefusedByBothOperations) {
    Result result = make_result({1.0, 1.0}, {0, GetParam()}, 2);
    expect_runtime_error([&] { result.count_particles_per_class(); },
                         "Invalid class index in class_index_values.");
    expect_runtime_error([&] { result.compute_partial_sphere_volumes(); },
                         "Invalid class index in class_index_values.");
}

// 2 equals number_of_classes and so is one past the last class, -1 is negative, and 1 << 30 lies
// far beyond the range.
INSTANTIATE_TEST_SUITE_P(OutsideRange, InvalidClassIndex, ::testing::Values(2, -1, 1 << 30));

// Indices {2, 0, 2} give counts {1, 0, 2}. With no class indices the counts stay all zero, whereas
// the volumes then go to class 0.
TEST(CountParticlesPerClass, CountsAndEmptyIndices) {
    EXPECT_EQ(make_result({1, 1, 1}, {2, 0, 2}, 3).count_particles_per_class(),
              (std::vector<std::uint64_t>{1, 0, 2}));
    EXPECT_EQ(make_result({1, 1}, {}, 4).count_particles_per_class(),
              (std::vector<std::uint64_t>{0, 0, 0, 0}));
}

} // namespace
} // namespace velmora
