#include "rsa/spatial_grid_index.hpp"

#include "expect_message.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

namespace velmora {
namespace {

MCDomain box(double lx, double ly, double lz, bool periodic) {
    return {lx, ly, lz, lx * ly * lz, periodic};
}

MCDomain cube(double edge, bool periodic) {
    return box(edge, edge, edge, periodic);
}

using Indices = std::vector<std::uint64_t>;

TEST(SpatialGridIndex, RefusesNonPositiveCellSizeAndEdges) {
    for (const double cell_size : {0.0, -1.0, -std::numeric_limits<double>::infinity()}) {
        test_support::expect_error_message<std::invalid_argument>(
            [&] { SpatialGridIndex(cell_size, cube(1.0, true)); }, "cell_size must be positive.");
    }
    for (const MCDomain& domain :
         {box(0.0, 1.0, 1.0, true), box(1.0, -1.0, 1.0, false), box(1.0, 1.0, 0.0, true)}) {
        test_support::expect_error_message<std::invalid_argument>(
            [&] { SpatialGridIndex(1.0, domain); }, "Box lengths must be positive.");
    }
}

TEST(SpatialGridIndex, CellCountsPerAxis) {
    const SpatialGridIndex grid(3.0, box(10.0, 2.0, 6.0, false));
    EXPECT_EQ(grid.number_of_cells_x, 3);
    EXPECT_EQ(grid.number_of_cells_y, 1) << "a quotient below 1 gives one cell";
    EXPECT_EQ(grid.number_of_cells_z, 2);
    EXPECT_EQ(grid.cell_size, 3.0);
    EXPECT_EQ(grid.length_x, 10.0);
    EXPECT_FALSE(grid.periodic);
    EXPECT_EQ(grid.occupied_cell_count, 0u);

    EXPECT_EQ(SpatialGridIndex(1e-12, cube(1.0, true)).number_of_cells_x, 1000000000000);
    // Quotients without a 64-bit value give one cell; a NaN cell size passes the check.
    EXPECT_EQ(SpatialGridIndex(1e-300, cube(1.0, true)).number_of_cells_x, 1);
    EXPECT_EQ(SpatialGridIndex(std::nan(""), cube(1.0, true)).number_of_cells_x, 1);
}

TEST(SpatialGridIndex, CellOfAPositionWrapsOrClamps) {
    const SpatialGridIndex periodic(3.0, cube(10.0, true));
    const SpatialGridIndex walled(3.0, cube(10.0, false));
    // floor(9.5 / 3) = 3: the rest of the edge is cell 0 of a periodic box, the last of a walled.
    EXPECT_EQ(periodic.cell_index_of({9.5, 0.0, 4.0}).ix, 0);
    EXPECT_EQ(walled.cell_index_of({9.5, 0.0, 4.0}).ix, 2);
    EXPECT_EQ(periodic.cell_index_of({9.5, 0.0, 4.0}).iz, 1);
    EXPECT_EQ(periodic.cell_index_of({-0.5, 0.0, 0.0}).ix, 2);
    EXPECT_EQ(walled.cell_index_of({-0.5, 0.0, 0.0}).ix, 0);
    EXPECT_EQ(walled.cell_index_of({1e300, std::nan(""), -1e300}).ix, 2);
    EXPECT_EQ(walled.cell_index_of({1e300, std::nan(""), -1e300}).iy, 0);
    EXPECT_EQ(walled.cell_index_of({1e300, std::nan(""), -1e300}).iz, 0);
}

TEST(CellIndexHasher, CombinesTheThreeCoordinates) {
    const CellIndexHasher hash;
    EXPECT_EQ(hash({0, 0, 0}), 14813675350809533519ULL);
    EXPECT_EQ(hash({1, -2, 3}), 14813675350809531390ULL);
    EXPECT_EQ(hash({-1, 5, -7}), 4108314948527809201ULL);
    EXPECT_TRUE(CellIndexEqual{}({1, 2, 3}, {1, 2, 3}));
    EXPECT_FALSE(CellIndexEqual{}({1, 2, 3}, {1, 2, 4}));
}

TEST(SpatialGridIndex, CellsKeepIndicesInInsertionOrder) {
    SpatialGridIndex grid(3.0, cube(10.0, false));
    grid.insert_sphere_index({1.0, 1.0, 1.0}, 0, 0.1);
    grid.insert_sphere_index({5.0, 1.0, 1.0}, 1, 0.1);
    grid.insert_sphere_index({2.0, 2.0, 2.0}, 2, 0.1);
    EXPECT_EQ(grid.occupied_cell_count, 2u);
    EXPECT_EQ(grid.sphere_indices_in({0, 0, 0}), (Indices{0, 2}));
    EXPECT_EQ(grid.sphere_indices_in({1, 0, 0}), (Indices{1}));
    EXPECT_EQ(grid.find_block({2, 0, 0}), nullptr);
}

// The pool keeps 32-bit indices: the largest fits, the next is refused with the grid unchanged.
TEST(SpatialGridIndex, KeepsIndicesBelowTwoToThe32) {
    SpatialGridIndex grid(3.0, cube(10.0, false));
    grid.insert_sphere_index({1.0, 1.0, 1.0}, 0xffffffffu, 0.1);
    test_support::expect_error_message<std::length_error>(
        [&] { grid.insert_sphere_index({1.0, 1.0, 1.0}, std::uint64_t{1} << 32, 0.1); },
        "The neighbour grid holds at most 2^32 - 1 spheres.");
    EXPECT_EQ(grid.sphere_count, 1u);
    EXPECT_EQ(grid.sphere_indices_in({0, 0, 0}), (Indices{0xffffffffu}));
}

// Growing remaps the pages: what was written stays, and an element reached again after a
// shrink reads zero like one never reached.
TEST(MappedArray, KeepsElementsAcrossGrowthAndZeroesRegrownOnes) {
    MappedArray<std::uint64_t> values;
    EXPECT_TRUE(values.empty());
    values.resize(3);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(values[i], 0u);
        values[i] = i + 1;
    }
    values.resize(std::size_t{1} << 20);
    EXPECT_EQ(values[2], 3u);
    EXPECT_EQ(values[(std::size_t{1} << 20) - 1], 0u);
    values[1000] = 7;
    values.resize(2);
    values.resize(2000);
    EXPECT_EQ(values[1], 2u);
    EXPECT_EQ(values[2], 0u);
    EXPECT_EQ(values[1000], 0u);
    const MappedArray<std::uint64_t> moved = std::move(values);
    EXPECT_EQ(moved.size(), 2000u);
    EXPECT_EQ(moved[0], 1u);
    EXPECT_TRUE(values.empty());
}

// Memory follows the spheres: the sparse table until the grid holds a sphere for every four
// cells, then the dense table, with every cell's spheres kept.
TEST(SpatialGridIndex, SwitchesToTheDenseTableOnlyWhenFullEnough) {
    SpatialGridIndex grid(1.0, cube(4.0, true));
    RandomEngine engine(3);
    std::vector<Vector3d> centres;
    for (std::uint64_t i = 0; i < 40; ++i) {
        EXPECT_EQ(grid.uses_dense_table(), i >= 16) << i;
        centres.push_back(cube(4.0, true).sample_uniform_position(engine, 0.0));
        grid.insert_sphere_index(centres.back(), i, 0.1);
    }
    for (std::uint64_t i = 0; i < 40; ++i) {
        const Indices in_cell = grid.sphere_indices_in(grid.cell_index_of(centres[i]));
        EXPECT_EQ(std::count(in_cell.begin(), in_cell.end(), i), 1);
    }
    EXPECT_EQ(grid.sphere_count, 40u);
}

// Prefetching for a query to come reads the dense table at a guessed cell: any position at all,
// inside the box or not, must stay within the table, in both kinds of box.
TEST(SpatialGridIndex, PrefetchesForAnyPositionStayInsideTheTable) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    for (const bool periodic : {true, false}) {
        SpatialGridIndex grid(1.0, box(5.0, 4.0, 3.0, periodic));
        RandomEngine engine(8);
        for (std::uint64_t i = 0; i < 30; ++i) {
            grid.insert_sphere_index(
                box(5.0, 4.0, 3.0, periodic).sample_uniform_position(engine, 0.0), i, 0.1);
        }
        ASSERT_TRUE(grid.uses_dense_table());
        for (const Vector3d& position :
             {Vector3d{0.0, 0.0, 0.0}, Vector3d{5.0, 4.0, 3.0}, Vector3d{4.99, 0.01, 2.99},
              Vector3d{-0.0, -1e-300, 0.5}, Vector3d{-1.0, 2.0, 2.0}, Vector3d{1e300, 1e300, 1e300},
              Vector3d{inf, inf, inf}, Vector3d{-inf, 1.0, 1.0}, Vector3d{nan, 1.0, 1.0}}) {
            grid.prefetch_entries_near(position);
            grid.prefetch_records_near(position);
        }
        EXPECT_EQ(grid.sphere_count, 30u);
    }
}

TEST(SpatialGridIndex, AGridOfATrillionCellsPerAxisStaysSparseAndSmall) {
    SpatialGridIndex grid(1e-12, cube(1.0, true));
    RandomEngine engine(4);
    for (std::uint64_t i = 0; i < 1000; ++i) {
        grid.insert_sphere_index(cube(1.0, true).sample_uniform_position(engine, 0.0), i, 0.01);
    }
    EXPECT_FALSE(grid.uses_dense_table());
    EXPECT_EQ(grid.occupied_cell_count, 1000u);
    EXPECT_LE(grid.sparse_cells.size(), 4096u);
    EXPECT_LE(grid.pool_spheres.size(), 1000u);
}

// Distinct hashes of the cells of an n x n x n grid.
template <typename Hasher> std::size_t distinct_hashes(std::int64_t n) {
    std::vector<std::uint64_t> hashes;
    for (std::int64_t i = 0; i < n; ++i) {
        for (std::int64_t j = 0; j < n; ++j) {
            for (std::int64_t k = 0; k < n; ++k) {
                hashes.push_back(Hasher{}({i, j, k}));
            }
        }
    }
    std::sort(hashes.begin(), hashes.end());
    return static_cast<std::size_t>(std::unique(hashes.begin(), hashes.end()) - hashes.begin());
}

TEST(CellIndexSpreadHasher, GivesEveryCellOfALargeGridItsOwnHash) {
    EXPECT_EQ(distinct_hashes<CellIndexSpreadHasher>(80), 512000u);
    // The plain combination of the raw coordinates, for comparison, shares its hashes widely.
    EXPECT_EQ(distinct_hashes<CellIndexHasher>(80), 313586u);
}

TEST(NeighborListing, TinyPeriodicGridListsCellsRepeatedly) {
    SpatialGridIndex periodic(2.0, cube(1.0, true));
    SpatialGridIndex walled(2.0, cube(1.0, false));
    for (SpatialGridIndex* grid : {&periodic, &walled}) {
        grid->insert_sphere_index({0.1, 0.2, 0.3}, 0, 0.1);
        grid->insert_sphere_index({0.9, 0.8, 0.7}, 1, 0.1);
    }
    Indices listed;
    periodic.append_neighbor_sphere_indices({0.5, 0.5, 0.5}, 1, listed);
    Indices expected;
    for (int visit = 0; visit < 27; ++visit) {
        expected.insert(expected.end(), {0, 1});
    }
    EXPECT_EQ(listed, expected);

    listed.clear();
    walled.append_neighbor_sphere_indices({0.5, 0.5, 0.5}, 1, listed);
    EXPECT_EQ(listed, (Indices{0, 1}));
}

TEST(NeighborListing, ReachAndWrapAroundTheBox) {
    // Cells of 1 in a box of 4: sphere k sits in cell (k, 0, 0).
    SpatialGridIndex periodic(1.0, cube(4.0, true));
    SpatialGridIndex walled(1.0, cube(4.0, false));
    for (SpatialGridIndex* grid : {&periodic, &walled}) {
        for (std::uint64_t k = 0; k < 4; ++k) {
            grid->insert_sphere_index({k + 0.5, 0.5, 0.5}, k, 0.1);
        }
    }
    const auto listing = [](const SpatialGridIndex& grid, std::int64_t reach) {
        Indices out{99};
        grid.append_neighbor_sphere_indices({0.5, 0.5, 0.5}, reach, out);
        return out;
    };
    EXPECT_EQ(listing(periodic, 1), (Indices{99, 3, 0, 1}));
    EXPECT_EQ(listing(walled, 1), (Indices{99, 0, 1}));
    EXPECT_EQ(listing(periodic, 0), (Indices{99, 0}));
    EXPECT_EQ(listing(periodic, -1), (Indices{99}));
    // Reach 2 on 4 cells: offsets -2..2 visit cell 2 twice.
    EXPECT_EQ(listing(periodic, 2), (Indices{99, 2, 3, 0, 1, 2}));
}

// Every sphere index the visitor sees, sorted; the visit never stops early.
Indices visited_within_reach(const SpatialGridIndex& grid, const Vector3d& position,
                             std::int64_t reach) {
    Indices seen;
    EXPECT_FALSE(
        grid.any_sphere_index_within_reach(position, reach, [&](const VisitedSphere& sphere) {
            seen.push_back(sphere.index());
            return false;
        }));
    std::sort(seen.begin(), seen.end());
    return seen;
}

std::int64_t axis_distance(std::int64_t a, std::int64_t b, std::int64_t n, bool periodic) {
    const std::int64_t d = a > b ? a - b : b - a;
    return periodic ? std::min(d, n - d) : d;
}

// A grid of 10 x 7 x 3 cells holding 300 spheres; for each reach the visitor must see exactly
// the spheres whose cell lies within the reach on every axis (cyclically in a periodic box),
// each once, whether it walks the block of cells or scans the occupied ones.
class WithinReach : public ::testing::TestWithParam<std::tuple<bool, std::int64_t>> {};

TEST_P(WithinReach, VisitsEachSphereOfTheBlockOnce) {
    const auto [periodic, reach] = GetParam();
    SpatialGridIndex grid(1.0, box(10.0, 7.0, 3.0, periodic));
    std::vector<Vector3d> centres;
    RandomEngine engine(5);
    const MCDomain domain = box(10.0, 7.0, 3.0, periodic);
    for (std::uint64_t i = 0; i < 300; ++i) {
        centres.push_back(domain.sample_uniform_position(engine, 0.0));
        grid.insert_sphere_index(centres.back(), i, 0.1);
    }
    for (const Vector3d& query :
         {Vector3d{0.5, 0.5, 0.5}, Vector3d{9.9, 3.2, 2.9}, Vector3d{4.5, 6.5, 1.5}}) {
        const CellIndex at = grid.cell_index_of(query);
        Indices expected;
        for (std::uint64_t i = 0; i < centres.size(); ++i) {
            const CellIndex cell = grid.cell_index_of(centres[i]);
            if (axis_distance(cell.ix, at.ix, 10, periodic) <= reach &&
                axis_distance(cell.iy, at.iy, 7, periodic) <= reach &&
                axis_distance(cell.iz, at.iz, 3, periodic) <= reach) {
                expected.push_back(i);
            }
        }
        EXPECT_EQ(visited_within_reach(grid, query, reach), expected);
    }
}

// About 160 of the 210 cells are occupied: reach 1 and 2 walk the block of cells, the large
// reaches scan the occupied cells.
INSTANTIATE_TEST_SUITE_P(
    Blocks, WithinReach,
    ::testing::Combine(::testing::Bool(),
                       ::testing::Values<std::int64_t>(1, 2, 4, 1000,
                                                       std::numeric_limits<std::int64_t>::max())));

TEST(WithinReach, OneCellPeriodicGridVisitsEachSphereOnce) {
    SpatialGridIndex grid(2.0, cube(1.0, true));
    grid.insert_sphere_index({0.1, 0.2, 0.3}, 0, 0.1);
    grid.insert_sphere_index({0.9, 0.8, 0.7}, 1, 0.1);
    EXPECT_EQ(visited_within_reach(grid, {0.5, 0.5, 0.5}, 1), (Indices{0, 1}));
}

TEST(WithinReach, StopsAtTheFirstVisitThatAnswersTrue) {
    SpatialGridIndex grid(1.0, cube(3.0, false));
    for (std::uint64_t i = 0; i < 5; ++i) {
        grid.insert_sphere_index({1.5, 1.5, 1.5}, i, 0.1);
    }
    std::uint64_t calls = 0;
    EXPECT_TRUE(
        grid.any_sphere_index_within_reach({1.5, 1.5, 1.5}, 1, [&](const VisitedSphere& sphere) {
            ++calls;
            return sphere.index() == 2;
        }));
    EXPECT_EQ(calls, 3u);
}

// One sphere in the middle of each cell of a 5 x 5 x 5 grid; the visit order, read as cells
// away from the centre's cell, must be the own cell, the 6 faces, 12 edges and 8 corners, then
// the rest of the block.
TEST(WithinReach, NearestCellsFirst) {
    for (const bool periodic : {false, true}) {
        SpatialGridIndex grid(1.0, cube(5.0, periodic));
        std::vector<CellIndex> cells;
        for (std::int64_t i = 0; i < 5; ++i) {
            for (std::int64_t j = 0; j < 5; ++j) {
                for (std::int64_t k = 0; k < 5; ++k) {
                    grid.insert_sphere_index({i + 0.5, j + 0.5, k + 0.5}, cells.size(), 0.1);
                    cells.push_back({i, j, k});
                }
            }
        }
        std::vector<int> axes_away;
        std::vector<std::int64_t> steps_away;
        grid.any_sphere_index_within_reach({2.5, 2.5, 2.5}, 2, [&](const VisitedSphere& sphere) {
            const CellIndex& c = cells[sphere.index()];
            const std::int64_t dx = std::abs(c.ix - 2);
            const std::int64_t dy = std::abs(c.iy - 2);
            const std::int64_t dz = std::abs(c.iz - 2);
            axes_away.push_back((dx > 0) + (dy > 0) + (dz > 0));
            steps_away.push_back(std::max({dx, dy, dz}));
            return false;
        });
        ASSERT_EQ(axes_away.size(), 125u);
        const std::vector<int> near(axes_away.begin(), axes_away.begin() + 27);
        EXPECT_TRUE(std::is_sorted(near.begin(), near.end()));
        EXPECT_EQ(std::count(near.begin(), near.end(), 1), 6);
        EXPECT_EQ(std::count(near.begin(), near.end(), 2), 12);
        EXPECT_EQ(std::count(near.begin(), near.end(), 3), 8);
        EXPECT_EQ(std::count(steps_away.begin(), steps_away.begin() + 27, 1), 26);
        EXPECT_EQ(std::count(steps_away.begin() + 27, steps_away.end(), 2), 98);
    }
}

TEST(CellSpan, ClampsToWallsAndCoversAShortPeriodicAxisOnce) {
    const SpatialGridIndex periodic(1.0, cube(5.0, true));
    const SpatialGridIndex walled(1.0, cube(5.0, false));
    const auto cells_of = [](const CellSpan& span) {
        std::vector<std::int64_t> cells;
        for (std::int64_t k = 0; k < span.count; ++k) {
            cells.push_back(span.cell(k));
        }
        return cells;
    };
    using Cells = std::vector<std::int64_t>;
    EXPECT_EQ(cells_of(periodic.span_within_reach(0, 1, 5)), (Cells{4, 0, 1}));
    EXPECT_EQ(cells_of(periodic.span_within_reach(4, 1, 5)), (Cells{3, 4, 0}));
    EXPECT_EQ(cells_of(periodic.span_within_reach(1, 2, 5)), (Cells{0, 1, 2, 3, 4}));
    EXPECT_EQ(cells_of(periodic.span_within_reach(3, 3, 5)), (Cells{0, 1, 2, 3, 4}));
    EXPECT_EQ(cells_of(walled.span_within_reach(0, 1, 5)), (Cells{0, 1}));
    EXPECT_EQ(cells_of(walled.span_within_reach(4, 2, 5)), (Cells{2, 3, 4}));
    EXPECT_EQ(cells_of(walled.span_within_reach(2, std::numeric_limits<std::int64_t>::max(), 5)),
              (Cells{0, 1, 2, 3, 4}));
    const CellSpan wrapping = periodic.span_within_reach(4, 1, 5);
    EXPECT_TRUE(wrapping.contains(0));
    EXPECT_TRUE(wrapping.contains(3));
    EXPECT_FALSE(wrapping.contains(1));
    EXPECT_FALSE(wrapping.contains(2));
}

} // namespace
} // namespace velmora
