#include "rsa/spatial_grid_index.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace velmora {

namespace {

constexpr double two_to_the_63 = 9223372036854775808.0;
// Beyond this many cells a dense table would only pay for a packing far larger than memory.
constexpr double largest_dense_table = 0x1p40;
constexpr std::size_t smallest_sparse_table = 16;
// Records are kept in single precision only for cells, boxes and radii within these bounds, far
// from the ends of its range, so that every rounding stays within `displacement_error_bound`.
constexpr double smallest_single_precision_length = 0x1p-100;
constexpr double largest_single_precision_length = 0x1p100;

bool within_single_precision_lengths(double length) {
    return length >= smallest_single_precision_length && length <= largest_single_precision_length;
}

// The offset of a coordinate from the corner of its cell in single precision, or NaN where it
// lies more than two cells from the corner. A walled axis's last cell is less than two cells
// wide; a periodic axis's cell 0 also holds the sliver beyond the last cell, just below the
// length, which is taken one length down, just below the corner.
float single_precision_offset(double coordinate, double corner, double cell_size, double length,
                              bool periodic) {
    double offset = coordinate - corner;
    if (periodic && std::fabs(offset) > 2.0 * cell_size) {
        offset -= length;
    }
    return std::fabs(offset) <= 2.0 * cell_size ? static_cast<float>(offset)
                                                : std::numeric_limits<float>::quiet_NaN();
}

// Base-2 logarithm of the block size that holds `count` spheres, count >= 1.
std::size_t log2_block_size(std::uint32_t count) {
    std::size_t log2_size = 0;
    while ((std::uint64_t{1} << log2_size) < count) {
        ++log2_size;
    }
    return log2_size;
}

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
    // The common case, a coordinate inside the box, without a division.
    if (cell >= 0 && cell < number_of_cells) {
        return cell;
    }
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
    inverse_cell_size_ = 1.0 / cell_size;
    length_x = domain.length_x;
    length_y = domain.length_y;
    length_z = domain.length_z;
    periodic = domain.periodic;
    number_of_cells_x = cells_along(length_x, cell_size);
    number_of_cells_y = cells_along(length_y, cell_size);
    number_of_cells_z = cells_along(length_z, cell_size);
    single_precision_records =
        within_single_precision_lengths(cell_size) && length_x <= largest_single_precision_length &&
        length_y <= largest_single_precision_length && length_z <= largest_single_precision_length;
    const double cells = static_cast<double>(number_of_cells_x) *
                         static_cast<double>(number_of_cells_y) *
                         static_cast<double>(number_of_cells_z);
    if (cells <= largest_dense_table) {
        dense_table_size =
            static_cast<std::uint64_t>(number_of_cells_x * number_of_cells_y * number_of_cells_z);
    }
}

CellIndex SpatialGridIndex::cell_index_of(const Vector3d& position) const {
    return {cell_on_axis(position.x, cell_size, number_of_cells_x, periodic),
            cell_on_axis(position.y, cell_size, number_of_cells_y, periodic),
            cell_on_axis(position.z, cell_size, number_of_cells_z, periodic)};
}

// A record's offset differs from the exact offset from the corner by at most 2^-23 of its value
// under any rounding (at most two cells), plus the rounding of the subtractions. The candidate's
// displacement from the corner, the subtraction of the offset, the minimum image and the
// displacement of the doubles each round once more, by at most 2^-53 of values no larger than
// |position| + 2 L + 4 cells. The length of a minimum image moves by no more than the
// displacement does, and for a position inside a periodic box it is the same for an offset taken
// one length down, so these add up per axis; the bound below is four times their sum or more.
// Outside a periodic box that last step fails, and the bound is NaN: no record decides.
double SpatialGridIndex::displacement_error_bound(const Vector3d& position) const {
    if (periodic && !(position.x >= 0.0 && position.x <= length_x && position.y >= 0.0 &&
                      position.y <= length_y && position.z >= 0.0 && position.z <= length_z)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const double magnitudes =
        ((std::fabs(position.x) + std::fabs(position.y)) + std::fabs(position.z)) +
        2.0 * ((length_x + length_y) + length_z) + 4.0 * cell_size;
    return 0x1p-20 * cell_size + 0x1p-46 * magnitudes;
}

GridSphere SpatialGridIndex::record_of(const Vector3d& position, const CellIndex& cell,
                                       double radius) const {
    constexpr float unbounded = std::numeric_limits<float>::quiet_NaN();
    if (!single_precision_records) {
        return {unbounded, unbounded, unbounded, unbounded};
    }
    return {
        single_precision_offset(position.x, cell_corner(cell.ix), cell_size, length_x, periodic),
        single_precision_offset(position.y, cell_corner(cell.iy), cell_size, length_y, periodic),
        single_precision_offset(position.z, cell_corner(cell.iz), cell_size, length_z, periodic),
        within_single_precision_lengths(radius) ? static_cast<float>(radius) : unbounded};
}

CellIndex SpatialGridIndex::cell_at_dense_offset(std::int64_t offset) const {
    const std::int64_t iz = offset % number_of_cells_z;
    const std::int64_t column = offset / number_of_cells_z;
    return {column / number_of_cells_y, column % number_of_cells_y, iz};
}

std::size_t SpatialGridIndex::sparse_slot_of(const CellIndex& cell) const {
    const std::size_t mask = sparse_cells.size() - 1;
    std::size_t slot = static_cast<std::size_t>(CellIndexSpreadHasher{}(cell)) & mask;
    while (sparse_cells[slot].block.count != 0 &&
           !CellIndexEqual{}(sparse_cells[slot].cell, cell)) {
        slot = (slot + 1) & mask;
    }
    return slot;
}

const CellBlock* SpatialGridIndex::find_sparse_block(const CellIndex& cell) const {
    if (sparse_cells.empty()) {
        return nullptr;
    }
    const CellBlock& block = sparse_cells[sparse_slot_of(cell)].block;
    return block.count != 0 ? &block : nullptr;
}

CellBlock& SpatialGridIndex::find_or_add_block(const CellIndex& cell) {
    if (uses_dense_table()) {
        return dense_cells[static_cast<std::size_t>(dense_cell_offset(cell))];
    }
    SparseCell& entry = sparse_cells[sparse_slot_of(cell)];
    entry.cell = cell;
    return entry.block;
}

void SpatialGridIndex::grow_sparse_table() {
    MappedArray<SparseCell> table;
    table.resize(std::max(smallest_sparse_table, 2 * sparse_cells.size()));
    std::swap(table, sparse_cells);
    for (const SparseCell& entry : table) {
        if (entry.block.count != 0) {
            sparse_cells[sparse_slot_of(entry.cell)] = entry;
        }
    }
}

void SpatialGridIndex::switch_to_dense_table() {
    MappedArray<CellBlock> table;
    table.resize(static_cast<std::size_t>(dense_table_size));
    for (const SparseCell& entry : sparse_cells) {
        if (entry.block.count != 0) {
            table[static_cast<std::size_t>(dense_cell_offset(entry.cell))] = entry.block;
        }
    }
    dense_cells = std::move(table);
    sparse_cells = MappedArray<SparseCell>();
}

std::uint32_t SpatialGridIndex::block_of_size(std::size_t log2_size) {
    if (free_blocks.size() <= log2_size) {
        free_blocks.resize(log2_size + 1);
    }
    if (!free_blocks[log2_size].empty()) {
        return free_blocks[log2_size].back();
    }
    const std::size_t first = pool_spheres.size();
    const std::size_t size = std::size_t{1} << log2_size;
    if (size > std::numeric_limits<std::uint32_t>::max() - first) {
        throw std::length_error("The neighbour grid holds at most 2^32 - 1 spheres.");
    }
    pool_spheres.resize(first + size);
    try {
        pool_indices.resize(first + size);
    } catch (...) {
        pool_spheres.resize(first);
        throw;
    }
    return static_cast<std::uint32_t>(first);
}

void SpatialGridIndex::insert_sphere_index(const Vector3d& position, std::uint64_t index,
                                           double radius) {
    // Every step that can fail comes before the first change the grid can show.
    if (index > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("The neighbour grid holds at most 2^32 - 1 spheres.");
    }
    const CellIndex cell = cell_index_of(position);
    if (!uses_dense_table()) {
        if (dense_table_size != 0 &&
            dense_table_size <= cells_per_sphere_for_dense_table * (sphere_count + 1)) {
            switch_to_dense_table();
        } else if (find_block(cell) == nullptr &&
                   2 * (occupied_cell_count + 1) > sparse_cells.size()) {
            grow_sparse_table();
        }
    }
    const CellBlock* found = find_block(cell);
    CellBlock block = found != nullptr ? *found : CellBlock{};
    const bool full = block.count == 0 || (block.count & (block.count - 1)) == 0;
    if (full) {
        const std::size_t log2_size = block.count == 0 ? 0 : log2_block_size(block.count) + 1;
        const std::uint32_t first = block_of_size(log2_size);
        std::vector<std::uint32_t>* released = nullptr;
        if (block.count != 0) {
            released = &free_blocks[log2_size - 1];
            if (released->size() == released->capacity()) {
                released->reserve(2 * released->size() + 8);
            }
        }
        // From here on nothing fails.
        std::vector<std::uint32_t>& reused = free_blocks[log2_size];
        if (!reused.empty() && reused.back() == first) {
            reused.pop_back();
        }
        std::copy_n(pool_spheres.data() + block.first, block.count, pool_spheres.data() + first);
        std::copy_n(pool_indices.data() + block.first, block.count, pool_indices.data() + first);
        if (released != nullptr) {
            released->push_back(block.first);
        }
        block.first = first;
    }
    pool_spheres[block.first + block.count] = record_of(position, cell, radius);
    pool_indices[block.first + block.count] = static_cast<std::uint32_t>(index);
    ++block.count;
    CellBlock& entry = find_or_add_block(cell);
    if (entry.count == 0) {
        ++occupied_cell_count;
    }
    entry = block;
    ++sphere_count;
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
                if (const CellBlock* block = find_block({ix, iy, iz})) {
                    const std::uint32_t* first = pool_indices.data() + block->first;
                    out.insert(out.end(), first, first + block->count);
                }
            }
        }
    }
}

std::vector<std::uint64_t> SpatialGridIndex::sphere_indices_in(const CellIndex& cell) const {
    const CellBlock* block = find_block(cell);
    if (block == nullptr) {
        return {};
    }
    const std::uint32_t* first = pool_indices.data() + block->first;
    return {first, first + block->count};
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

namespace grid_detail {

NearCells::NearCells(std::int64_t centre, const CellSpan& span, bool periodic) {
    cell[0] = centre;
    const std::int64_t last = span.number_of_cells - 1;
    const bool has_below = centre > 0 || periodic;
    const bool has_above = centre < last || periodic;
    const std::int64_t below = centre > 0 ? centre - 1 : last;
    const std::int64_t above = centre < last ? centre + 1 : 0;
    if (has_below && span.contains(below) && !holds(below)) {
        cell[count++] = below;
    }
    if (has_above && span.contains(above) && !holds(above)) {
        cell[count++] = above;
    }
}

} // namespace grid_detail

} // namespace velmora
