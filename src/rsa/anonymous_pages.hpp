// Private anonymous pages straight from the system: whatever they held goes back to it when they
// are unmapped, unlike freed blocks that malloc keeps in its heap.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <new>

namespace velmora {

inline constexpr std::size_t page_bytes = 4096;

// Maps zeroed pages covering `bytes` (> 0). Throws std::bad_alloc when the system refuses.
inline void* map_anonymous_pages(std::size_t bytes) {
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) {
        throw std::bad_alloc();
    }
    return pages;
}

// Gives back pages mapped by map_anonymous_pages with the same `bytes`.
inline void unmap_anonymous_pages(void* pages, std::size_t bytes) noexcept {
    munmap(pages, bytes);
}

} // namespace velmora
