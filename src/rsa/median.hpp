#pragma once

#include <cstddef>

namespace velmora {

// The median of `count` >= 1 values that are all finite and greater than 0: for odd `count` the
// middle element of the values sorted ascending, for even `count` the two middle elements added
// and halved, exactly as from a sorted copy. Neither copies nor reorders the values.
double median_of_positive_values(const double* values, std::size_t count);

} // namespace velmora
