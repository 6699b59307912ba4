#pragma once

#include "rsa/anonymous_pages.hpp"

#include <sys/mman.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace velmora {

// A growable array of trivially copyable elements in private anonymous pages of its own. It
// grows by remapping its pages rather than copying them into a new block, so old and new storage
// never coexist, spare capacity costs address space only until it is written, and nothing it
// gives back stays with malloc. Large arrays ask for transparent huge pages, which shortens the
// page walks of scattered lookups; where the system has them disabled the advice does nothing.
template <typename T> class MappedArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    MappedArray() = default;
    MappedArray(const MappedArray&) = delete;
    MappedArray& operator=(const MappedArray&) = delete;
    MappedArray(MappedArray&& other) noexcept { swap(other); }
    MappedArray& operator=(MappedArray&& other) noexcept {
        MappedArray(std::move(other)).swap(*this);
        return *this;
    }
    ~MappedArray() {
        if (mapped_bytes_ != 0) {
            unmap_anonymous_pages(data_, mapped_bytes_);
        }
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

    // Elements added are all zero bytes. Throws std::bad_alloc, leaving the array as it was.
    void resize(std::size_t count) {
        if (count > max_size()) {
            throw std::bad_alloc();
        }
        if (count * sizeof(T) > mapped_bytes_) {
            remap(count * sizeof(T));
        }
        // Elements beyond the largest size ever reached lie in pages that were never written.
        if (count > size_ && size_ < written_) {
            std::memset(static_cast<void*>(data_ + size_), 0,
                        ((count < written_ ? count : written_) - size_) * sizeof(T));
        }
        size_ = count;
        written_ = count > written_ ? count : written_;
    }

private:
    static constexpr std::size_t huge_page_bytes = std::size_t{2} << 20;

    static constexpr std::size_t max_size() { return (std::size_t{1} << 47) / sizeof(T); }

    void remap(std::size_t bytes) {
        std::size_t target = mapped_bytes_ < page_bytes ? page_bytes : 2 * mapped_bytes_;
        while (target < bytes) {
            target *= 2;
        }
        void* mapped = mapped_bytes_ == 0 ? map_anonymous_pages(target)
                                          : mremap(data_, mapped_bytes_, target, MREMAP_MAYMOVE);
        if (mapped == MAP_FAILED) {
            throw std::bad_alloc();
        }
        if (target >= huge_page_bytes) {
            madvise(mapped, target, MADV_HUGEPAGE);
        }
        data_ = static_cast<T*>(mapped);
        mapped_bytes_ = target;
    }

    void swap(MappedArray& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(written_, other.written_);
        std::swap(mapped_bytes_, other.mapped_bytes_);
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t written_ = 0;
    std::size_t mapped_bytes_ = 0;
};

} // namespace velmora
