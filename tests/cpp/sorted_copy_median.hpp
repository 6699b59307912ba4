#pragma once

// The plain median that the radix selection stands for, and must reproduce bit for bit: the
// middle element of a sorted copy, or the two middle ones halved. Shared by the median's tests
// and its benchmark.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace velmora::test_support {

inline double median_of_sorted_copy(const std::vector<double>& values) {
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2] + sorted[n / 2 - 1]) * 0.5;
}

} // namespace velmora::test_support
