#include "rsa/page_allocator.hpp"
#include "rsa/sphere_configuration.hpp"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <ostream>
#include <vector>

namespace velmora {
namespace {

// AddressSanitizer serves malloc itself, so malloc's own accounting says nothing under it.
#ifdef __SANITIZE_ADDRESS__
constexpr bool malloc_accounting_available = false;
#else
constexpr bool malloc_accounting_available = true;
#endif

// Bytes that malloc has handed out, from its heap and from its own mappings. Blocks in its
// per-thread cache (up to about 1 KiB) count as handed out while they wait there.
std::size_t malloc_bytes_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Whether every page of [block, block + bytes) is mapped in this process.
bool pages_mapped(const void* block, std::size_t bytes) {
    const auto first = reinterpret_cast<std::uintptr_t>(block) / page_bytes * page_bytes;
    const auto end = reinterpret_cast<std::uintptr_t>(block) + bytes;
    std::vector<unsigned char> residency((end - first + page_bytes - 1) / page_bytes);
    errno = 0;
    const int status = mincore(reinterpret_cast<void*>(first), end - first, residency.data());
    EXPECT_TRUE(status == 0 || errno == ENOMEM) << std::strerror(errno);
    return status == 0;
}

// Whether any page of [block, block + bytes) is still mapped: one page at a time, since mincore
// fails for a range as soon as one of its pages is not mapped.
bool any_page_mapped(const void* block, std::size_t bytes) {
    const auto first = reinterpret_cast<std::uintptr_t>(block) / page_bytes * page_bytes;
    const auto end = reinterpret_cast<std::uintptr_t>(block) + bytes;
    for (std::uintptr_t page = first; page < end; page += page_bytes) {
        if (pages_mapped(reinterpret_cast<const void*>(page), 1)) {
            return true;
        }
    }
    return false;
}

struct BlockCase {
    std::size_t count; // of Vector3d
    bool own_pages;    // mapped on its own, unmapped when given back
};

void PrintTo(const BlockCase& c, std::ostream* out) {
    *out << c.count << " Vector3d";
}

constexpr std::size_t threshold_count =
    PageAllocator<Vector3d>::mapped_block_bytes / sizeof(Vector3d);

class PageAllocatorBlock : public ::testing::TestWithParam<BlockCase> {};

TEST_P(PageAllocatorBlock, ComesFromMallocOrFromPagesOfItsOwn) {
    const BlockCase c = GetParam();
    PageAllocator<Vector3d> allocator;
    const std::size_t in_use_before = malloc_bytes_in_use();
    Vector3d* block = allocator.allocate(c.count);
    const std::size_t bytes = c.count * sizeof(Vector3d);
    const std::size_t malloc_growth = malloc_bytes_in_use() - in_use_before;
    for (std::size_t i = 0; i < c.count; ++i) {
        block[i] = {double(i), -double(i), 0.5};
    }
    EXPECT_EQ(block[c.count - 1].y, -double(c.count - 1));
    if (c.own_pages) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % page_bytes, 0u);
        EXPECT_TRUE(pages_mapped(block, bytes));
    }
    if (malloc_accounting_available) {
        if (c.own_pages) {
            EXPECT_EQ(malloc_growth, 0u) << "malloc holds none of it";
        } else {
            EXPECT_GE(malloc_growth, bytes) << "from malloc";
        }
    }
    allocator.deallocate(block, c.count);
    if (c.own_pages) {
        EXPECT_FALSE(any_page_mapped(block, bytes)) << "every page goes back to the system";
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PageAllocatorBlock,
                         ::testing::Values(BlockCase{100, false},
                                           BlockCase{threshold_count - 1, false},
                                           BlockCase{threshold_count, true},
                                           BlockCase{threshold_count + 1, true},
                                           BlockCase{3 * threshold_count + 7, true}));

TEST(PageAllocator, RefusesWhatCannotBeMapped) {
    PageAllocator<Vector3d> allocator;
    EXPECT_THROW(allocator.allocate(std::numeric_limits<std::size_t>::max() / 8), std::bad_alloc);
    EXPECT_THROW(allocator.allocate(std::size_t{1} << 56), std::bad_alloc);
}

// Three sequences growing side by side, as the simulator fills them: malloc must keep none of the
// blocks they outgrow, which would stay resident.
TEST(PageAllocator, GrowingConfigurationLeavesMallocNothing) {
    if (!malloc_accounting_available) {
        GTEST_SKIP() << "malloc's accounting is not available under AddressSanitizer";
    }
    constexpr std::size_t spheres = 300000;
    const std::size_t arena_before = mallinfo2().arena;
    {
        SphereConfiguration configuration;
        for (std::size_t i = 0; i < spheres; ++i) {
            configuration.center_positions.push_back({double(i), 0.0, 0.0});
            configuration.radii_values.push_back(0.5);
            configuration.class_index_values.push_back(0);
        }
        EXPECT_EQ(configuration.center_positions[spheres - 1].x, double(spheres - 1));
    }
    // The heap grows at most by the small blocks, all below the mapping threshold.
    EXPECT_LT(mallinfo2().arena - arena_before, 3 * PageAllocator<char>::mapped_block_bytes);
}

} // namespace
} // namespace velmora
