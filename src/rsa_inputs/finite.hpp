#pragma once

#include <limits>

namespace velmora {

// A value is finite when its magnitude is at most the largest finite double: NaN and both
// infinities fail.
inline bool is_positive_and_finite(double value) {
    return value > 0.0 && value <= std::numeric_limits<double>::max();
}

inline bool is_finite(double value) {
    return value >= -std::numeric_limits<double>::max() &&
           value <= std::numeric_limits<double>::max();
}

} // namespace velmora
