/*
 * Tests the checks that refuse memory requests larger than the machine before anything is
 * allocated. ByteCount sums products of sizes and pins at a saturation value instead of wrapping.
 * require_physical_memory compares that count with the system's physical memory and throws a
 * std::bad_alloc whose message the helpers rebuild from sysconf. Result's per-class computations
 * are then shown to throw this refusal rather than try a huge allocation.
 */
#include "rsa/memory_request.hpp"
#include "rsa/result.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace velmora {
namespace {

constexpr std::uint64_t saturated = ByteCount::saturated_bytes;

// Physical memory as page count times page size, the figure physical_memory_bytes must match.
std::uint64_t machine_memory() {
    return static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) *
           static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// Expected refusal text; `size` is either a decimal count or "more than N" once the count has
// saturated.
std::string refusal(const std::string& size) {
    return "Cannot allocate " + size + " bytes: the machine has " +
           std::to_string(machine_memory()) + " bytes of physical memory.";
}

// The message of the std::bad_alloc that `call` throws; fails when it throws nothing.
std::string bad_alloc_message(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::bad_alloc& error) {
        return error.what();
    }
    // Reached only when `call` returns normally.
    ADD_FAILURE() << "no std::bad_alloc";
    return {};
}

TEST(ByteCount, SumsProductsAndSaturatesInsteadOfWrapping) {
    EXPECT_EQ(ByteCount{}.bytes(), 0u);
    EXPECT_EQ(ByteCount{}.add(3, 8).add(2, 5, 7).add(11).bytes(), 24u + 70u + 11u);
    EXPECT_FALSE(ByteCount{}.add(saturated - 1).saturated());
    const std::uint64_t half = std::uint64_t{1} << 32;
    // 2^32 * 2^32 = 2^64 does not fit in 64 bits, so the product saturates.
    EXPECT_TRUE(ByteCount{}.add(half, half).saturated());
    // The whole product is zero, so nothing saturates.
    EXPECT_EQ(ByteCount{}.add(half, half, 0).bytes(), 0u);
    EXPECT_TRUE(ByteCount{}.add(saturated - 1).add(2).saturated());
    // Once saturated, further additions leave the count at the saturation value.
    EXPECT_EQ(ByteCount{}.add(half, half).add(1).bytes(), saturated);
}

TEST(PhysicalMemory, IsWhatTheSystemReports) {
    EXPECT_EQ(physical_memory_bytes(), machine_memory());
}

TEST(RequirePhysicalMemory, RefusesOnlyRequestsBeyondPhysicalMemory) {
    const std::uint64_t physical = machine_memory();
    require_physical_memory(ByteCount{}.add(physical));
    EXPECT_EQ(bad_alloc_message([&] { require_physical_memory(ByteCount{}.add(physical + 1)); }),
              refusal(std::to_string(physical + 1)));
    // saturated * 2 overflows, so the message reads "more than" the saturation value.
    EXPECT_EQ(bad_alloc_message([] { require_physical_memory(ByteCount{}.add(saturated, 2)); }),
              refusal("more than " + std::to_string(saturated)));
    // The same refusal, caught as std::bad_alloc above, has the type MemoryRequestRefused.
    EXPECT_THROW(require_physical_memory(ByteCount{}.add(physical + 1)), MemoryRequestRefused);
}

Result two_sphere_result(std::uint64_t number_of_classes) {
    auto spheres = std::make_shared<SphereConfiguration>();
    spheres->center_positions = {{1, 1, 1}, {2, 2, 2}};
    spheres->radii_values = {0.5, 0.5};
    spheres->class_index_values = {0, 0};
    Result result;
    result.domain = std::make_shared<MCDomain>(MCDomain{10.0, 10.0, 10.0, 1000.0, true});
    result.sphere_configuration = spheres;
    result.number_of_classes = number_of_classes;
    return result;
}

// A class count that only a sampler written in Python can give: the per-class vectors of a
// result are refused before they are allocated.
TEST(ResultMemory, ClassCountsBeyondMemoryAreRefusedUpFront) {
    // 2^40 classes: two per-class vectors of doubles need 2 * 2^40 * 8 = 2^44 bytes, while the
    // pair function's class-by-class bins overflow the count.
    const std::uint64_t classes = std::uint64_t{1} << 40;
    Result result = two_sphere_result(classes);
    EXPECT_EQ(bad_alloc_message([&] { result.compute_partial_sphere_volumes(); }),
              refusal(std::to_string(2 * classes * sizeof(double))));
    // Refused before allocating, so nothing was written.
    EXPECT_TRUE(result.partial_volumes.empty());
    EXPECT_EQ(bad_alloc_message([&] { result.compute_partial_pair_correlation_function(1, 0); }),
              refusal("more than " + std::to_string(saturated)));
    const Result fitting = two_sphere_result(1);
    // With one class the same call fits and returns the four bin centres.
    EXPECT_EQ(fitting.compute_partial_pair_correlation_function(4, 0).first.size(), 4u);
}

} // namespace
} // namespace velmora
