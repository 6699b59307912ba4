// Refusal, before any work, of an allocation larger than the machine's physical memory: on Linux
// such a reservation is often granted, and the process is killed later, when its pages are
// touched. Used by every core that allocates a size known up front.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <utility>

namespace velmora {

// An allocation refused up front. It is a std::bad_alloc, so Python sees MemoryError with the
// message.
class MemoryRequestRefused : public std::bad_alloc {
public:
    explicit MemoryRequestRefused(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// A number of bytes summed from products, saturating at the largest unsigned 64-bit value instead
// of wrapping around.
class ByteCount {
public:
    static constexpr std::uint64_t saturated_bytes = std::numeric_limits<std::uint64_t>::max();

    // Adds the product of the factors (a count of elements and their size in bytes, say).
    template <typename... Factors> ByteCount& add(Factors... factors) {
        if ((... || (std::uint64_t(factors) == 0))) {
            return *this;
        }
        std::uint64_t product = 1;
        const bool wrapped =
            (... || __builtin_mul_overflow(product, std::uint64_t(factors), &product));
        if (wrapped || __builtin_add_overflow(bytes_, product, &bytes_)) {
            bytes_ = saturated_bytes;
        }
        return *this;
    }

    std::uint64_t bytes() const { return bytes_; }
    bool saturated() const { return bytes_ == saturated_bytes; }

private:
    std::uint64_t bytes_ = 0;
};

// Physical memory of the machine in bytes; the saturated count when the system does not say.
inline std::uint64_t physical_memory_bytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) {
        return ByteCount::saturated_bytes;
    }
    return ByteCount{}.add(pages, page_size).bytes();
}

// Throws MemoryRequestRefused when the request exceeds the machine's physical memory.
inline void require_physical_memory(const ByteCount& request) {
    const std::uint64_t physical = physical_memory_bytes();
    if (request.bytes() <= physical) {
        return;
    }
    const std::string size = request.saturated()
                                 ? "more than " + std::to_string(ByteCount::saturated_bytes)
                                 : std::to_string(request.bytes());
    throw MemoryRequestRefused("Cannot allocate " + size + " bytes: the machine has " +
                               std::to_string(physical) + " bytes of physical memory.");
}

} // namespace velmora
