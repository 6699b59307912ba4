#include "closure/percus_yevick.hpp"

#include "rsa/finite_value.hpp"
#include "rsa/kernel_path.hpp"
#include "rsa/memory_request.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <math.h> // sincos
#include <stdexcept>
#include <utility>

namespace velmora {

namespace {

constexpr double pi_over_six = 0.5235987755982988;
constexpr double one_over_two_pi_squared = 0.05066059182116889;
// Below this argument sin(x)/x and its relatives are replaced by their limits.
constexpr double small_argument = 1e-12;

// The back-transform works on blocks of distances and chunks of grid intervals, so that the
// Bessel factors of a block are evaluated once and shared by every species pair.
constexpr std::size_t distance_block = 32;
constexpr std::size_t interval_chunk = 256;

// Work between two questions to the interruption check, a few milliseconds of it: terms of the
// direct correlation (two sines and cosines each), steps of the LU solves, interval terms of the
// back-transform.
constexpr std::uint64_t direct_terms_per_interruption_check = std::uint64_t{1} << 15;
constexpr std::uint64_t steps_per_interruption_check = std::uint64_t{1} << 20;

// True when size == a * b * c, the product taken without wrapping around.
bool has_size(std::size_t size, std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    std::uint64_t ab = 0;
    std::uint64_t abc = 0;
    if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc)) {
        return false;
    }
    return abc == size;
}

void require_four_moments(const std::vector<double>& eps) {
    if (eps.size() < 4) {
        throw std::invalid_argument("eps must hold the four moments.");
    }
}

// Finite inputs can still overflow on the way (a wavenumber whose square or product with a
// radius exceeds the double range, say); such a stage is refused rather than handed out.
void require_finite(const std::vector<double>& values, const char* message) {
    if (!std::all_of(values.begin(), values.end(), is_finite_value)) {
        throw std::invalid_argument(message);
    }
}

// 1 - eps_3, refused when it is zero or not finite.
double checked_denominator(const std::vector<double>& eps) {
    const double d = 1.0 - eps[3];
    if (!is_finite_value(d) || d == 0.0) {
        throw std::invalid_argument("Invalid (1 - e3) denominator.");
    }
    return d;
}

// Below this argument (sin x - x cos x) / x^3 is summed as its Taylor series: the trigonometric
// form subtracts two values near 1/x^2 and keeps only about 1e-16/x^2 of relative accuracy. At
// the switch both forms are good to better than 1e-15 relative.
constexpr double series_argument = 1.0;

// (sin x - x cos x) / x^3 = sum over m >= 0 of (-1)^m 2 (m + 1) / (2m + 3)! x^(2m), for |x| < 1;
// the terms left out are below 1e-18 relative. Every denominator is exact in a double.
double sin_minus_x_cos_over_cube_series(double x) {
    constexpr double coefficients[] = {
        1.0 / 3.0,
        -1.0 / 30.0,
        1.0 / 840.0,
        -1.0 / 45360.0,
        1.0 / 3991680.0,
        -1.0 / 518918400.0,
        1.0 / 93405312000.0,
        -1.0 / 22230464256000.0,
        1.0 / 6758061133824000.0,
        -1.0 / 2554547108585472000.0,
    };
    const double y = x * x;
    double sum = 0.0;
    for (std::size_t m = std::size(coefficients); m-- > 0;) {
        sum = sum * y + coefficients[m];
    }
    return sum;
}

// sin(y)/y, or its limit 1 when |y| <= 1e-12.
double spherical_j0(double y) {
    if (std::fabs(y) <= small_argument) {
        return 1.0;
    }
    return std::sin(y) / y;
}

// Overwrites the n x n row-major matrix A with its LU factors (L of unit diagonal below, U on and
// above the diagonal), choosing each pivot by partial pivoting; the rows of B follow the swaps.
void factor_with_partial_pivoting(std::vector<double>& A, std::vector<double>& B, std::size_t n) {
    for (std::size_t q = 0; q < n; ++q) {
        // Strictly greater replaces: ties keep the earliest row, NaN never becomes the pivot.
        std::size_t pivot_row = q;
        double largest = std::fabs(A[q * n + q]);
        for (std::size_t r = q + 1; r < n; ++r) {
            const double candidate = std::fabs(A[r * n + q]);
            if (candidate > largest) {
                largest = candidate;
                pivot_row = r;
            }
        }
        if (!(largest > 0.0)) {
            throw std::invalid_argument("Singular matrix in LU solve.");
        }
        // An infinite pivot (an input beyond the double range, or an elimination step that
        // overflowed) would turn the solution into NaN.
        if (!is_finite_value(largest)) {
            throw std::invalid_argument("Non-finite pivot in LU solve.");
        }
        if (pivot_row != q) {
            std::swap_ranges(A.begin() + q * n, A.begin() + (q + 1) * n, A.begin() + pivot_row * n);
            std::swap_ranges(B.begin() + q * n, B.begin() + (q + 1) * n, B.begin() + pivot_row * n);
        }
        const double* pivot = &A[q * n];
        for (std::size_t r = q + 1; r < n; ++r) {
            double* row = &A[r * n];
            const double f = row[q] / pivot[q];
            row[q] = f;
            for (std::size_t s = q + 1; s < n; ++s) {
                row[s] = row[s] - f * pivot[s];
            }
        }
    }
}

// Overwrites B with the solution Y of L Y = B, L the unit lower factor held in A.
void substitute_forward(const std::vector<double>& A, std::vector<double>& B, std::size_t n) {
    // Each B[i][j] takes its subtractions in ascending l; running over l outside j keeps
    // that order and walks contiguous rows.
    for (std::size_t i = 0; i < n; ++i) {
        double* row = &B[i * n];
        for (std::size_t l = 0; l < i; ++l) {
            const double a = A[i * n + l];
            const double* solved = &B[l * n];
            for (std::size_t j = 0; j < n; ++j) {
                row[j] = row[j] - a * solved[j];
            }
        }
    }
}

// Overwrites Y (in B) with the solution X of U X = Y, U the upper factor held in A.
void substitute_backward(const std::vector<double>& A, std::vector<double>& B, std::size_t n) {
    for (std::size_t i = n; i-- > 0;) {
        double* row = &B[i * n];
        for (std::size_t l = i + 1; l < n; ++l) {
            const double a = A[i * n + l];
            const double* solved = &B[l * n];
            for (std::size_t j = 0; j < n; ++j) {
                row[j] = row[j] - a * solved[j];
            }
        }
        const double diagonal = A[i * n + i];
        for (std::size_t j = 0; j < n; ++j) {
            row[j] = row[j] / diagonal;
        }
    }
}

} // namespace

PercusYevickSolver::PercusYevickSolver(std::vector<double> densities_in,
                                       std::vector<double> radii_in, std::vector<double> p_in)
    : densities(std::move(densities_in)), radii(std::move(radii_in)), p(std::move(p_in)) {
    if (densities.empty()) {
        throw std::invalid_argument("densities must not be empty.");
    }
    if (radii.size() != densities.size()) {
        throw std::invalid_argument("densities and radii must have the same length.");
    }
    if (p.empty()) {
        throw std::invalid_argument("p must not be empty.");
    }
    for (const double radius : radii) {
        if (!(is_finite_value(radius) && radius > 0.0)) {
            throw std::invalid_argument("radii must be positive and finite.");
        }
    }
    for (const double density : densities) {
        if (!(is_finite_value(density) && density >= 0.0)) {
            throw std::invalid_argument("densities must be non negative and finite.");
        }
    }
    for (const double wavenumber : p) {
        if (!(is_finite_value(wavenumber) && wavenumber >= 0.0)) {
            throw std::invalid_argument("p must be non negative and finite.");
        }
    }
}

std::vector<double> PercusYevickSolver::compute_epsilons() const {
    std::vector<double> eps(4);
    for (std::size_t k = 0; k < 4; ++k) {
        double sum = 0.0;
        for (std::size_t i = 0; i < radii.size(); ++i) {
            sum += std::pow(2.0 * radii[i], static_cast<double>(k)) * densities[i];
        }
        eps[k] = sum * pi_over_six;
    }
    return eps;
}

void PercusYevickSolver::compute_parameters(const std::vector<double>& eps,
                                            std::vector<double>& R_ij, std::vector<double>& S_ij,
                                            std::vector<double>& A_i, std::vector<double>& B_i,
                                            std::vector<double>& D_ij) const {
    require_four_moments(eps);
    const std::size_t n = radii.size();
    R_ij.assign(n * n, 0.0);
    S_ij.assign(n * n, 0.0);
    const double d = checked_denominator(eps);
    const double e2 = eps[2];
    A_i.assign(n, 0.0);
    B_i.assign(n, 0.0);
    D_ij.assign(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            R_ij[i * n + j] = radii[i] + radii[j];
            S_ij[i * n + j] = radii[j] - radii[i];
        }
    }
    const double d2 = d * d;
    for (std::size_t i = 0; i < n; ++i) {
        A_i[i] = ((radii[i] * 6.0) * e2 + d) / d2;
        B_i[i] = ((radii[i] * -6.0) * radii[i]) * e2 / d2;
    }
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            const double R = R_ij[i * n + j];
            D_ij[i * n + j] = -0.5 * A_i[i] * (R * R) - R * B_i[i];
        }
    }
}

std::vector<double>
PercusYevickSolver::compute_Cpy(const std::vector<double>& eps,
                                const InterruptionCheck& interruption_check) const {
    require_four_moments(eps);
    const double e0 = eps[0];
    const double e1 = eps[1];
    const double e2 = eps[2];
    const double d = checked_denominator(eps);
    const std::size_t n = radii.size();
    const std::size_t m = p.size();

    // Per species and wavenumber: x = R p, S2 = sigma^2 sin(x)/x, S3 = 3 sigma^3 (sin(x)/x^3 -
    // cos(x)/x^2), with their limits for small x.
    std::vector<double> x(n * m);
    std::vector<double> S2(n * m);
    std::vector<double> S3(n * m);
    for (std::size_t i = 0; i < n; ++i) {
        const double sigma = 2.0 * radii[i];
        const double sigma2 = sigma * sigma;
        const double three_sigma3 = (sigma * (sigma * sigma)) * 3.0;
        for (std::size_t k = 0; k < m; ++k) {
            const std::size_t at = i * m + k;
            const double xv = radii[i] * p[k];
            x[at] = xv;
            if (std::fabs(xv) <= small_argument) {
                S2[at] = sigma2;
                S3[at] = 0.3333333333333333 * three_sigma3;
            } else {
                double s = 0.0;
                double c = 0.0;
                ::sincos(xv, &s, &c);
                S2[at] = (s / xv) * sigma2;
                if (std::fabs(xv) < series_argument) {
                    S3[at] = sin_minus_x_cos_over_cube_series(xv) * three_sigma3;
                } else {
                    S3[at] = (s / (xv * (xv * xv)) - c / (xv * xv)) * three_sigma3;
                }
            }
        }
    }

    std::vector<double> C(n * n * m, 0.0);
    InterruptionCountdown interruption(interruption_check, direct_terms_per_interruption_check);
    const double d2 = d * d;
    const double d3 = (d * d) * d;
    const double four_d = 4.0 * d;
    const double q0 = e0 / d;
    const double q1 = ((6.0 * e1) * e2) / d2;
    const double q2 = (((9.0 * e2) * e2) * e2) / d3;
    const double three_e1 = 3.0 * e1;
    const double three_e2 = 3.0 * e2;
    const double nine_e2 = 9.0 * e2;
    const double nine_e2_squared = (9.0 * e2) * e2;
    for (std::size_t i = 0; i < n; ++i) {
        const double sigma_i = 2.0 * radii[i];
        for (std::size_t j = 0; j < n; ++j) {
            const double sigma_j = 2.0 * radii[j];
            const double density_product = densities[i] * densities[j];
            if (!is_finite_value(density_product)) {
                throw std::invalid_argument("densities overflow: rho_i * rho_j is not finite.");
            }
            const double prefactor = std::sqrt(density_product) * -pi_over_six / d;
            double* out = &C[(i * n + j) * m];
            for (std::size_t k = 0; k < m; ++k) {
                const std::size_t at_i = i * m + k;
                const std::size_t at_j = j * m + k;
                const double x_i = x[at_i];
                const double x_j = x[at_j];
                double sin_i = 0.0;
                double cos_i = 0.0;
                double sin_j = 0.0;
                double cos_j = 0.0;
                ::sincos(x_i, &sin_i, &cos_i);
                ::sincos(x_j, &sin_j, &cos_j);
                const double Q = (((e2 * (p[k] * p[k])) / four_d + q0) + q1) + q2;
                const double T_i = x_i * sin_i + cos_i + ((three_e2 * sigma_i) * cos_i) / d +
                                   (three_e1 * S2[at_i]) / d + (nine_e2_squared * S2[at_i]) / d2;
                const double T_j = x_j * sin_j + cos_j + ((three_e2 * sigma_j) * cos_j) / d +
                                   (three_e1 * S2[at_j]) / d + (nine_e2_squared * S2[at_j]) / d2;
                const double bracket =
                    Q * (S3[at_i] * S3[at_j]) + (T_j * S3[at_i] + T_i * S3[at_j]) +
                    ((3.0 * sigma_j) * S2[at_i]) * cos_j + ((3.0 * sigma_i) * S2[at_j]) * cos_i +
                    ((nine_e2 * S2[at_i]) * S2[at_j]) / d;
                out[k] = prefactor * bracket;
            }
            interruption.count(m);
        }
    }
    return C;
}

std::vector<double>
PercusYevickSolver::solve_H_from_C_batch(const std::vector<double>& C, std::uint64_t n,
                                         std::uint64_t m,
                                         const InterruptionCheck& interruption_check) {
    if (!has_size(C.size(), n, n, m)) {
        throw std::invalid_argument("C has an invalid size.");
    }
    std::vector<double> H(C.size(), 0.0);
    // A = I - C(k), overwritten by its LU factors; B = C(k), overwritten by the solution.
    std::vector<double> A(n * n);
    std::vector<double> B(n * n);
    InterruptionCountdown interruption(interruption_check, steps_per_interruption_check);
    for (std::size_t k = 0; k < m; ++k) {
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                const double c = C[(i * n + j) * m + k];
                B[i * n + j] = c;
                A[i * n + j] = (i == j ? 1.0 : 0.0) - c;
            }
        }

        factor_with_partial_pivoting(A, B, n);
        substitute_forward(A, B, n);
        substitute_backward(A, B, n);

        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                H[(i * n + j) * m + k] = B[i * n + j];
            }
        }
        // The factorisation and the two substitutions take about n^3 steps.
        interruption.count(n * n * n);
    }
    return H;
}

namespace {

// Vectors of 2, 4 and 8 doubles: one register of the portable, AVX2 and AVX-512 paths.
template <std::size_t lanes> struct LaneVector;
template <> struct LaneVector<2> {
    using type = double __attribute__((vector_size(2 * sizeof(double))));
};
template <> struct LaneVector<4> {
    using type = double __attribute__((vector_size(4 * sizeof(double))));
};
template <> struct LaneVector<8> {
    using type = double __attribute__((vector_size(8 * sizeof(double))));
};

// What the interval sums of one block of distances and one chunk of intervals read and write.
struct IntervalInputs {
    const double* bessel;
    const double* lower;
    const double* half_width;
    const double* upper; // p_t^2 * H_t, per pair
    const double* H;
    const std::vector<std::size_t>& pairs;
    std::size_t m;
    std::size_t count;
    std::size_t t_begin;
    std::size_t t_end;
    double* sums; // `distance_block` per pair
};

// Adds the intervals [t_begin, t_end) of every pair to the sums of the `count` distances of one
// block: interval t adds ((p_t - p_t-1) * 0.5) * ((p_t^2 * H_t) * j0_t + (j0_t-1 * p_t-1^2) *
// H_t-1) to each lane in ascending t. Row u of `bessel` and `lower` (j0 and j0 * p^2,
// `distance_block` lanes each) belongs to grid point t_begin - 1 + u. The sums of a group of lanes
// stay in vector registers (of `lanes_per_vector` doubles, as wide as the path's registers) over
// the whole chunk; element-wise vector arithmetic rounds each lane exactly as the scalar expression
// does.
template <std::size_t lanes_per_vector, std::size_t vectors> struct IntervalSums {
    using Lanes = typename LaneVector<lanes_per_vector>::type;
    static_assert(sizeof(Lanes) == lanes_per_vector * sizeof(double), "one double per lane");
    static constexpr std::size_t group = vectors * lanes_per_vector;
    static_assert(distance_block % group == 0, "blocks hold whole groups");

    const IntervalInputs& inputs;

    [[gnu::always_inline]] void operator()() const {
        const auto& [bessel, lower, half_width, upper, H, pairs, m, count, t_begin, t_end, sums] =
            inputs;
        for (std::size_t a = 0; a < pairs.size(); ++a) {
            const double* H_row = &H[pairs[a] * m];
            const double* upper_row = &upper[a * m];
            // Lanes past `count` of the last group add values that are never read.
            for (std::size_t first = 0; first < count; first += group) {
                double* sum = &sums[a * distance_block + first];
                Lanes lane[vectors];
#pragma GCC unroll 8
                for (std::size_t v = 0; v < vectors; ++v) {
                    std::memcpy(&lane[v], sum + v * lanes_per_vector, sizeof(Lanes));
                }
                for (std::size_t t = t_begin; t < t_end; ++t) {
                    const std::size_t u = t - t_begin + 1;
                    const double width = half_width[t];
                    const double up = upper_row[t];
                    const double H_below = H_row[t - 1];
                    const double* j0_at = &bessel[u * distance_block + first];
                    const double* below = &lower[(u - 1) * distance_block + first];
#pragma GCC unroll 8
                    for (std::size_t v = 0; v < vectors; ++v) {
                        Lanes j0;
                        Lanes below_j0;
                        std::memcpy(&j0, j0_at + v * lanes_per_vector, sizeof(Lanes));
                        std::memcpy(&below_j0, below + v * lanes_per_vector, sizeof(Lanes));
                        lane[v] = lane[v] + width * (up * j0 + below_j0 * H_below);
                    }
                }
#pragma GCC unroll 8
                for (std::size_t v = 0; v < vectors; ++v) {
                    std::memcpy(sum + v * lanes_per_vector, &lane[v], sizeof(Lanes));
                }
            }
        }
    }
};

// The interval sums in the register shape of each path: vectors of 8 doubles, 4 in flight, for
// AVX-512; of 4 doubles, 4 in flight, for AVX2; of 2 doubles, 8 in flight, otherwise.
void add_intervals(KernelPath path, const IntervalInputs& inputs) {
    switch (path) {
    case KernelPath::avx512:
        return run_on_path(path, IntervalSums<8, 4>{inputs});
    case KernelPath::avx2:
        return run_on_path(path, IntervalSums<4, 4>{inputs});
    case KernelPath::portable:
        break;
    }
    run_on_path(path, IntervalSums<2, 8>{inputs});
}

} // namespace

std::vector<double> PercusYevickSolver::radial_fourier_h_from_H(
    const std::vector<double>& H, const std::vector<double>& distances,
    const std::vector<double>& p, const std::vector<double>& densities, std::uint64_t n,
    const InterruptionCheck& interruption_check) {
    const std::size_t m = p.size();
    const std::size_t nr = distances.size();
    if (!has_size(H.size(), n, n, m)) {
        throw std::invalid_argument("H has an invalid size.");
    }
    if (m < 2) {
        throw std::invalid_argument("p must have at least two points for trapezoid integration.");
    }
    if (densities.size() < n) {
        throw std::invalid_argument("densities must hold one value per species.");
    }
    std::vector<double> h(n * n * nr, 0.0);

    // Pairs with both densities positive, in the order (i outer, j inner); the others keep 0.
    std::vector<std::size_t> pairs;
    std::vector<double> root_products;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            if (!(densities[i] > 0.0) || !(densities[j] > 0.0)) {
                continue;
            }
            const double f = std::sqrt(densities[i] * densities[j]);
            if (!(f > 0.0)) {
                throw std::invalid_argument("densities must be positive for h(r) conversion.");
            }
            pairs.push_back(i * n + j);
            root_products.push_back(f);
        }
    }
    if (pairs.empty() || nr == 0) {
        return h;
    }

    // Everything that does not depend on r, formed as the first factors of each term:
    // interval t adds ((p_t - p_t-1) * 0.5) * ((p_t^2 * H_t) * j0_t + (j0_t-1 * p_t-1^2) * H_t-1).
    std::vector<double> half_width(m);
    std::vector<double> p_squared(m);
    for (std::size_t t = 0; t < m; ++t) {
        p_squared[t] = p[t] * p[t];
        if (t > 0) {
            half_width[t] = (p[t] - p[t - 1]) * 0.5;
        }
    }
    std::vector<double> upper(pairs.size() * m);
    for (std::size_t a = 0; a < pairs.size(); ++a) {
        const double* H_row = &H[pairs[a] * m];
        for (std::size_t t = 0; t < m; ++t) {
            upper[a * m + t] = p_squared[t] * H_row[t];
        }
    }

    // j0(r p_t) and j0(r p_t) * p_t^2 for the distances of one block, over one chunk of grid
    // points, shared by all pairs.
    constexpr std::size_t lanes = distance_block;
    std::vector<double> bessel((interval_chunk + 1) * lanes);
    std::vector<double> lower((interval_chunk + 1) * lanes);
    std::vector<double> sums(pairs.size() * lanes);
    const KernelPath path = kernel_path();
    InterruptionCountdown interruption(interruption_check, steps_per_interruption_check);
    for (std::size_t first = 0; first < nr; first += lanes) {
        const std::size_t count = std::min(lanes, nr - first);
        const double* r_block = &distances[first];
        std::fill(sums.begin(), sums.end(), 0.0);
        for (std::size_t t_begin = 1; t_begin < m; t_begin += interval_chunk) {
            const std::size_t t_end = std::min(m, t_begin + interval_chunk);
            // Row u of the tables belongs to grid point t_begin - 1 + u.
            for (std::size_t u = 0; u <= t_end - t_begin; ++u) {
                const std::size_t t = t_begin - 1 + u;
                for (std::size_t b = 0; b < count; ++b) {
                    const double r = r_block[b];
                    // At r = 0 every factor is 1 and no sine is taken.
                    const double j0 = r == 0.0 ? 1.0 : spherical_j0(r * p[t]);
                    bessel[u * lanes + b] = j0;
                    lower[u * lanes + b] = j0 * p_squared[t];
                }
            }
            add_intervals(path, IntervalInputs{bessel.data(), lower.data(), half_width.data(),
                                               upper.data(), H.data(), pairs, m, count, t_begin,
                                               t_end, sums.data()});
            interruption.count(pairs.size() * count * (t_end - t_begin));
        }
        for (std::size_t a = 0; a < pairs.size(); ++a) {
            for (std::size_t b = 0; b < count; ++b) {
                h[pairs[a] * nr + first + b] =
                    sums[a * lanes + b] / root_products[a] * one_over_two_pi_squared;
            }
        }
    }
    return h;
}

PercusYevickResult PercusYevickSolver::compute(std::vector<double> distances,
                                               const InterruptionCheck& interruption_check) const {
    if (distances.empty()) {
        throw std::invalid_argument("distances must not be empty.");
    }
    for (const double r : distances) {
        if (!(is_finite_value(r) && r >= 0.0)) {
            throw std::invalid_argument("distances must be non negative and finite.");
        }
    }
    // The buffers the result holds: R_ij, S_ij and D_ij; Cpy and H; h and g.
    const std::uint64_t n = radii.size();
    require_physical_memory(ByteCount{}
                                .add(3, n, n, sizeof(double))
                                .add(2, n, n, p.size(), sizeof(double))
                                .add(2, n, n, distances.size(), sizeof(double)));
    PercusYevickResult result;
    result.n = radii.size();
    result.m = p.size();
    result.nr = distances.size();
    result.radii = radii;
    result.densities = densities;
    result.p = p;
    result.distances = std::move(distances);
    result.epsilons = compute_epsilons();
    compute_parameters(result.epsilons, result.R_ij, result.S_ij, result.A_i, result.B_i,
                       result.D_ij);
    result.Cpy = compute_Cpy(result.epsilons, interruption_check);
    require_finite(result.Cpy, "Cpy is not finite.");
    result.H = solve_H_from_C_batch(result.Cpy, result.n, result.m, interruption_check);
    require_finite(result.H, "H is not finite.");
    result.h = radial_fourier_h_from_H(result.H, result.distances, result.p, result.densities,
                                       result.n, interruption_check);
    require_finite(result.h, "h is not finite.");
    result.g.resize(result.h.size());
    for (std::size_t t = 0; t < result.h.size(); ++t) {
        result.g[t] = result.h[t] + 1.0;
    }
    return result;
}

} // namespace velmora
