#include "rsa/result.hpp"

#include "rsa/kernel_path.hpp"
#include "rsa/memory_request.hpp"
#include "rsa/sphere_volume.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

#ifdef VELMORA_X86_KERNELS
#include <immintrin.h>
#endif

namespace velmora {

namespace {

// Number of pairs i < j among n spheres, in unsigned 64-bit arithmetic.
std::uint64_t total_pair_count(std::uint64_t n) {
    return n * (n - 1) / 2;
}

// A pair budget of 0, or one above the total, means every pair.
std::uint64_t pair_budget(std::uint64_t total, std::uint64_t maximum_pairs) {
    return (maximum_pairs == 0 || total < maximum_pairs) ? total : maximum_pairs;
}

double half_smallest_edge(const MCDomain& domain) {
    return 0.5 * std::min({domain.length_x, domain.length_y, domain.length_z});
}

// The two displacement rules of a pair. A pair loop is instantiated once per rule, so that it does
// not test the domain's boundary flag for every pair.
struct WalledDisplacement {
    Vector3d operator()(const Vector3d& displacement) const { return displacement; }
};

struct MinimumImageDisplacement {
    double length_x;
    double length_y;
    double length_z;

    Vector3d operator()(const Vector3d& displacement) const {
        return {minimum_image_component(displacement.x, length_x),
                minimum_image_component(displacement.y, length_y),
                minimum_image_component(displacement.z, length_z)};
    }
};

MinimumImageDisplacement minimum_image_of(const MCDomain& domain) {
    return {domain.length_x, domain.length_y, domain.length_z};
}

// Calls `visit` with the displacement rule of the domain: minimum image when periodic.
template <typename Visit> auto with_displacement_rule(const MCDomain& domain, Visit&& visit) {
    if (domain.periodic) {
        return visit(minimum_image_of(domain));
    }
    return visit(WalledDisplacement{});
}

// Squared length of `to` - `from` after the displacement rule, summed as (dx^2 + dy^2) + dz^2.
// Always inlined, so that the pair loops around it are vectorised.
template <typename Rule>
[[gnu::always_inline]] inline double squared_distance(const Vector3d& from, const Vector3d& to,
                                                      const Rule& rule) {
    const Vector3d d = rule(Vector3d{to.x - from.x, to.y - from.y, to.z - from.z});
    return (d.x * d.x + d.y * d.y) + d.z * d.z;
}

// Calls use(j, v) for the partners j in [first, end) of `from`, in ascending order, whose value
// v = value(from, positions[j]) passes keep(v); stops, returning false, as soon as use returns
// false. The values of a block of partners are computed first, in a loop without branches that the
// compiler vectorises; the kept partners are then listed without jumps, so that the unpredictable
// keep test costs no mispredicted branch.
template <typename Value, typename Keep, typename Use>
[[gnu::always_inline]] inline bool
for_each_kept_partner(const Vector3d& from, const PositionSequence& positions, std::size_t first,
                      std::size_t end, const Value& value, const Keep& keep, const Use& use) {
    constexpr std::size_t block_size = 256;
    double values[block_size];
    std::uint32_t kept[block_size];
    for (std::size_t block = first; block < end; block += block_size) {
        const std::size_t count = std::min(block_size, end - block);
        const Vector3d* partners = positions.data() + block;
        for (std::size_t k = 0; k < count; ++k) {
            values[k] = value(from, partners[k]);
        }
        std::size_t kept_count = 0;
        for (std::size_t k = 0; k < count; ++k) {
            kept[kept_count] = static_cast<std::uint32_t>(k);
            kept_count += keep(values[k]) ? 1 : 0;
        }
        for (std::size_t m = 0; m < kept_count; ++m) {
            if (!use(block + kept[m], values[kept[m]])) {
                return false;
            }
        }
    }
    return true;
}

// Lists the pairs of sphere i with its partners in index order that lie closer than the cut;
// `more` turns false as soon as `keep_pair` has taken the last pair of the budget.
template <typename Rule, typename KeepPair> struct DistanceRowKernel {
    const PositionSequence& positions;
    const Rule& rule;
    double cut_squared;
    std::size_t i;
    const KeepPair& keep_pair;
    bool& more;

    [[gnu::always_inline]] void operator()() const {
        const auto squared = [this](const Vector3d& from, const Vector3d& to) {
            return squared_distance(from, to, rule);
        };
        const auto inside = [this](double d2) { return d2 < cut_squared; };
        more = for_each_kept_partner(positions[i], positions, i + 1, positions.size(), squared,
                                     inside, keep_pair);
    }
};

// Histogram cells are counted in one flat array [class i][class j][bin], each unordered pair once
// in the cell of (class of the lower index, class of the higher one), and mirrored at the end.
// Behind the histogram lie a few spill cells that take the pairs inside the cut but outside every
// bin, so that the kernel counts every such pair without a branch (several of them, so that
// consecutive increments of spilled pairs do not wait on each other), and one cell that marks the
// pairs to be binned again. Cell indices are handled as doubles in the kernel, so that all its
// arithmetic is in one width and vectorises on every path; they are exact integers, a histogram
// being far below 2^53 cells.
constexpr std::size_t spill_cells = 8;
constexpr std::size_t pair_block = 256;
// Partners whose coordinates and classes (56 kB) stay in the cache while every row takes them.
constexpr std::size_t partner_tile = 2048;
// Pairs visited between two questions to the interruption check: about a millisecond of pairs.
constexpr std::uint64_t pairs_per_interruption_check = std::uint64_t{1} << 20;

// The bins of the pair loop: bin k holds the distances whose quotient distance / dr, truncated,
// is k. The division is the slow part of the loop, so the kernel first estimates the quotient as
// distance * (1 / dr): after three roundings, it lies less than 2^-51 of itself from the divided
// one. Where no integer lies within 2^-48 of the estimate, both truncate to the same bin and lie
// on the same side of n_bins; any other pair closer than r_max is binned again by the division.
struct BinRule {
    double r_max;
    // Every squared distance whose rounded square root lies below r_max is at most r_max * r_max
    // rounded: the pairs beyond it are dropped before their square root is taken.
    double cut_squared;
    double dr;
    double bin_limit;      // n_bins
    double reciprocal_dr;  // NaN where 1 / dr would be inexact beyond one rounding
    std::uint64_t recheck; // the cell that marks the pairs to bin again
    double spill[pair_block];

    static constexpr double estimate_tolerance = 0x1p-48;
    // Adding and subtracting 2^52 rounds a value in [0, 2^52) to the nearest integer.
    static constexpr double rounding_shift = 0x1p52;

    BinRule(double r_max_in, double dr_in, std::uint64_t n_bins, std::uint64_t spill_cell)
        : r_max(r_max_in), cut_squared(r_max_in * r_max_in), dr(dr_in),
          bin_limit(static_cast<double>(n_bins)),
          reciprocal_dr(dr_in >= 0x1p-1000 && dr_in <= 0x1p1000
                            ? 1.0 / dr_in
                            : std::numeric_limits<double>::quiet_NaN()),
          recheck(spill_cell + spill_cells) {
        for (std::size_t k = 0; k < pair_block; ++k) {
            spill[k] = static_cast<double>(spill_cell + k % spill_cells);
        }
    }

    // The cell of a pair at `distance`, by the division. For a bin width above 0, truncating
    // distance / dr gives a bin below n_bins exactly when the quotient itself is below n_bins;
    // the comparisons also keep NaN and infinity out.
    std::uint64_t cell(double distance, std::uint64_t class_cell, std::size_t lane) const {
        const double scaled = distance / dr;
        if (distance < r_max && scaled < bin_limit) {
            return class_cell + static_cast<std::uint64_t>(scaled);
        }
        return static_cast<std::uint64_t>(spill[lane]);
    }
};

// The two ways a kernel finds the cells of the pairs within the cut. Estimated: the quotient
// estimated as above, the pairs whose estimate lies too close to an integer marked to be binned
// again. Divided: the quotient itself, which is faster where the vectors are short.
struct EstimatedBins {
    [[gnu::always_inline]] static double target(const BinRule& bins, double distance,
                                                double class_cell, double spill, double recheck) {
        const double estimate = distance * bins.reciprocal_dr;
        const double nearest = (estimate + BinRule::rounding_shift) - BinRule::rounding_shift;
        const double whole = nearest > estimate ? nearest - 1.0 : nearest;
        const double fraction = estimate - whole;
        const double margin = estimate * BinRule::estimate_tolerance;
        const bool clear = (fraction > margin) & (1.0 - fraction > margin);
        const bool inside = distance < bins.r_max;
        const bool binned = inside & clear & (estimate < bins.bin_limit);
        return binned ? class_cell + whole : (inside ? recheck : spill);
    }
};

struct DividedBins {
    // A binned quotient lies below n_bins, far below 2^52, where the rounding shift is exact.
    [[gnu::always_inline]] static double target(const BinRule& bins, double distance,
                                                double class_cell, double spill, double) {
        const double scaled = distance / bins.dr;
        const double nearest = (scaled + BinRule::rounding_shift) - BinRule::rounding_shift;
        const double whole = nearest > scaled ? nearest - 1.0 : nearest;
        const bool binned = (distance < bins.r_max) & (scaled < bins.bin_limit);
        return binned ? class_cell + whole : spill;
    }
};

// The ways a kernel lists the pairs of a block within the squared cut, with their classes, at the
// front of the lists: one pair at a time without jumps; eight at a time by compressing vectors
// (AVX-512); four at a time by permuting them (AVX2). A vector of the listed pairs is stored
// whole, never past the pairs read so far, so the lists need no room beyond the block.
struct ListedPairs {
    static std::size_t keep(const double* squared, const std::int32_t* classes, std::size_t count,
                            double cut_squared, double* kept_squared, std::int32_t* kept_classes) {
        std::size_t kept = 0;
        for (std::size_t k = 0; k < count; ++k) {
            kept_squared[kept] = squared[k];
            kept_classes[kept] = classes[k];
            kept += squared[k] <= cut_squared ? 1 : 0;
        }
        return kept;
    }
};

#ifdef VELMORA_X86_KERNELS
struct CompressedPairs {
    [[gnu::target("avx512f,avx512vl,popcnt")]] static std::size_t
    keep(const double* squared, const std::int32_t* classes, std::size_t count, double cut_squared,
         double* kept_squared, std::int32_t* kept_classes) {
        const __m512d cut = _mm512_set1_pd(cut_squared);
        std::size_t kept = 0;
        std::size_t k = 0;
        for (; k + 8 <= count; k += 8) {
            const __m512d values = _mm512_loadu_pd(squared + k);
            const __mmask8 within = _mm512_cmp_pd_mask(values, cut, _CMP_LE_OQ);
            const __m256i lane_classes =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(classes + k));
            _mm512_storeu_pd(kept_squared + kept, _mm512_maskz_compress_pd(within, values));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(kept_classes + kept),
                                _mm256_maskz_compress_epi32(within, lane_classes));
            kept += static_cast<std::size_t>(__builtin_popcount(within));
        }
        return kept + ListedPairs::keep(squared + k, classes + k, count - k, cut_squared,
                                        kept_squared + kept, kept_classes + kept);
    }
};

// For each mask of four lanes, the 32-bit lanes that move its kept lanes to the front: of four
// doubles (two lanes each), and of four 32-bit classes.
struct LanePermutations {
    std::int32_t doubles[16][8];
    std::int32_t classes[16][8];

    constexpr LanePermutations() : doubles{}, classes{} {
        for (int mask = 0; mask < 16; ++mask) {
            int front = 0;
            for (int lane = 0; lane < 4; ++lane) {
                if ((mask >> lane & 1) != 0) {
                    doubles[mask][2 * front] = 2 * lane;
                    doubles[mask][2 * front + 1] = 2 * lane + 1;
                    classes[mask][front] = lane;
                    ++front;
                }
            }
        }
    }
};

constexpr LanePermutations lane_permutations{};

struct PermutedPairs {
    [[gnu::target("avx2,popcnt")]] static std::size_t
    keep(const double* squared, const std::int32_t* classes, std::size_t count, double cut_squared,
         double* kept_squared, std::int32_t* kept_classes) {
        const __m256d cut = _mm256_set1_pd(cut_squared);
        std::size_t kept = 0;
        std::size_t k = 0;
        for (; k + 4 <= count; k += 4) {
            const __m256d values = _mm256_loadu_pd(squared + k);
            const int within = _mm256_movemask_pd(_mm256_cmp_pd(values, cut, _CMP_LE_OQ));
            const __m256i lane_classes = _mm256_castsi128_si256(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(classes + k)));
            const __m256i to_front_doubles = _mm256_loadu_si256(
                reinterpret_cast<const __m256i*>(lane_permutations.doubles[within]));
            const __m256i to_front_classes = _mm256_loadu_si256(
                reinterpret_cast<const __m256i*>(lane_permutations.classes[within]));
            _mm256_storeu_pd(kept_squared + kept,
                             _mm256_castsi256_pd(_mm256_permutevar8x32_epi32(
                                 _mm256_castpd_si256(values), to_front_doubles)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(kept_classes + kept),
                             _mm256_castsi256_si128(
                                 _mm256_permutevar8x32_epi32(lane_classes, to_front_classes)));
            kept += static_cast<std::size_t>(__builtin_popcount(static_cast<unsigned>(within)));
        }
        return kept + ListedPairs::keep(squared + k, classes + k, count - k, cut_squared,
                                        kept_squared + kept, kept_classes + kept);
    }
};
#endif

// Counts the pairs of one sphere with the partners [first, end). A block of partners is handled
// in four loops: the squared distances, without branches so that the compiler vectorises it; the
// pairs within the squared cut listed (in a walled box most pairs lie beyond it); their cells,
// vectorised again; and the increments.
template <typename Rule> struct HistogramRow {
    // The coordinates and classes of the partners.
    const double* x;
    const double* y;
    const double* z;
    const std::int32_t* classes;
    std::size_t partners;
    std::uint64_t n_bins; // class c_j starts at cell c_j * n_bins of a row
    const Rule& rule;
    const BinRule& bins;
    Vector3d from;
    std::uint64_t row_cell; // first cell of class c_i
    std::uint64_t* cells;
};

template <typename Rule, typename Bins, typename Pairs> struct HistogramRowKernel {
    const HistogramRow<Rule>& row;

    [[gnu::always_inline]] void operator()() const {
        const BinRule& bins = row.bins;
        double squared[pair_block];
        double kept_squared[pair_block];
        std::int32_t kept_classes[pair_block];
        double targets[pair_block];
        const double row_cell = static_cast<double>(row.row_cell);
        const double recheck = static_cast<double>(bins.recheck);
        for (std::size_t block = 0; block < row.partners; block += pair_block) {
            const std::size_t count = std::min(pair_block, row.partners - block);
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t j = block + k;
                squared[k] =
                    squared_distance(row.from, Vector3d{row.x[j], row.y[j], row.z[j]}, row.rule);
            }
            const std::size_t kept = Pairs::keep(squared, row.classes + block, count,
                                                 bins.cut_squared, kept_squared, kept_classes);
            for (std::size_t m = 0; m < kept; ++m) {
                const double class_cell =
                    row_cell + static_cast<double>(kept_classes[m]) * bins.bin_limit;
                targets[m] = Bins::target(bins, std::sqrt(kept_squared[m]), class_cell,
                                          bins.spill[m], recheck);
            }
            for (std::size_t m = 0; m < kept; ++m) {
                ++row.cells[static_cast<std::int64_t>(targets[m])];
            }
            if (row.cells[bins.recheck] != 0) {
                for (std::size_t m = 0; m < kept; ++m) {
                    if (targets[m] == recheck) {
                        const auto class_j = static_cast<std::uint64_t>(kept_classes[m]);
                        ++row.cells[bins.cell(std::sqrt(kept_squared[m]),
                                              row.row_cell + class_j * row.n_bins, m)];
                    }
                }
                row.cells[bins.recheck] = 0;
            }
        }
    }
};

// Counts a row on `path`: the vector paths move the kept pairs with vector instructions; the
// portable path, with vectors of two doubles, lists them one at a time and divides.
template <typename Rule> void count_histogram_row(KernelPath path, const HistogramRow<Rule>& row) {
#ifdef VELMORA_X86_KERNELS
    switch (path) {
    case KernelPath::avx512:
        return run_avx512(HistogramRowKernel<Rule, EstimatedBins, CompressedPairs>{row});
    case KernelPath::avx2:
        return run_avx2(HistogramRowKernel<Rule, EstimatedBins, PermutedPairs>{row});
    case KernelPath::portable:
        break;
    }
#endif
    run_portable(HistogramRowKernel<Rule, DividedBins, ListedPairs>{row});
}

// Bytes of `copies` nested [class][class][bin] vectors of 8-byte values, their inner vectors
// included.
ByteCount class_pair_bins_bytes(std::uint64_t classes, std::uint64_t bins, std::uint64_t copies) {
    return ByteCount{}
        .add(copies, classes, sizeof(std::vector<std::vector<double>>))
        .add(copies, classes, classes, sizeof(std::vector<double>))
        .add(copies, classes, classes, bins, sizeof(double));
}

template <typename T> ClassPairBins<T> zero_class_pair_bins(std::uint64_t a, std::uint64_t b) {
    return ClassPairBins<T>(a, std::vector<std::vector<T>>(a, std::vector<T>(b, T{0})));
}

// Expected numbers of ordered pairs per class pair and bin for uncorrelated spheres with the given
// class counts in the domain's volume.
ClassPairBins<double> expected_pair_counts(const Result& result, const RadialGrid& grid,
                                           const std::vector<std::uint64_t>& counts) {
    const std::size_t classes = counts.size();
    const std::size_t bins = grid.shell_volumes.size();
    ClassPairBins<double> expected = result.make_zero_matrix_expected(classes, bins);
    const double volume = result.domain->volume;
    for (std::size_t i = 0; i < classes; ++i) {
        if (counts[i] == 0) {
            continue;
        }
        const double count_i = static_cast<double>(counts[i]);
        for (std::size_t j = 0; j < classes; ++j) {
            if (counts[j] == 0) {
                continue;
            }
            const double count_j = static_cast<double>(counts[j]);
            // A sphere is not its own partner.
            const double partners = i == j ? std::max(count_j - 1.0, 0.0) : count_j;
            const double factor = (partners / volume) * count_i;
            for (std::size_t k = 0; k < bins; ++k) {
                expected[i][j][k] = grid.shell_volumes[k] * factor;
            }
        }
    }
    return expected;
}

// An index uniform over [0, n - 1]: a 64-bit output downscaled, outputs of the incomplete last
// stretch drawn again.
std::uint64_t uniform_index(std::uint64_t n, RandomEngine& random_engine) {
    const std::uint64_t scaling = std::numeric_limits<std::uint64_t>::max() / n;
    const std::uint64_t past = n * scaling;
    std::uint64_t draw = random_engine();
    while (draw >= past) {
        draw = random_engine();
    }
    return draw / scaling;
}

} // namespace

PairDistances
Result::compute_partial_pair_distances(std::uint64_t maximum_pairs,
                                       std::uint64_t copy_bytes_per_pair,
                                       const InterruptionCheck& interruption_check) const {
    const PositionSequence& positions = sphere_configuration->center_positions;
    const ClassIndexSequence& classes = sphere_configuration->class_index_values;
    const std::size_t n = positions.size();
    PairDistances result;
    if (n <= 1) {
        return result;
    }
    if (classes.empty()) {
        throw std::runtime_error("compute_partial_pair_distances requires "
                                 "sphere_configuration->class_index_values to be set.");
    }
    if (classes.size() != n) {
        throw std::runtime_error(
            "class_index_values and center_positions must have the same length.");
    }
    const double cut = half_smallest_edge(*domain);
    const double cut_squared = cut * cut;
    // The budget counts kept pairs: pairs beyond the cut cost nothing.
    const std::uint64_t limit = pair_budget(total_pair_count(n), maximum_pairs);
    require_physical_memory(
        ByteCount{}.add(limit, sizeof(double) + 2 * sizeof(std::int32_t) + copy_bytes_per_pair));
    std::vector<double>& distances = std::get<0>(result);
    std::vector<std::int32_t>& lower_classes = std::get<1>(result);
    std::vector<std::int32_t>& higher_classes = std::get<2>(result);
    distances.reserve(limit);
    lower_classes.reserve(limit);
    higher_classes.reserve(limit);
    const KernelPath path = kernel_path();
    InterruptionCountdown interruption(interruption_check, pairs_per_interruption_check);
    with_displacement_rule(*domain, [&](const auto& rule) {
        using Rule = std::decay_t<decltype(rule)>;
        std::uint64_t kept = 0;
        bool more = true;
        for (std::size_t i = 0; more && i + 1 < n; ++i) {
            const std::int32_t class_i = classes[i];
            const auto keep_pair = [&](std::size_t j, double d2) {
                distances.push_back(std::sqrt(d2));
                lower_classes.push_back(class_i);
                higher_classes.push_back(classes[j]);
                return ++kept < limit;
            };
            run_on_path(path, DistanceRowKernel<Rule, decltype(keep_pair)>{
                                  positions, rule, cut_squared, i, keep_pair, more});
            interruption.count(n - i - 1);
        }
    });
    return result;
}

std::pair<std::vector<double>, ClassPairBins<double>>
Result::compute_partial_pair_correlation_function(
    std::uint64_t number_of_distance_bins, std::uint64_t maximum_pairs,
    const InterruptionCheck& interruption_check) const {
    validate_partial_pair_inputs(number_of_distance_bins);
    // The histogram, the expected counts and g; the flat counts the histogram is mirrored from;
    // the class counts; the bin centres and shells.
    require_physical_memory(class_pair_bins_bytes(number_of_classes, number_of_distance_bins, 3)
                                .add(number_of_classes, number_of_classes, number_of_distance_bins,
                                     sizeof(std::uint64_t))
                                .add(number_of_classes, sizeof(std::uint64_t))
                                .add(2, number_of_distance_bins, sizeof(double)));
    // Counting the classes checks every class index before the histogram indexes by them.
    const std::vector<std::uint64_t> counts = count_particles_per_class();
    RadialGrid grid = get_radial_grid(number_of_distance_bins);
    std::uint64_t examined = 0;
    const ClassPairBins<std::uint64_t> histogram = build_partial_histogram_ordered(
        number_of_distance_bins, grid.r_max, grid.dr, maximum_pairs, examined, interruption_check);
    const ClassPairBins<double> expected = expected_pair_counts(*this, grid, counts);
    const double scale =
        compute_pair_sampling_scale(sphere_configuration->center_positions.size(), examined);
    return {std::move(grid.centers),
            compute_g_from_histogram_and_expected(histogram, expected, scale)};
}

void Result::validate_partial_pair_inputs(std::uint64_t number_of_distance_bins) const {
    const std::size_t n = sphere_configuration->center_positions.size();
    const std::size_t class_count = sphere_configuration->class_index_values.size();
    if (n < 2) {
        throw std::runtime_error(
            "Need at least two particles to compute partial pair correlation.");
    }
    if (number_of_distance_bins == 0) {
        throw std::runtime_error("number_of_distance_bins must be > 0.");
    }
    if (class_count == 0) {
        throw std::runtime_error("class_index_values must be set for partial pair correlation.");
    }
    if (class_count != n) {
        throw std::runtime_error("class_index_values {" + std::to_string(class_count) +
                                 "} and center_positions {" + std::to_string(n) +
                                 "} must have the same length.");
    }
    if (number_of_classes == 0) {
        throw std::runtime_error("number_of_classes must be > 0.");
    }
    if (domain->volume <= 0.0) {
        throw std::runtime_error("domain->volume must be > 0.");
    }
}

RadialGrid Result::get_radial_grid(std::uint64_t number_of_distance_bins) const {
    RadialGrid grid;
    grid.r_max = half_smallest_edge(*domain);
    grid.dr = grid.r_max / static_cast<double>(number_of_distance_bins);
    grid.centers.resize(number_of_distance_bins);
    grid.shell_volumes.resize(number_of_distance_bins);
    for (std::uint64_t k = 0; k < number_of_distance_bins; ++k) {
        grid.centers[k] = (static_cast<double>(k) + 0.5) * grid.dr;
        const double outer = std::pow(static_cast<double>(k + 1) * grid.dr, 3.0);
        const double inner = std::pow(static_cast<double>(k) * grid.dr, 3.0);
        grid.shell_volumes[k] = (outer - inner) * four_thirds_pi;
    }
    return grid;
}

ClassPairBins<std::uint64_t>
Result::build_partial_histogram_ordered(std::uint64_t n_bins, double r_max, double dr,
                                        std::uint64_t maximum_pairs, std::uint64_t& examined,
                                        const InterruptionCheck& interruption_check) const {
    ClassPairBins<std::uint64_t> histogram =
        zero_class_pair_bins<std::uint64_t>(number_of_classes, n_bins);
    const PositionSequence& positions = sphere_configuration->center_positions;
    const ClassIndexSequence& classes = sphere_configuration->class_index_values;
    const std::size_t n = positions.size();
    // The budget counts examined pairs, binned or not.
    const std::uint64_t budget = pair_budget(total_pair_count(n), maximum_pairs);
    const std::uint64_t class_row = number_of_classes * n_bins;
    const std::uint64_t spill_cell = number_of_classes * class_row;
    std::vector<std::uint64_t> cells(spill_cell + spill_cells + 1, 0);
    const BinRule bins(r_max, dr, n_bins, spill_cell);
    const KernelPath path = kernel_path();
    // The examined pairs are those of rows 0 .. rows - 1 in index order, the last row cut short at
    // `last_end` by the budget.
    std::uint64_t visited = 0;
    std::size_t rows = 0;
    std::size_t last_end = 0;
    for (; visited < budget; ++rows) {
        const std::uint64_t partners = std::min<std::uint64_t>(n - rows - 1, budget - visited);
        last_end = rows + 1 + partners;
        visited += partners;
    }
    // They are counted a tile of partners at a time, every row's pairs with the tile in turn, so
    // that each row reads the tile from the cache rather than from memory; the counts, integers,
    // do not depend on the order. The tile holds the coordinates axis by axis, which the vector
    // instructions load without shuffling them apart.
    const std::size_t partners_end = rows > 1 ? n : last_end;
    std::vector<double> tile(3 * partner_tile);
    double* const tile_x = tile.data();
    double* const tile_y = tile_x + partner_tile;
    double* const tile_z = tile_y + partner_tile;
    InterruptionCountdown interruption(interruption_check, pairs_per_interruption_check);
    with_displacement_rule(*domain, [&](const auto& rule) {
        using Rule = std::decay_t<decltype(rule)>;
        for (std::size_t tile_first = 1; tile_first < partners_end; tile_first += partner_tile) {
            const std::size_t tile_end = std::min(partners_end, tile_first + partner_tile);
            for (std::size_t j = tile_first; j < tile_end; ++j) {
                tile_x[j - tile_first] = positions[j].x;
                tile_y[j - tile_first] = positions[j].y;
                tile_z[j - tile_first] = positions[j].z;
            }
            for (std::size_t i = 0; i < rows && i + 1 < tile_end; ++i) {
                const std::size_t first = std::max(i + 1, tile_first);
                const std::size_t end = std::min(i + 1 == rows ? last_end : n, tile_end);
                if (first >= end) {
                    continue;
                }
                const std::size_t offset = first - tile_first;
                const std::uint64_t row_cell = static_cast<std::uint64_t>(classes[i]) * class_row;
                count_histogram_row(
                    path, HistogramRow<Rule>{tile_x + offset, tile_y + offset, tile_z + offset,
                                             classes.data() + first, end - first, n_bins, rule,
                                             bins, positions[i], row_cell, cells.data()});
                interruption.count(end - first);
            }
        }
    });
    // Each pair counts once from each of its two spheres.
    for (std::uint64_t a = 0; a < number_of_classes; ++a) {
        for (std::uint64_t b = 0; b < number_of_classes; ++b) {
            const std::uint64_t* a_to_b = &cells[a * class_row + b * n_bins];
            const std::uint64_t* b_to_a = &cells[b * class_row + a * n_bins];
            for (std::uint64_t k = 0; k < n_bins; ++k) {
                histogram[a][b][k] = a_to_b[k] + b_to_a[k];
            }
        }
    }
    examined = visited;
    return histogram;
}

std::pair<std::vector<double>, ClassPairBins<double>>
Result::get_uncorrelated_Cij(std::uint64_t n_bins) const {
    validate_partial_pair_inputs(n_bins);
    RadialGrid grid = get_radial_grid(n_bins);
    const std::vector<std::uint64_t> counts = count_particles_per_class();
    ClassPairBins<double> expected = expected_pair_counts(*this, grid, counts);
    return {std::move(grid.centers), std::move(expected)};
}

double Result::compute_pair_sampling_scale(std::uint64_t n, std::uint64_t sampled) const {
    const std::uint64_t total = total_pair_count(n);
    if (sampled == 0 || total <= sampled) {
        return 1.0;
    }
    return static_cast<double>(total) / static_cast<double>(sampled);
}

ClassPairBins<double>
Result::compute_g_from_histogram_and_expected(const ClassPairBins<std::uint64_t>& histogram,
                                              const ClassPairBins<double>& expected,
                                              double scale) const {
    const std::size_t classes = histogram.size();
    const std::size_t bins = classes == 0 ? 0 : histogram[0][0].size();
    ClassPairBins<double> g = make_zero_matrix_double(classes, bins);
    for (std::size_t i = 0; i < classes; ++i) {
        for (std::size_t j = 0; j < classes; ++j) {
            for (std::size_t k = 0; k < bins; ++k) {
                const double expected_count = expected[i][j][k];
                if (expected_count > 0.0) {
                    g[i][j][k] = (static_cast<double>(histogram[i][j][k]) * scale) / expected_count;
                }
            }
        }
    }
    return g;
}

ClassPairBins<double> Result::make_zero_matrix_double(std::uint64_t a, std::uint64_t b) const {
    return zero_class_pair_bins<double>(a, b);
}

ClassPairBins<double> Result::make_zero_matrix_expected(std::uint64_t a, std::uint64_t b) const {
    return make_zero_matrix_double(a, b);
}

Vector3d Result::apply_minimum_image(const Vector3d& displacement) const {
    return minimum_image_of(*domain)(displacement);
}

double Result::sample_distance(std::uint64_t n, const PositionSequence& positions,
                               RandomEngine& random_engine) const {
    if (n < 2 || n > positions.size()) {
        throw std::runtime_error("sample_distance requires 2 <= n <= number of positions.");
    }
    std::uint64_t i = 0;
    std::uint64_t j = 0;
    do {
        i = uniform_index(n, random_engine);
        j = uniform_index(n, random_engine);
    } while (i == j);
    return with_displacement_rule(*domain, [&](const auto& rule) {
        return std::sqrt(squared_distance(positions[i], positions[j], rule));
    });
}

} // namespace velmora
