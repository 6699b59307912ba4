#pragma once

#include "rsa/mapped_array.hpp"
#include "rsa/mc_domain.hpp"
#include "rsa/vector3d.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora {

struct CellIndex {
    std::int64_t ix = 0;
    std::int64_t iy = 0;
    std::int64_t iz = 0;
};

struct CellIndexHasher {
    std::uint64_t operator()(const CellIndex& cell) const;
};

struct CellIndexEqual {
    bool operator()(const CellIndex& a, const CellIndex& b) const {
        return a.ix == b.ix && a.iy == b.iy && a.iz == b.iz;
    }
};

// The hash of the grid's sparse table: CellIndexHasher applied to the three coordinates after
// each has been multiplied by its own odd 64-bit constant. That combination is made for hashed
// values; on the raw coordinates of a grid, small integers, it gives far fewer distinct hashes
// than cells (482612 for the 1728000 cells of a 120^3 grid, and fewer per cell the larger the
// grid), so lookups would probe ever longer runs of the table.
struct CellIndexSpreadHasher {
    std::uint64_t operator()(const CellIndex& cell) const;
};

// Consecutive cells `first`, `first` + 1, ... along one axis of a grid with `number_of_cells`
// cells, wrapping past the last cell to cell 0; 0 <= first < number_of_cells and
// 1 <= count <= number_of_cells, so every cell of a span is distinct.
struct CellSpan {
    std::int64_t first = 0;
    std::int64_t count = 1;
    std::int64_t number_of_cells = 1;

    // The k-th cell of the span, 0 <= k < count; written so that nothing overflows.
    std::int64_t cell(std::int64_t k) const {
        return k < number_of_cells - first ? first + k : k - (number_of_cells - first);
    }
    bool contains(std::int64_t cell) const {
        const std::int64_t offset = cell >= first ? cell - first : number_of_cells - (first - cell);
        return offset < count;
    }
};

namespace grid_detail {
struct NearCells;

// Asks the caches for the line at `address`. A function that does nothing but prefetch counts
// for the optimiser as free of effects, and a call to it is dropped; the empty volatile
// statement is an effect it must keep, and costs no instruction.
inline void prefetch(const void* address) {
    __builtin_prefetch(address);
    asm volatile("");
}
} // namespace grid_detail

// A placed sphere as the overlap test reads it first: its centre as the offset from the lower
// corner of its cell and its radius, rounded to single precision. Half the bytes of the doubles,
// so a cell's spheres take half the cache lines. The test decides from these alone unless the
// candidate lies within rounding of contact (see `displacement_error_bound`), and then reads
// the configuration's doubles. A value that single precision cannot bound well enough (an
// offset beyond two cells, a radius or cell outside [2^-100, 2^100]) is stored as NaN, which
// leaves every decision on that sphere to the doubles.
struct GridSphere {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float radius = 0.0f;
};

// What a query hands its visitor for each sphere: the record, the candidate's displacement from
// the lower corner of the record's cell, and the sphere's index in the configuration, which is
// read from memory only when asked for.
struct VisitedSphere {
    const GridSphere& record;
    const Vector3d& candidate_from_corner;
    const std::uint32_t& stored_index;

    std::uint64_t index() const { return stored_index; }
};

// The spheres of one cell: `count` consecutive slots of the grid's pool from slot `first`, in
// a block with room for bit_ceil(count) slots. A count of 0 marks a cell that holds nothing.
struct CellBlock {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

// A cell of the sparse table with its block.
struct SparseCell {
    CellIndex cell;
    CellBlock block;
};

// Uniform grid of cubic cells over the box. Each cell's spheres lie together in one block of a
// pool, centre and radius in single precision with their index. The cells start in a sparse
// open-addressing table that holds the occupied cells only, so memory follows the number of spheres
// and a grid of 10^12 cells per axis is harmless; once the grid has at least one sphere for every
// `cells_per_sphere_for_dense_table` cells, a dense table indexed by cell replaces it.
struct SpatialGridIndex {
    static constexpr std::uint64_t cells_per_sphere_for_dense_table = 4;

    double cell_size = 0.0;
    double length_x = 0.0;
    double length_y = 0.0;
    double length_z = 0.0;
    bool periodic = false;
    // Whether cell size and box lie where single-precision offsets are bounded (see GridSphere).
    bool single_precision_records = false;
    std::int64_t number_of_cells_x = 1;
    std::int64_t number_of_cells_y = 1;
    std::int64_t number_of_cells_z = 1;

    // The pool: slot s holds a sphere and, at the same s, its index in the configuration.
    MappedArray<GridSphere> pool_spheres;
    MappedArray<std::uint32_t> pool_indices;
    // Released blocks by the base-2 logarithm of their size, for reuse by growing cells.
    std::vector<std::vector<std::uint32_t>> free_blocks;
    std::uint64_t sphere_count = 0;
    std::uint64_t occupied_cell_count = 0;
    // The number of cells of the box, or 0 where a dense table is never worth having.
    std::uint64_t dense_table_size = 0;
    // Open addressing with linear probing; a power-of-two size, at most half full.
    MappedArray<SparseCell> sparse_cells;
    // One block per cell, at (ix * number_of_cells_y + iy) * number_of_cells_z + iz; empty until
    // the grid switches to it.
    MappedArray<CellBlock> dense_cells;

    SpatialGridIndex(double cell_size, const MCDomain& domain);

    CellIndex cell_index_of(const Vector3d& position) const;
    // The lower corner of cell `cell` on an axis; records and queries use this same double.
    double cell_corner(std::int64_t cell) const { return static_cast<double>(cell) * cell_size; }
    // A bound on the difference, per axis, between the minimum-image displacement of `position`
    // from a record (candidate_from_corner minus the record's offset, then the minimum image) and
    // the displacement of the configuration's doubles, both as computed in double precision.
    double displacement_error_bound(const Vector3d& position) const;
    // Enters sphere `index` (below 2^32) with this centre and radius into the cell of the
    // centre. Either it is entered or, when memory runs out, the error passes out with the grid
    // as it was.
    void insert_sphere_index(const Vector3d& position, std::uint64_t index, double radius);
    // Appends the indices of every cell within `reach` cells per axis of the position's cell; a
    // periodic axis with fewer than 2 reach + 1 cells is walked around more than once, so its
    // cells are listed repeatedly.
    void append_neighbor_sphere_indices(const Vector3d& position, std::int64_t reach,
                                        std::vector<std::uint64_t>& out) const;

    bool uses_dense_table() const { return !dense_cells.empty(); }
    // What the caches keep near at hand: once the dense table and the records outgrow it,
    // prefetching for a query to come pays; below it, measured, the guesses cost more than the
    // waits they hide.
    static constexpr std::size_t cached_bytes = std::size_t{16} << 20;
    // The bytes of the dense table and the records, the memory that queries wait on.
    std::size_t table_and_record_bytes() const {
        return dense_cells.size() * sizeof(CellBlock) + pool_spheres.size() * sizeof(GridSphere);
    }
    // The block of a cell; nullptr where the cell holds nothing.
    const CellBlock* find_block(const CellIndex& cell) const {
        if (uses_dense_table()) {
            const CellBlock& block = dense_cells[static_cast<std::size_t>(dense_cell_offset(cell))];
            return block.count != 0 ? &block : nullptr;
        }
        return find_sparse_block(cell);
    }
    // For a query to come near a position in the box: asks the caches, in a dense table, for
    // the entries of the position's cell and of its six face neighbours, where a query nearly
    // always ends, or, once those are in, for the first records of their blocks. Elsewhere they
    // do nothing. A prefetch changes no result, so the cell need only be about right.
    void prefetch_entries_near(const Vector3d& position) const {
        for_nearest_dense_entries(position,
                                  [](const CellBlock& entry) { grid_detail::prefetch(&entry); });
    }
    void prefetch_records_near(const Vector3d& position) const {
        for_nearest_dense_entries(position, [this](const CellBlock& entry) {
            if (entry.count != 0) {
                grid_detail::prefetch(pool_spheres.data() + entry.first);
            }
        });
    }
    // The indices of a cell's spheres in insertion order; empty where it holds nothing.
    std::vector<std::uint64_t> sphere_indices_in(const CellIndex& cell) const;
    // Calls visit(cell, block) for the occupied cells, in no particular order, until a call
    // returns true; returns whether one did.
    template <typename Visit> bool any_occupied_cell(Visit&& visit) const;
    // Calls visit(cell, block) for every occupied cell, in no particular order.
    template <typename Visit> void for_each_occupied_cell(Visit&& visit) const {
        any_occupied_cell([&visit](const CellIndex& cell, const CellBlock& block) {
            visit(cell, block);
            return false;
        });
    }

    // The cells within `reach` (at least 1) cells of `cell` on one axis, each once: clamped to
    // the walls of a walled axis, the whole axis where a periodic one would wrap onto itself.
    CellSpan span_within_reach(std::int64_t cell, std::int64_t reach,
                               std::int64_t number_of_cells) const;

    // Calls visit(VisitedSphere) for the spheres of every distinct cell within `reach` (at least 1)
    // cells per axis of the position's cell, until a call returns true; returns whether one
    // did. Nearest cells first: the position's own cell, then the cells sharing a face with it,
    // an edge, a corner, then the rest of the block. When the block has more cells than the
    // grid has occupied cells, the occupied cells are scanned instead, so that a query never
    // costs more than the grid holds.
    template <typename Visit>
    bool any_sphere_index_within_reach(const Vector3d& position, std::int64_t reach,
                                       Visit&& visit) const;

private:
    double inverse_cell_size_ = 0.0;

    std::int64_t dense_cell_offset(const CellIndex& cell) const {
        return (cell.ix * number_of_cells_y + cell.iy) * number_of_cells_z + cell.iz;
    }
    CellIndex cell_at_dense_offset(std::int64_t offset) const;
    // Asks the caches for the dense entries of the near cells at once: in a large grid nearly
    // every lookup misses, and misses issued together overlap instead of waiting one after
    // another.
    void prefetch_near_cells(const grid_detail::NearCells& near_x,
                             const grid_detail::NearCells& near_y,
                             const grid_detail::NearCells& near_z) const;
    // The cell of a coordinate in [0, length] near enough for a prefetch, without a division.
    std::int64_t approximate_cell(double coordinate, std::int64_t number_of_cells) const {
        const double cell = coordinate * inverse_cell_size_;
        return cell < static_cast<double>(number_of_cells) ? static_cast<std::int64_t>(cell)
                                                           : number_of_cells - 1;
    }
    // The neighbour `step` (-1 or 1) cells on, wrapped on a periodic axis and held at a wall.
    std::int64_t neighbour_cell(std::int64_t cell, int step, std::int64_t number_of_cells) const {
        const std::int64_t next = cell + step;
        if (next < 0) {
            return periodic ? number_of_cells - 1 : 0;
        }
        if (next >= number_of_cells) {
            return periodic ? 0 : number_of_cells - 1;
        }
        return next;
    }
    template <typename Use>
    void for_nearest_dense_entries(const Vector3d& position, Use&& use) const {
        if (!uses_dense_table() || !(position.x >= 0.0 && position.y >= 0.0 && position.z >= 0.0)) {
            return;
        }
        const std::int64_t ix = approximate_cell(position.x, number_of_cells_x);
        const std::int64_t iy = approximate_cell(position.y, number_of_cells_y);
        const std::int64_t iz = approximate_cell(position.z, number_of_cells_z);
        const auto entry = [&](std::int64_t x, std::int64_t y, std::int64_t z) {
            use(dense_cells[static_cast<std::size_t>(dense_cell_offset({x, y, z}))]);
        };
        entry(ix, iy, iz);
        for (const int step : {-1, 1}) {
            entry(neighbour_cell(ix, step, number_of_cells_x), iy, iz);
            entry(ix, neighbour_cell(iy, step, number_of_cells_y), iz);
            entry(ix, iy, neighbour_cell(iz, step, number_of_cells_z));
        }
    }
    std::size_t sparse_slot_of(const CellIndex& cell) const;
    const CellBlock* find_sparse_block(const CellIndex& cell) const;
    CellBlock& find_or_add_block(const CellIndex& cell);
    void grow_sparse_table();
    void switch_to_dense_table();
    // A free block of 2^log2_size slots, taken from the released ones or added to the pool;
    // it stays on its free list (if it came from one) until the caller commits.
    std::uint32_t block_of_size(std::size_t log2_size);

    // The record of a sphere with this centre and radius entered into `cell`.
    GridSphere record_of(const Vector3d& position, const CellIndex& cell, double radius) const;

    template <typename Visit>
    bool visit_block(const Vector3d& position, const CellIndex& cell, const CellBlock& block,
                     Visit& visit) const {
        const Vector3d from_corner{position.x - cell_corner(cell.ix),
                                   position.y - cell_corner(cell.iy),
                                   position.z - cell_corner(cell.iz)};
        const GridSphere* spheres = pool_spheres.data() + block.first;
        const std::uint32_t* indices = pool_indices.data() + block.first;
        for (std::uint32_t k = 0; k < block.count; ++k) {
            if (visit(VisitedSphere{spheres[k], from_corner, indices[k]})) {
                return true;
            }
        }
        return false;
    }
    template <typename Visit>
    bool visit_cell(const Vector3d& position, const CellIndex& cell, Visit& visit) const {
        const CellBlock* block = find_block(cell);
        return block != nullptr && visit_block(position, cell, *block, visit);
    }
};

template <typename Visit> bool SpatialGridIndex::any_occupied_cell(Visit&& visit) const {
    if (uses_dense_table()) {
        for (std::size_t offset = 0; offset < dense_cells.size(); ++offset) {
            if (dense_cells[offset].count != 0 &&
                visit(cell_at_dense_offset(static_cast<std::int64_t>(offset)),
                      dense_cells[offset])) {
                return true;
            }
        }
        return false;
    }
    for (const SparseCell& entry : sparse_cells) {
        if (entry.block.count != 0 && visit(entry.cell, entry.block)) {
            return true;
        }
    }
    return false;
}

namespace grid_detail {

// The cells of one axis nearest the centre's, each once and inside the span: the centre's own
// cell, then the one below and the one above where they exist.
struct NearCells {
    std::array<std::int64_t, 3> cell{};
    int count = 1;

    NearCells(std::int64_t centre, const CellSpan& span, bool periodic);
    bool holds(std::int64_t c) const {
        for (int k = 0; k < count; ++k) {
            if (cell[k] == c) {
                return true;
            }
        }
        return false;
    }
};

// The 27 combinations of near cells (0 own, 1 below, 2 above per axis) ordered by the number of
// axes that leave the own cell: the cell itself, 6 faces, 12 edges, 8 corners.
struct NearOrder {
    std::array<std::array<std::int8_t, 3>, 27> offsets{};
    constexpr NearOrder() {
        int next = 0;
        for (int away = 0; away <= 3; ++away) {
            for (int a = 0; a < 3; ++a) {
                for (int b = 0; b < 3; ++b) {
                    for (int c = 0; c < 3; ++c) {
                        if ((a != 0) + (b != 0) + (c != 0) == away) {
                            offsets[next][0] = static_cast<std::int8_t>(a);
                            offsets[next][1] = static_cast<std::int8_t>(b);
                            offsets[next][2] = static_cast<std::int8_t>(c);
                            ++next;
                        }
                    }
                }
            }
        }
    }
};

inline constexpr NearOrder near_order{};

} // namespace grid_detail

inline void SpatialGridIndex::prefetch_near_cells(const grid_detail::NearCells& near_x,
                                                  const grid_detail::NearCells& near_y,
                                                  const grid_detail::NearCells& near_z) const {
    for (int i = 0; i < near_x.count; ++i) {
        for (int j = 0; j < near_y.count; ++j) {
            for (int k = 0; k < near_z.count; ++k) {
                grid_detail::prefetch(&dense_cells[static_cast<std::size_t>(
                    dense_cell_offset({near_x.cell[i], near_y.cell[j], near_z.cell[k]}))]);
            }
        }
    }
}

template <typename Visit>
bool SpatialGridIndex::any_sphere_index_within_reach(const Vector3d& position, std::int64_t reach,
                                                     Visit&& visit) const {
    const CellIndex centre = cell_index_of(position);
    const CellSpan x = span_within_reach(centre.ix, reach, number_of_cells_x);
    const CellSpan y = span_within_reach(centre.iy, reach, number_of_cells_y);
    const CellSpan z = span_within_reach(centre.iz, reach, number_of_cells_z);
    const double block_cells =
        static_cast<double>(x.count) * static_cast<double>(y.count) * static_cast<double>(z.count);
    if (block_cells > static_cast<double>(occupied_cell_count)) {
        return any_occupied_cell([&](const CellIndex& cell, const CellBlock& block) {
            return x.contains(cell.ix) && y.contains(cell.iy) && z.contains(cell.iz) &&
                   visit_block(position, cell, block, visit);
        });
    }
    const grid_detail::NearCells near_x(centre.ix, x, periodic);
    const grid_detail::NearCells near_y(centre.iy, y, periodic);
    const grid_detail::NearCells near_z(centre.iz, z, periodic);
    if (uses_dense_table()) {
        prefetch_near_cells(near_x, near_y, near_z);
    }
    for (const auto& offset : grid_detail::near_order.offsets) {
        if (offset[0] < near_x.count && offset[1] < near_y.count && offset[2] < near_z.count &&
            visit_cell(position,
                       {near_x.cell[offset[0]], near_y.cell[offset[1]], near_z.cell[offset[2]]},
                       visit)) {
            return true;
        }
    }
    if (x.count <= near_x.count && y.count <= near_y.count && z.count <= near_z.count) {
        return false;
    }
    for (std::int64_t i = 0; i < x.count; ++i) {
        const std::int64_t cx = x.cell(i);
        const bool near_in_x = near_x.holds(cx);
        for (std::int64_t j = 0; j < y.count; ++j) {
            const std::int64_t cy = y.cell(j);
            const bool near_in_xy = near_in_x && near_y.holds(cy);
            for (std::int64_t k = 0; k < z.count; ++k) {
                const std::int64_t cz = z.cell(k);
                if (!(near_in_xy && near_z.holds(cz)) &&
                    visit_cell(position, {cx, cy, cz}, visit)) {
                    return true;
                }
            }
        }
    }
    return false;
}

} // namespace velmora
