// The corrections that make rounded particle counts add up to their total, by largest remainder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora {

// Adds `deficit` particles to `counts` as handing out one particle per bin in `order`, round
// after round, does: each bin takes the whole rounds, the first bins of the order one particle
// of the last round. `order` lists every bin once.
void add_deficit_in_order(std::vector<std::int64_t>& counts, const std::vector<std::size_t>& order,
                          std::int64_t deficit);

// Takes `excess` particles from `counts` as a walk through the bins in `order` does: one particle
// from each bin of positive count, bins of count 0 passed over, starting again from the front of
// the order until `excess` particles are taken. The counts must add up to at least `excess`.
// Whole passes are taken together until a bin runs empty, so the cost is one pass over the
// order plus, each time bins run empty, one step per bin still giving: at most one step per
// particle taken, however many bins of count 0 the order holds.
void take_excess_in_order(std::vector<std::int64_t>& counts, const std::vector<std::size_t>& order,
                          std::int64_t excess);

} // namespace velmora
