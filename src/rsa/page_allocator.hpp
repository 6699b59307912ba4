#pragma once

#include "rsa/anonymous_pages.hpp"

#include <cstddef>
#include <limits>
#include <memory>
#include <new>

namespace velmora {

// An allocator that maps each large block as pages of its own and unmaps it when the block is
// given back; smaller blocks come from the default allocator. A growing std::vector with it
// returns every outgrown block to the system at once. With malloc those blocks would stay
// resident in its heap: once a large block has been freed, malloc raises the size from which it
// maps blocks, and the next blocks of that size go to its heap.
template <typename T> class PageAllocator {
    static_assert(alignof(T) <= page_bytes);

public:
    using value_type = T;

    // Blocks of this size or more, give or take an element, are mapped: malloc's own initial
    // threshold, where the partly used last page wastes at most one page in 32.
    static constexpr std::size_t mapped_block_bytes = std::size_t{128} << 10;

    PageAllocator() = default;
    template <typename U> PageAllocator(const PageAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if (!is_mapped(count)) {
            return std::allocator<T>().allocate(count);
        }
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        return static_cast<T*>(map_anonymous_pages(count * sizeof(T)));
    }

    void deallocate(T* block, std::size_t count) noexcept {
        if (is_mapped(count)) {
            unmap_anonymous_pages(block, count * sizeof(T));
        } else {
            std::allocator<T>().deallocate(block, count);
        }
    }

    // Stateless: a block from one allocator may be given back to any other.
    template <typename U> bool operator==(const PageAllocator<U>&) const noexcept { return true; }
    template <typename U> bool operator!=(const PageAllocator<U>&) const noexcept { return false; }

private:
    static bool is_mapped(std::size_t count) { return count >= mapped_block_bytes / sizeof(T); }
};

} // namespace velmora
