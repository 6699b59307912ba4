#include "rsa/spatial_grid_index.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace velmora {

namespace {

constexpr double two_to_the_63 = 9223372036854775808.0;

// floor(quotient) as a signed 64-bit integer, saturated at the ends of the range; NaN gives 0.
std::int64_t floor_to_cell(double quotient) {
    const double floored = std::floor(quotient);
    if (floored >= two_to_the_63) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (floored < -two_to_the_63) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return floored == floored ? static_cast<std::int64_t>(floored) : 0;
}

// Cells of an edge: floor(L / cell_size), and 1 where that is below 1 or has no 64-bit value.
std::int64_t cells_along(double length, double cell_size) {
    const double floored = std::floor(length / cell_size);
    if (!(floored < two_to_the_63)) {
        return 1;
    }
    const auto count = static_cast<std::int64_t>(floored);
    return count < 1 ? 1 : count;
}

std::int64_t cell_on_axis(double coordinate, double cell_size, std::int64_t number_of_cells,
                          bool periodic) {
    const std::int64_t cell = floor_to_cell(coordinate / cell_size);
    if (periodic) {
        const std::int64_t wrapped = cell % number_of_cells;
        return wrapped < 0 ? wrapped + number_of_cells : wrapped;
    }
    if (cell < 0) {
        return 0;
    }
    return cell >= number_of_cells ? number_of_cells - 1 : cell;
}

// Cells `cell` - reach to `cell` + reach of one axis in this order: taken modulo the cell count on
// a periodic axis (so a short axis repeats cells), dropped where they lie outside a walled one.
std::vector<std::int64_t> cells_within_offset(std::int64_t cell, std::int64_t reach,
                                              std::int64_t number_of_cells, bool periodic) {
    std::vector<std::int64_t> result;
    for (std::int64_t offset = -reach; offset <= reach; ++offset) {
        if (periodic) {
            std::int64_t wrapped = offset % number_of_cells;
            if (wrapped < 0) {
                wrapped += number_of_cells;
            }
            result.push_back(CellSpan{cell, number_of_cells, number_of_cells}.cell(wrapped));
        } else if (offset >= -cell && offset <= number_of_cells - 1 - cell) {
            result.push_back(cell + offset);
        }
    }
    return result;
}

// The coordinate times an odd 64-bit constant, modulo 2^64: a bijection that spreads small
// integers over all 64 bits.
std::int64_t spread_coordinate(std::int64_t coordinate, std::uint64_t odd_constant) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(coordinate) * odd_constant);
}

} // namespace

std::uint64_t CellIndexHasher::operator()(const CellIndex& cell) const {
    constexpr std::uint64_t golden = 0x9e3779b97f4a7c15ULL;
    std::uint64_t h = static_cast<std::uint64_t>(cell.ix);
    h ^= static_cast<std::uint64_t>(cell.iy) + golden + (h << 6) + (h >> 2);
    h ^= static_cast<std::uint64_t>(cell.iz) + golden + (h << 6) + (h >> 2);
    return h;
}

std::uint64_t CellIndexSpreadHasher::operator()(const CellIndex& cell) const {
    return CellIndexHasher{}({spread_coordinate(cell.ix, 0x9e3779b97f4a7c15ULL),
                              spread_coordinate(cell.iy, 0xc2b2ae3d27d4eb4fULL),
                              spread_coordinate(cell.iz, 0x165667b19e3779f9ULL)});
}

SpatialGridIndex::SpatialGridIndex(double cell_size, const MCDomain& domain) {
    if (cell_size <= 0.0) {
        throw std::invalid_argument("cell_size must be positive.");
    }
    if (domain.length_x <= 0.0 || domain.length_y <= 0.0 || domain.length_z <= 0.0) {
        throw std::invalid_argument("Box lengths must be positive.");
    }
    this->cell_size = cell_size;
    length_x = domain.length_x;
    length_y = domain.length_y;
    length_z = domain.length_z;
    periodic = domain.periodic;
    number_of_cells_x = cells_along(length_x, cell_size);
    number_of_cells_y = cells_along(length_y, cell_size);
    number_of_cells_z = cells_along(length_z, cell_size);
}

CellIndex SpatialGridIndex::cell_index_of(const Vector3d& position) const {
    return {cell_on_axis(position.x, cell_size, number_of_cells_x, periodic),
            cell_on_axis(position.y, cell_size, number_of_cells_y, periodic),
            cell_on_axis(position.z, cell_size, number_of_cells_z, periodic)};
}

void SpatialGridIndex::insert_sphere_index(const Vector3d& position, std::uint64_t index) {
    cells[cell_index_of(position)].push_back(index);
}

void SpatialGridIndex::append_neighbor_sphere_indices(const Vector3d& position, std::int64_t reach,
                                                      std::vector<std::uint64_t>& out) const {
    if (reach < 0) {
        return;
    }
    const CellIndex centre = cell_index_of(position);
    const auto xs = cells_within_offset(centre.ix, reach, number_of_cells_x, periodic);
    const auto ys = cells_within_offset(centre.iy, reach, number_of_cells_y, periodic);
    const auto zs = cells_within_offset(centre.iz, reach, number_of_cells_z, periodic);
    for (const std::int64_t ix : xs) {
        for (const std::int64_t iy : ys) {
            for (const std::int64_t iz : zs) {
                const auto entry = cells.find({ix, iy, iz});
                if (entry != cells.end()) {
                    out.insert(out.end(), entry->second.begin(), entry->second.end());
                }
            }
        }
    }
}

CellSpan SpatialGridIndex::span_within_reach(std::int64_t cell, std::int64_t reach,
                                             std::int64_t number_of_cells) const {
    if (periodic) {
        if (reach >= number_of_cells - 1 - reach) {
            return {0, number_of_cells, number_of_cells};
        }
        const std::int64_t first = cell >= reach ? cell - reach : number_of_cells - (reach - cell);
        return {first, 2 * reach + 1, number_of_cells};
    }
    const std::int64_t first = cell >= reach ? cell - reach : 0;
    const std::int64_t last =
        number_of_cells - 1 - cell >= reach ? cell + reach : number_of_cells - 1;
    return {first, last - first + 1, number_of_cells};
}

} // namespace velmora
