#pragma once

namespace velmora {

// A value is finite when its magnitude is at most the largest finite double; NaN fails the
// comparison and both infinities exceed the bound.
inline bool is_finite_value(double value) {
    return (value < 0 ? -value : value) <= 1.7976931348623157e308;
}

} // namespace velmora
