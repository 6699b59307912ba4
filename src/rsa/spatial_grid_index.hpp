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
    std::unordered_map<CellIndex, std::vector<std::uint64_t>, CellIndexHasher, CellIndexEqual>
        cells;

    SpatialGridIndex(double cell_size, const MCDomain& domain);

    CellIndex cell_index_of(const Vector3d& position) const;
    void insert_sphere_index(const Vector3d& position, std::uint64_t index);
    void append_neighbor_sphere_indices(const Vector3d& position, std::int64_t reach,
                                        std::vector<std::uint64_t>& out) const;
};

} // namespace velmora
