// The excess side of the largest-remainder correction of the particle counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora {

// Takes `excess` particles from `counts` as a walk through the bins in `order` does: one particle
// from each bin of positive count, bins of count 0 passed over, starting again from the front of
// the order until `excess` particles are taken. The counts must add up to at least `excess`.
// Costs one pass over the order plus one step per bin still giving in each round of whole
// passes, instead of one step per bin and pass.
void take_excess_in_order(std::vector<std::int64_t>& counts, const std::vector<std::size_t>& order,
                          std::int64_t excess);

} // namespace velmora
