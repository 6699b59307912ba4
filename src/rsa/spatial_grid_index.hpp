#pragma once

#include "rsa/mc_domain.hpp"
#include "rsa/vector3d.hpp"

#include <cstdint>
#include <unordered_map>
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

// The hash of the grid's map: CellIndexHasher applied to the three coordinates after each has
// been multiplied by its own odd 64-bit constant. That combination is made for hashed values; on
// the raw coordinates of a grid, small integers, it gives far fewer distinct hashes than cells
// (482612 for the 1728000 cells of a 120^3 grid, and fewer per cell the larger the grid), so
// lookups would walk bucket chains that grow with the packing.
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

// Uniform grid of cubic cells over the box, stored sparsely: only occupied cells have entries.
struct SpatialGridIndex {
    double cell_size = 0.0;
    double length_x = 0.0;
    double length_y = 0.0;
    double length_z = 0.0;
    bool periodic = false;
    std::int64_t number_of_cells_x = 1;
    std::int64_t number_of_cells_y = 1;
    std::int64_t number_of_cells_z = 1;
    std::unordered_map<CellIndex, std::vector<std::uint64_t>, CellIndexSpreadHasher, CellIndexEqual>
        cells;

    SpatialGridIndex(double cell_size, const MCDomain& domain);

    CellIndex cell_index_of(const Vector3d& position) const;
    void insert_sphere_index(const Vector3d& position, std::uint64_t index);
    // Appends the indices of every cell within `reach` cells per axis of the position's cell; a
    // periodic axis with fewer than 2 reach + 1 cells is walked around more than once, so its
    // cells are listed repeatedly.
    void append_neighbor_sphere_indices(const Vector3d& position, std::int64_t reach,
                                        std::vector<std::uint64_t>& out) const;

    // The cells within `reach` (at least 1) cells of `cell` on one axis, each once: clamped to
    // the walls of a walled axis, the whole axis where a periodic one would wrap onto itself.
    CellSpan span_within_reach(std::int64_t cell, std::int64_t reach,
                               std::int64_t number_of_cells) const;

    // Calls visit(index) for the spheres of every distinct cell within `reach` cells per axis of
    // the position's cell, until a call returns true; returns whether one did. When that block
    // has more cells than the grid has occupied cells, the occupied cells are scanned instead,
    // so that a query never costs more than the grid holds.
    template <typename Visit>
    bool any_sphere_index_within_reach(const Vector3d& position, std::int64_t reach,
                                       Visit&& visit) const;
};

template <typename Visit>
bool SpatialGridIndex::any_sphere_index_within_reach(const Vector3d& position, std::int64_t reach,
                                                     Visit&& visit) const {
    const CellIndex centre = cell_index_of(position);
    const CellSpan x = span_within_reach(centre.ix, reach, number_of_cells_x);
    const CellSpan y = span_within_reach(centre.iy, reach, number_of_cells_y);
    const CellSpan z = span_within_reach(centre.iz, reach, number_of_cells_z);
    const auto visit_all = [&visit](const std::vector<std::uint64_t>& indices) {
        for (const std::uint64_t index : indices) {
            if (visit(index)) {
                return true;
            }
        }
        return false;
    };
    const double block_cells =
        static_cast<double>(x.count) * static_cast<double>(y.count) * static_cast<double>(z.count);
    if (block_cells > static_cast<double>(cells.size())) {
        for (const auto& [cell, indices] : cells) {
            if (x.contains(cell.ix) && y.contains(cell.iy) && z.contains(cell.iz) &&
                visit_all(indices)) {
                return true;
            }
        }
        return false;
    }
    // The position's own cell first: a rejected candidate most often overlaps a sphere there.
    const auto own = cells.find(centre);
    if (own != cells.end() && visit_all(own->second)) {
        return true;
    }
    for (std::int64_t i = 0; i < x.count; ++i) {
        for (std::int64_t j = 0; j < y.count; ++j) {
            for (std::int64_t k = 0; k < z.count; ++k) {
                const CellIndex cell{x.cell(i), y.cell(j), z.cell(k)};
                if (CellIndexEqual{}(cell, centre)) {
                    continue;
                }
                const auto entry = cells.find(cell);
                if (entry != cells.end() && visit_all(entry->second)) {
                    return true;
                }
            }
        }
    }
    return false;
}

} // namespace velmora
