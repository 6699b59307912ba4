#include "rsa/median.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace velmora {

namespace {

// Positive finite doubles order like their bit patterns read as unsigned integers, and equal
// values have equal patterns, so an element of the sorted values can be found as a pattern,
// one digit at a time from the top.
constexpr int digit_bits = 11;
constexpr std::size_t digit_values = std::size_t{1} << digit_bits;
// One slot beyond the digits counts the elements that no longer match the digits found.
constexpr std::size_t slots = digit_values + 1;
// Consecutive elements count into separate tables, so that a run of equal digits does not wait
// on the increment of one counter.
constexpr std::size_t lanes = 4;

std::uint64_t bits_of(double value) {
    return __builtin_bit_cast(std::uint64_t, value);
}

double value_of(std::uint64_t bits) {
    return __builtin_bit_cast(double, bits);
}

// The bits above the lowest `low_bits` (0 to 64).
std::uint64_t high_bits_mask(int low_bits) {
    return low_bits == 64 ? 0 : ~std::uint64_t{0} << low_bits;
}

struct Selected {
    std::uint64_t bits;        // pattern of the element at the rank asked for
    std::size_t smaller_count; // elements strictly smaller than it
};

// Radix selection. All patterns share the leading bits of the lowest and the highest, so the
// digits start below those; each pass then counts the next digit of the elements whose higher
// bits equal those found so far, and the digit whose count covers `rank` is the next one found.
// At most six passes besides the first; the tables take a fixed amount of memory.
Selected select_rank(const double* values, std::size_t count, std::size_t rank) {
    std::uint64_t lowest = ~std::uint64_t{0};
    std::uint64_t highest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t bits = bits_of(values[i]);
        lowest = std::min(lowest, bits);
        highest = std::max(highest, bits);
    }
    if (lowest == highest) {
        return {lowest, 0};
    }
    int unknown_bits = 64 - __builtin_clzll(lowest ^ highest);
    std::uint64_t found = lowest & high_bits_mask(unknown_bits);
    std::size_t smaller_count = 0;
    std::vector<std::size_t> counts(lanes * slots);
    while (unknown_bits > 0) {
        const int width = std::min(unknown_bits, digit_bits);
        const int shift = unknown_bits - width;
        const std::uint64_t found_mask = high_bits_mask(unknown_bits);
        const std::uint64_t digit_mask = (std::uint64_t{1} << width) - 1;
        // The digit of an element that matches, the extra slot for one that does not; written
        // as a mask so that no branch depends on the data.
        const auto slot_of = [found, found_mask, shift, digit_mask](double value) {
            const std::uint64_t bits = bits_of(value);
            const std::uint64_t match_mask = 0 - std::uint64_t{(bits & found_mask) == found};
            return digit_values + ((((bits >> shift) & digit_mask) - digit_values) & match_mask);
        };
        std::fill(counts.begin(), counts.end(), 0);
        std::size_t i = 0;
        for (; i + lanes <= count; i += lanes) {
            for (std::size_t lane = 0; lane < lanes; ++lane) {
                ++counts[lane * slots + slot_of(values[i + lane])];
            }
        }
        for (; i < count; ++i) {
            ++counts[slot_of(values[i])];
        }
        for (std::uint64_t digit = 0;; ++digit) {
            std::size_t digit_count = 0;
            for (std::size_t lane = 0; lane < lanes; ++lane) {
                digit_count += counts[lane * slots + digit];
            }
            if (smaller_count + digit_count > rank) {
                found |= digit << shift;
                break;
            }
            smaller_count += digit_count;
        }
        unknown_bits = shift;
    }
    return {found, smaller_count};
}

// The largest pattern below `bound`; some element must lie below it.
std::uint64_t largest_bits_below(const double* values, std::size_t count, std::uint64_t bound) {
    std::uint64_t largest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t bits = bits_of(values[i]);
        largest = bits < bound ? std::max(largest, bits) : largest;
    }
    return largest;
}

} // namespace

double median_of_positive_values(const double* values, std::size_t count) {
    const std::size_t middle = count / 2;
    const Selected upper = select_rank(values, count, middle);
    if (count % 2 == 1) {
        return value_of(upper.bits);
    }
    // Element middle - 1 equals element middle unless exactly `middle` elements are smaller,
    // and then it is the largest of those.
    const std::uint64_t lower_bits =
        upper.smaller_count < middle ? upper.bits : largest_bits_below(values, count, upper.bits);
    return (value_of(upper.bits) + value_of(lower_bits)) * 0.5;
}

} // namespace velmora
