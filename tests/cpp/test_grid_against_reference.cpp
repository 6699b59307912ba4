// The neighbour grid against a plain reference: a hash map from each cell to the vector of its
// sphere indices, walked cell by cell. On many random packings both must list the same spheres,
// and the simulator's overlap test must give the reference's answer for every candidate.

#include "rsa/simulator.hpp"
#include "test_samplers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace velmora {
namespace {

using Indices = std::vector<std::uint64_t>;

struct ReferenceGrid {
    const SpatialGridIndex& shape; // cell size, counts and boundary of the grid under test
    std::unordered_map<CellIndex, Indices, CellIndexSpreadHasher, CellIndexEqual> cells;

    ReferenceGrid(const SpatialGridIndex& grid, const PositionSequence& centres) : shape(grid) {
        for (std::uint64_t i = 0; i < centres.size(); ++i) {
            cells[grid.cell_index_of(centres[i])].push_back(i);
        }
    }

    // Cells `cell` - reach to `cell` + reach in order, wrapped or dropped at the walls.
    std::vector<std::int64_t> axis(std::int64_t cell, std::int64_t reach, std::int64_t n) const {
        std::vector<std::int64_t> result;
        for (std::int64_t offset = -reach; offset <= reach; ++offset) {
            const std::int64_t c = cell + offset;
            if (shape.periodic) {
                result.push_back(((c % n) + n) % n);
            } else if (c >= 0 && c < n) {
                result.push_back(c);
            }
        }
        return result;
    }

    Indices listing(const Vector3d& position, std::int64_t reach) const {
        Indices out;
        const CellIndex at = shape.cell_index_of(position);
        for (const std::int64_t ix : axis(at.ix, reach, shape.number_of_cells_x)) {
            for (const std::int64_t iy : axis(at.iy, reach, shape.number_of_cells_y)) {
                for (const std::int64_t iz : axis(at.iz, reach, shape.number_of_cells_z)) {
                    const auto entry = cells.find({ix, iy, iz});
                    if (entry != cells.end()) {
                        out.insert(out.end(), entry->second.begin(), entry->second.end());
                    }
                }
            }
        }
        return out;
    }

    static bool near(std::int64_t a, std::int64_t b, std::int64_t reach, std::int64_t n,
                     bool periodic) {
        const std::int64_t d = a > b ? a - b : b - a;
        return (periodic ? std::min(d, n - d) : d) <= reach;
    }

    // Each sphere whose cell lies within the reach on every axis (cyclically in a periodic
    // box) once, sorted.
    Indices within_reach(const Vector3d& position, std::int64_t reach) const {
        const CellIndex at = shape.cell_index_of(position);
        Indices out;
        for (const auto& [cell, indices] : cells) {
            if (near(cell.ix, at.ix, reach, shape.number_of_cells_x, shape.periodic) &&
                near(cell.iy, at.iy, reach, shape.number_of_cells_y, shape.periodic) &&
                near(cell.iz, at.iz, reach, shape.number_of_cells_z, shape.periodic)) {
                out.insert(out.end(), indices.begin(), indices.end());
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

Indices listed(const SpatialGridIndex& grid, const Vector3d& position, std::int64_t reach) {
    Indices out;
    grid.append_neighbor_sphere_indices(position, reach, out);
    return out;
}

Indices visited(const SpatialGridIndex& grid, const Vector3d& position, std::int64_t reach) {
    Indices seen;
    grid.any_sphere_index_within_reach(position, reach, [&](const VisitedSphere& sphere) {
        seen.push_back(sphere.index());
        return false;
    });
    std::sort(seen.begin(), seen.end());
    return seen;
}

// The overlap test as first written: every sphere of the block, the simulator's own distances.
bool reference_overlap(const Simulator& simulator, const ReferenceGrid& reference,
                       const Vector3d& position, double radius) {
    const SphereConfiguration& spheres = *simulator.sphere_configuration;
    if (spheres.center_positions.empty()) {
        return false;
    }
    const double s = std::max(simulator.options->minimum_center_separation_addition, 0.0);
    for (const std::uint64_t i :
         reference.within_reach(position, simulator.neighbor_reach(radius, s))) {
        const double contact = (radius + spheres.radii_values[i]) + s;
        const Vector3d& centre = spheres.center_positions[i];
        const double d2 = simulator.domain->periodic
                              ? simulator.periodic_center_distance_squared(position, centre)
                              : simulator.nonperiodic_center_distance_squared(position, centre);
        if (contact * contact > d2) {
            return true;
        }
    }
    return false;
}

struct PackingCase {
    bool periodic;
    double cell_size; // 0: adaptive
    double separation;
    std::vector<double> radii;
    int trials;
    double scale = 1.0; // of the box and of every length above
};

void PrintTo(const PackingCase& packing, std::ostream* out) {
    *out << (packing.periodic ? "periodic" : "walled") << ", cell size " << packing.cell_size
         << ", separation " << packing.separation << ", " << packing.radii.size()
         << " radii, scale " << packing.scale;
}

std::vector<double> scaled(std::vector<double> lengths, double scale) {
    for (double& length : lengths) {
        length *= scale;
    }
    return lengths;
}

// A direction drawn uniformly from the unit sphere.
Vector3d random_direction(RandomEngine& engine) {
    std::normal_distribution<double> normal;
    const Vector3d v{normal(engine), normal(engine), normal(engine)};
    const double length = std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z);
    return {v.x / length, v.y / length, v.z / length};
}

// Relative changes of the contact distance around the band in which the records cannot decide:
// a few units in the last place, then across the band's edges.
constexpr double contact_changes[] = {0.0,   0x1p-52, -0x1p-52, 0x1p-40, -0x1p-40, 1e-7,
                                      -1e-7, 1e-6,    -1e-6,    1e-5,    -1e-5,    1e-4};

class GridAgainstReference
    : public ::testing::TestWithParam<std::tuple<PackingCase, std::uint64_t>> {};

TEST_P(GridAgainstReference, SameSpheresSameNeighboursSameOverlaps) {
    const auto& [packing, seed] = GetParam();
    const double scale = packing.scale;
    auto domain = std::make_shared<MCDomain>(
        MCDomain{scale, 0.8 * scale, 0.6 * scale, 0.48 * scale * scale * scale, packing.periodic});
    auto options = std::make_shared<Options>();
    options->random_seed = seed;
    options->spatial_grid_cell_size = packing.cell_size * scale;
    options->minimum_center_separation_addition = packing.separation * scale;
    const std::vector<double> radii = scaled(packing.radii, scale);
    Simulator simulator(domain, std::make_shared<test_support::ListRadiusSampler>(radii), options);
    RandomEngine queries(seed + 1);
    for (int trial = 0; trial < packing.trials; ++trial) {
        simulator.attempt_single_insertion();
        if (trial % 97 != 0) {
            continue;
        }
        const SphereConfiguration& spheres = *simulator.sphere_configuration;
        const SpatialGridIndex& grid = *simulator.spatial_grid;
        const ReferenceGrid reference(grid, spheres.center_positions);
        ASSERT_EQ(grid.occupied_cell_count, reference.cells.size());
        for (const auto& [cell, indices] : reference.cells) {
            ASSERT_EQ(grid.sphere_indices_in(cell), indices);
            const CellBlock& block = *grid.find_block(cell);
            // Each record holds the centre's offset from the corner of its cell and the radius,
            // to single precision, or NaN.
            // In a periodic box, an offset from cell 0 near the far end is taken one length down.
            const auto near = [&](float stored, double coordinate, std::int64_t cell_on_axis,
                                  double length) {
                double offset = coordinate - grid.cell_corner(cell_on_axis);
                if (grid.periodic && offset > 2.0 * grid.cell_size) {
                    offset -= length;
                }
                return std::isnan(stored) ? !grid.single_precision_records ||
                                                std::fabs(offset) > 2.0 * grid.cell_size
                                          : std::fabs(stored - offset) <= 0x1p-22 * grid.cell_size;
            };
            for (std::uint32_t k = 0; k < block.count; ++k) {
                const GridSphere& sphere = grid.pool_spheres[block.first + k];
                const Vector3d& centre = spheres.center_positions[indices[k]];
                const double radius = spheres.radii_values[indices[k]];
                ASSERT_TRUE(near(sphere.x, centre.x, cell.ix, domain->length_x));
                ASSERT_TRUE(near(sphere.y, centre.y, cell.iy, domain->length_y));
                ASSERT_TRUE(near(sphere.z, centre.z, cell.iz, domain->length_z));
                ASSERT_TRUE(std::isnan(sphere.radius) ||
                            std::fabs(sphere.radius - radius) <= 0x1p-23 * radius);
            }
        }
        for (int q = 0; q < 40; ++q) {
            const Vector3d position = domain->sample_uniform_position(queries, 0.0);
            const std::int64_t reach = q % 4;
            ASSERT_EQ(listed(grid, position, reach), reference.listing(position, reach));
            if (reach > 0) {
                ASSERT_EQ(visited(grid, position, reach), reference.within_reach(position, reach));
            }
            const double radius = radii[q % radii.size()];
            ASSERT_EQ(simulator.overlaps_any_existing_sphere(position, radius),
                      reference_overlap(simulator, reference, position, radius));
            // The same point a box length away on two axes: outside the box, where only the
            // doubles may decide.
            const Vector3d outside{position.x + domain->length_x, position.y - domain->length_y,
                                   position.z};
            ASSERT_EQ(simulator.overlaps_any_existing_sphere(outside, radius),
                      reference_overlap(simulator, reference, outside, radius));
        }
        // Candidates at and around contact with a placed sphere, where rounding decides: along
        // an axis and in random directions.
        for (std::size_t i = 0; i < spheres.radii_values.size(); i += 7) {
            const Vector3d& centre = spheres.center_positions[i];
            const double radius = radii[i % radii.size()];
            const double gap =
                (radius + spheres.radii_values[i]) + options->minimum_center_separation_addition;
            const Vector3d touching =
                domain->wrap_position_if_periodic({centre.x + gap, centre.y, centre.z});
            ASSERT_EQ(simulator.overlaps_any_existing_sphere(touching, radius),
                      reference_overlap(simulator, reference, touching, radius));
            const Vector3d direction = random_direction(queries);
            for (const double change : contact_changes) {
                const double distance = gap * (1.0 + change);
                const Vector3d candidate = domain->wrap_position_if_periodic(
                    {centre.x + distance * direction.x, centre.y + distance * direction.y,
                     centre.z + distance * direction.z});
                ASSERT_EQ(simulator.overlaps_any_existing_sphere(candidate, radius),
                          reference_overlap(simulator, reference, candidate, radius))
                    << "sphere " << i << ", contact changed by " << change;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Packings, GridAgainstReference,
    ::testing::Combine(::testing::Values(
                           // Adaptive cells: dense once full enough, rebuilt as the radii grow.
                           PackingCase{true, 0.0, 0.0, {0.02}, 3000},
                           PackingCase{false, 0.0, 0.0, {0.02}, 3000},
                           PackingCase{true, 0.0, 0.0, {0.005, 0.01, 0.03}, 3000},
                           PackingCase{false, 0.0, 0.01, {0.01, 0.04}, 2000},
                           // Small fixed cells: reaches of several cells, sparse table.
                           PackingCase{true, 0.004, 0.0, {0.006, 0.012}, 2000},
                           PackingCase{false, 0.003, 0.002, {0.01}, 2000},
                           // Large fixed cells: many spheres per cell, blocks that grow.
                           PackingCase{true, 0.3, 0.0, {0.01, 0.02}, 2000},
                           PackingCase{false, 0.45, 0.0, {0.008}, 2000},
                           // Tiny cells: far more cells than spheres, never dense.
                           PackingCase{true, 1e-9, 0.0, {0.05}, 300},
                           // Radii below single precision's bounded range beside ordinary ones.
                           PackingCase{true, 0.3, 0.0, {1e-31, 0.02}, 600},
                           // Boxes of other sizes: records in single precision, and boxes too
                           // small or too large for it, where the doubles decide everything.
                           PackingCase{true, 0.0, 0.0, {0.02, 0.03}, 1500, 1e6},
                           PackingCase{false, 0.0, 0.005, {0.02}, 1500, 1e-25},
                           PackingCase{true, 0.0, 0.0, {0.02}, 1000, 1e-32},
                           PackingCase{false, 0.0, 0.0, {0.02}, 1000, 1e35}),
                       ::testing::Values<std::uint64_t>(1, 2, 3)));

} // namespace
} // namespace velmora
