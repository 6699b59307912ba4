/*
 * Runs the Percus-Yevick solver through GoogleTest stage by stage. The stages are: the
 * constructor's input checks, the four moments from compute_epsilons, the pair coefficients from
 * compute_parameters, the direct correlation from compute_Cpy, the per-wavenumber Ornstein-Zernike
 * solve in solve_H_from_C_batch, the radial back-transform radial_fourier_h_from_H, and compute,
 * whose result members are compared with each stage called by hand. Per-pair arrays are flat and
 * row-major, and the grid index is innermost, so entry (i, j, k) of n species on m points sits at
 * (i * n + j) * m + k. Most expectations use exact equality, so they fix the order of
 * floating-point operations as well as the values.
 */
#include "closure/percus_yevick.hpp"

#include "expect_message.hpp"
#include "kernel_paths.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace velmora {
namespace {

// Non-finite inputs for the validation cases below.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
// Scale of every moment. The Moments test compares exact products with it, so it must equal the
// solver's constant bit for bit.
constexpr double pi_over_six = 0.5235987755982988;

// Passes only if call throws std::invalid_argument with the given message; the shared helper does
// the matching.
void expect_invalid(const std::function<void()>& call, const std::string& message) {
    test_support::expect_error_message<std::invalid_argument>(call, message);
}

using Values = std::vector<double>;

// ---------------------------------------------------------------------------------------------
// Construction

struct InvalidInput {
    // Constructor arguments of one rejected case, plus the message expected from its first failing
    // check.
    Values densities;
    Values radii;
    Values p;
    std::string message;
};

// One test instance per InvalidInput value.
class SolverValidation : public ::testing::TestWithParam<InvalidInput> {};

// The solver is built and discarded at once; only the exception it throws matters.
TEST_P(SolverValidation, FirstViolationIsReported) {
    const InvalidInput& input = GetParam();
    expect_invalid([&] { PercusYevickSolver(input.densities, input.radii, input.p); },
                   input.message);
}

// Several cases break more than one rule, which fixes the order of the checks. The second case
// also has an empty p but must report the length mismatch, so the size checks run as empty
// densities, same length, then empty p. A radius of 0 counts as not positive.
INSTANTIATE_TEST_SUITE_P(
    InOrder, SolverValidation,
    ::testing::Values(
        InvalidInput{{}, {}, {}, "densities must not be empty."},
        InvalidInput{{1, 2}, {1}, {}, "densities and radii must have the same length."},
        InvalidInput{{1}, {1}, {}, "p must not be empty."},
        // Radii are tested before densities, densities before wavenumbers.
        InvalidInput{{-1}, {0}, {-1}, "radii must be positive and finite."},
        InvalidInput{{-1}, {-1}, {1}, "radii must be positive and finite."},
        InvalidInput{{1, 1}, {1, nan}, {1}, "radii must be positive and finite."},
        InvalidInput{{1}, {inf}, {1}, "radii must be positive and finite."},
        InvalidInput{{1, -1}, {1, 1}, {-1}, "densities must be non negative and finite."},
        InvalidInput{{nan}, {1}, {1}, "densities must be non negative and finite."},
        InvalidInput{{inf}, {1}, {1}, "densities must be non negative and finite."},
        InvalidInput{{1}, {1}, {0, -1}, "p must be non negative and finite."},
        InvalidInput{{1}, {1}, {nan}, "p must be non negative and finite."},
        InvalidInput{{1}, {1}, {inf}, "p must be non negative and finite."}));

// The constructor does not normalise its inputs: a density of -0.0 passes the non-negative check
// because it compares equal to zero, and p may repeat values and be unsorted.
TEST(SolverConstruction, KeepsInputsAsGiven) {
    const PercusYevickSolver solver({-0.0, 2.0}, {1.0, 0.5}, {3.0, 0.0, 1.0, 1.0});
    EXPECT_EQ(solver.densities, (Values{-0.0, 2.0}));
    EXPECT_EQ(solver.radii, (Values{1.0, 0.5}));
    EXPECT_EQ(solver.p, (Values{3.0, 0.0, 1.0, 1.0}));
}

// ---------------------------------------------------------------------------------------------
// Moments and coefficients

TEST(Moments, SumOverSpeciesOfDensityTimesDiameterPowers) {
    // Diameters 1 and 3: the sums are 3, 1 + 6, 1 + 18, 1 + 54, all exact.
    const PercusYevickSolver solver({1.0, 2.0}, {0.5, 1.5}, {1.0});
    // Entry k is the density-weighted sum of diameter (2 * radius) to the power k, for k = 0 to 3,
    // times pi_over_six; the integer sums keep equality exact.
    EXPECT_EQ(solver.compute_epsilons(),
              (Values{3 * pi_over_six, 7 * pi_over_six, 19 * pi_over_six, 55 * pi_over_six}));
}

TEST(Coefficients, AllDensitiesZero) {
    const PercusYevickSolver solver({0.0, 0.0}, {1.0, 0.25}, {1.0});
    const Values eps = solver.compute_epsilons();
    EXPECT_EQ(eps, (Values{0, 0, 0, 0}));
    Values R_ij, S_ij, A_i, B_i, D_ij;
    // The five outputs start empty and are filled through the references, so compute_parameters
    // sizes them itself.
    solver.compute_parameters(eps, R_ij, S_ij, A_i, B_i, D_ij);
    EXPECT_EQ(A_i, (Values{1, 1}));
    EXPECT_EQ(B_i, (Values{0, 0}));
    // With every moment zero the denominator is 1, so A = 1, B = 0 and D_ij = -0.5 (R_i + R_j)^2.
    // Contacts 2, 1.25, 1.25 and 0.5 give 4, 1.5625, 1.5625 and 0.25.
    EXPECT_EQ(D_ij, (Values{-0.5 * 4.0, -0.5 * 1.5625, -0.5 * 1.5625, -0.5 * 0.25}));
}

TEST(Coefficients, OneSpecies) {
    const PercusYevickSolver solver({0.4}, {0.75}, {1.0});
    const Values eps = solver.compute_epsilons();
    // Diameter 1.5 cubed is 3.375, so eps[3] is the packing fraction 0.4 * 3.375 * pi/6.
    EXPECT_EQ(eps[3], 0.4 * 3.375 * pi_over_six);
    Values R_ij, S_ij, A_i, B_i, D_ij;
    solver.compute_parameters(eps, R_ij, S_ij, A_i, B_i, D_ij);
    // R_ij is the contact distance R_i + R_j = 1.5, and S_ij is R_j - R_i, which is zero for a
    // single species.
    EXPECT_EQ(R_ij, (Values{1.5}));
    EXPECT_EQ(S_ij, (Values{0.0}));
}

TEST(Coefficients, MatchBaxterFactorFunctionsOfTheMixture) {
    // a_i = (1 - xi3 + 3 xi2 sigma_i) / (1 - xi3)^2, b_i = -(3/2) xi2 sigma_i^2 / (1 - xi3)^2.
    const Values rho{0.3, 0.05, 0.7};
    const Values R{0.5, 1.2, 0.3};
    const PercusYevickSolver solver(rho, R, {1.0});
    const Values eps = solver.compute_epsilons();
    // xi2 and xi3 are recomputed here with M_PI, apart from the solver, so A_i and B_i are only
    // compared to within a few ulps.
    double xi2 = 0, xi3 = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        xi2 += M_PI / 6 * rho[i] * std::pow(2 * R[i], 2);
        xi3 += M_PI / 6 * rho[i] * std::pow(2 * R[i], 3);
    }
    Values R_ij, S_ij, A_i, B_i, D_ij;
    solver.compute_parameters(eps, R_ij, S_ij, A_i, B_i, D_ij);
    const double d = 1 - xi3;
    for (std::size_t i = 0; i < 3; ++i) {
        const double sigma = 2 * R[i];
        EXPECT_DOUBLE_EQ(A_i[i], (d + 3 * xi2 * sigma) / (d * d));
        EXPECT_DOUBLE_EQ(B_i[i], -1.5 * xi2 * sigma * sigma / (d * d));
        for (std::size_t j = 0; j < 3; ++j) {
            const double contact = R[i] + R[j];
            // Contact distances are symmetric exactly, and S is antisymmetric because it subtracts
            // the row radius.
            EXPECT_EQ(R_ij[i * 3 + j], R_ij[j * 3 + i]);
            EXPECT_EQ(S_ij[i * 3 + j], R[j] - R[i]);
            EXPECT_EQ(S_ij[i * 3 + j], -S_ij[j * 3 + i]);
            const double D = -0.5 * A_i[i] * contact * contact - contact * B_i[i];
            EXPECT_NEAR(D_ij[i * 3 + j], D, 1e-13 * std::fabs(D));
        }
    }
    // Row i takes A_i and B_i: D is not symmetric for unequal radii.
    EXPECT_NE(D_ij[0 * 3 + 1], D_ij[1 * 3 + 0]);
}

TEST(Coefficients, DenominatorZeroOrNotFinite) {
    const PercusYevickSolver solver({1.0}, {1.0}, {1.0});
    // e3 = 1 makes 1 - e3 zero, and the other three values make it infinite or NaN. A negative but
    // finite denominator is accepted, as the next test shows.
    for (const double e3 : {1.0, inf, -inf, nan}) {
        // The outputs are pre-filled with sentinels of the wrong sizes, to show which ones are
        // resized before the check throws.
        Values R_ij{7, 7, 7};
        Values S_ij{7};
        Values A_i{5, 5};
        Values B_i{5};
        Values D_ij{5, 5, 5};
        expect_invalid(
            [&] { solver.compute_parameters({0, 0, 0, e3}, R_ij, S_ij, A_i, B_i, D_ij); },
            "Invalid (1 - e3) denominator.");
        // R_ij and S_ij have been replaced by zeros already, the others are untouched.
        EXPECT_EQ(R_ij, (Values{0}));
        EXPECT_EQ(S_ij, (Values{0}));
        EXPECT_EQ(A_i, (Values{5, 5}));
        EXPECT_EQ(B_i, (Values{5}));
        EXPECT_EQ(D_ij, (Values{5, 5, 5}));
        // compute_Cpy applies the same check to the moments it is given, whatever the solver's own
        // densities are.
        expect_invalid([&] { solver.compute_Cpy({0, 0, 0, e3}); }, "Invalid (1 - e3) denominator.");
    }
}

TEST(Coefficients, PackingFractionAboveOneGivesNegativeDenominator) {
    const PercusYevickSolver solver({1.0}, {1.0}, {1.0});
    Values R_ij, S_ij, A_i, B_i, D_ij;
    solver.compute_parameters({0, 0, 0.5, 1.2}, R_ij, S_ij, A_i, B_i, D_ij);
    const double d = 1 - 1.2;
    // Radius 1 gives sigma 2, so 3 xi2 sigma = 3 and A = (3 - 0.2) / 0.04 = 70, which is positive
    // although d < 0.
    EXPECT_DOUBLE_EQ(A_i[0], (6 * 0.5 + d) / (d * d));
    EXPECT_GT(A_i[0], 0.0);
    const Values C = solver.compute_Cpy({0, 0, 0.5, 1.2});
    EXPECT_TRUE(std::isfinite(C[0]));
}

TEST(Coefficients, ShortMomentsVectorIsRefused) {
    const PercusYevickSolver solver({1.0}, {1.0}, {1.0});
    Values R_ij, S_ij, A_i, B_i, D_ij;
    expect_invalid([&] { solver.compute_parameters({0, 0, 0}, R_ij, S_ij, A_i, B_i, D_ij); },
                   "eps must hold the four moments.");
    // Both methods read all four moments, so a vector of three is refused before any arithmetic.
    expect_invalid([&] { solver.compute_Cpy({0, 0, 0}); }, "eps must hold the four moments.");
}

// ---------------------------------------------------------------------------------------------
// Direct correlation

TEST(DirectCorrelation, ZeroDensitySpeciesHasZeroRowAndColumn) {
    const PercusYevickSolver solver({0.5, 0.0}, {0.5, 0.3}, {0.0, 1.0, 2.0});
    const Values C = solver.compute_Cpy(solver.compute_epsilons());
    // The layout is pair (i, j) first, then wavenumber k, at (i * 2 + j) * 3 + k.
    ASSERT_EQ(C.size(), 2u * 2u * 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        // Only the pair in which both species have particles is non-zero, at p = 0 as well.
        EXPECT_NE(C[(0 * 2 + 0) * 3 + k], 0.0);
        EXPECT_EQ(C[(0 * 2 + 1) * 3 + k], 0.0);
        EXPECT_EQ(C[(1 * 2 + 0) * 3 + k], 0.0);
        EXPECT_EQ(C[(1 * 2 + 1) * 3 + k], 0.0);
    }
    // With every density zero, all of C is zero, not just some rows.
    const PercusYevickSolver empty({0.0}, {1.0}, {0.0, 1.0, 5.0});
    EXPECT_EQ(empty.compute_Cpy(empty.compute_epsilons()), (Values{0, 0, 0}));
}

TEST(DirectCorrelation, OrderedPairsAgreeUpToRounding) {
    const PercusYevickSolver solver({0.2, 0.9}, {0.7, 0.4}, {0.0, 0.5, 3.0, 40.0});
    const Values C = solver.compute_Cpy(solver.compute_epsilons());
    for (std::size_t k = 0; k < 4; ++k) {
        // Entries C_01 and C_10 are only required to agree to a relative 1e-14, so the solver need
        // not produce them bit for bit alike.
        EXPECT_NEAR(C[(0 * 2 + 1) * 4 + k], C[(1 * 2 + 0) * 4 + k],
                    1e-14 * std::fabs(C[(0 * 2 + 1) * 4 + k]));
    }
}

TEST(DirectCorrelation, SmallArgumentLimitJoinsTheTrigonometricBranch) {
    // At x = R p = 1e-12 the limits are taken and the value is that of p = 0; at x = 1e-3 the
    // trigonometric formulas are still accurate and close to it.
    const PercusYevickSolver solver({0.3 / pi_over_six}, {1.0}, {0.0, 1e-12, 1e-3});
    const Values C = solver.compute_Cpy(solver.compute_epsilons());
    EXPECT_EQ(C[1], C[0]);
    EXPECT_NEAR(C[2], C[0], 1e-5 * std::fabs(C[0]));
}

TEST(DirectCorrelation, JustAboveTheLimitTheSeriesJoinsIt) {
    // sin(x)/x^3 - cos(x)/x^2 would be the difference of two numbers near 1e24 there; its series
    // gives the limit 1/3 to the last bit.
    const PercusYevickSolver solver({0.3 / pi_over_six}, {1.0}, {0.0, std::nextafter(1e-12, 1.0)});
    const Values C = solver.compute_Cpy(solver.compute_epsilons());
    EXPECT_EQ(C[1], C[0]);
}

TEST(DirectCorrelation, SeriesAndTrigonometricFormAgreeAtTheSwitch) {
    // R p = 1 takes the trigonometric form, the double below it the series; the two values of
    // C differ by their rounding errors, not by the accuracy that the cancellation leaves.
    for (const double eta : {0.1, 0.3, 0.45}) {
        // Radius 0.5 gives diameter 1, so eps_3 equals eta and R p = 1 falls at p = 2; the first
        // grid point is the double just below 2.
        const PercusYevickSolver solver({eta / pi_over_six}, {0.5},
                                        {std::nextafter(2.0, 0.0), 2.0});
        const Values C = solver.compute_Cpy(solver.compute_epsilons());
        // Streaming eta puts the failing packing fraction into the failure message.
        EXPECT_NEAR(C[0], C[1], 2e-15 * std::fabs(C[1])) << eta;
    }
}

TEST(DirectCorrelation, DensityProductsBeyondTheDoubleRangeAreRefused) {
    // eta = 4e-5, but rho_i * rho_j overflows for the pair (1, 1).
    const PercusYevickSolver solver({1.0, 1e160}, {1e-3, 1e-55}, {0.0, 1.0});
    expect_invalid([&] { solver.compute_Cpy(solver.compute_epsilons()); },
                   "densities overflow: rho_i * rho_j is not finite.");
}

// ---------------------------------------------------------------------------------------------
// Ornstein-Zernike inversion

TEST(OrnsteinZernike, EmptyAndMissizedInputs) {
    // An empty C matches n * n * m = 0 whether n or m is zero, and gives an empty H instead of an
    // error.
    EXPECT_TRUE(PercusYevickSolver::solve_H_from_C_batch({}, 0, 5).empty());
    EXPECT_TRUE(PercusYevickSolver::solve_H_from_C_batch({}, 3, 0).empty());
    // Thirteen values against the 2 * 2 * 3 = 12 expected: the size must match exactly, not just
    // be large enough.
    expect_invalid([] { PercusYevickSolver::solve_H_from_C_batch(Values(2 * 2 * 3 + 1), 2, 3); },
                   "C has an invalid size.");
    expect_invalid([] { PercusYevickSolver::solve_H_from_C_batch(Values(1), 0, 1); },
                   "C has an invalid size.");
    // n * n wraps around to 0 in 64 bits: still an invalid size, not an empty problem.
    expect_invalid([] { PercusYevickSolver::solve_H_from_C_batch({}, 1ull << 32, 1); },
                   "C has an invalid size.");
}

TEST(OrnsteinZernike, OneSpeciesIsCOverOneMinusC) {
    // For one species, (I - C) H = C is a scalar division, and EXPECT_EQ demands exactly C / (1 -
    // C), for example 0.25 / 0.75.
    const Values C{0.25, -3.0, 0.0, 0.999};
    const Values H = PercusYevickSolver::solve_H_from_C_batch(C, 1, 4);
    ASSERT_EQ(H.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(H[k], C[k] / (1.0 - C[k]));
    }
    // The second point, C = 1, makes the 1x1 matrix zero, and it is reported as singular instead
    // of yielding an infinity.
    expect_invalid([] { PercusYevickSolver::solve_H_from_C_batch({0.5, 1.0}, 1, 2); },
                   "Singular matrix in LU solve.");
}

TEST(OrnsteinZernike, InfinitePivotIsRefused) {
    // An infinite input, and an elimination step that overflows: A = [[1, -M], [1, M]] with M
    // the largest double leaves M + M in the last pivot.
    const double M = std::numeric_limits<double>::max();
    // C = -inf gives A = 1 - C = +inf as the first pivot.
    expect_invalid([] { PercusYevickSolver::solve_H_from_C_batch({-inf}, 1, 1); },
                   "Non-finite pivot in LU solve.");
    // Here 1 - (1 - M) rounds back to M, the tied column-0 entries keep row 0 as pivot, and
    // eliminating gives M - (-M), which overflows.
    expect_invalid([&] { PercusYevickSolver::solve_H_from_C_batch({0.0, M, -1.0, 1.0 - M}, 2, 1); },
                   "Non-finite pivot in LU solve.");
}

TEST(OrnsteinZernike, RowExchangeWhenTheDiagonalIsZero) {
    // A = I - C = [[0, 1], [1, 0]]: row 1 becomes the pivot of column 0.
    const Values H = PercusYevickSolver::solve_H_from_C_batch({1, -1, -1, 1}, 2, 1);
    // A is its own inverse, so H = A C swaps the rows of C and gives [[-1, 1], [1, -1]].
    EXPECT_EQ(H, (Values{-1, 1, 1, -1}));
}

TEST(OrnsteinZernike, TiedPivotKeepsTheEarlierRow) {
    // A = [[0.5, -0.3], [-0.5, 0.8]]; elimination without an exchange gives these values, with
    // the rows exchanged H[0][1] would be 1.2000000000000002.
    const Values H = PercusYevickSolver::solve_H_from_C_batch({0.5, 0.3, 0.5, 0.2}, 2, 1);
    EXPECT_EQ(H, (Values{2.2, 1.2, 2.0, 1.0}));
}

TEST(OrnsteinZernike, SolvesTheRelationForEveryWavenumber) {
    // Three species, three wavenumbers, per wavenumber (I - C) H = C.
    const std::size_t n = 3;
    const std::size_t m = 3;
    Values C(n * n * m);
    for (std::size_t t = 0; t < C.size(); ++t) {
        // Smooth values of magnitude at most 0.6 fill C. The check is the residual of (I - C) H =
        // C per wavenumber, since no closed form for H exists here.
        C[t] = std::sin(1.7 * static_cast<double>(t) + 0.3) * 0.6;
    }
    const Values H = PercusYevickSolver::solve_H_from_C_batch(C, n, m);
    for (std::size_t k = 0; k < m; ++k) {
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                double lhs = 0;
                for (std::size_t l = 0; l < n; ++l) {
                    const double a = (i == l ? 1.0 : 0.0) - C[(i * n + l) * m + k];
                    lhs += a * H[(l * n + j) * m + k];
                }
                // Absolute tolerance 1e-12 on each entry (i, j) of the product.
                EXPECT_NEAR(lhs, C[(i * n + j) * m + k], 1e-12);
            }
        }
    }
}

// A = I - C given per wavenumber as n x n matrices, turned into C.
Values c_from_system_matrices(const std::vector<Values>& matrices, std::size_t n) {
    // One n x n row-major matrix per wavenumber. Entry (i, j) of matrix k becomes C at (i * n + j)
    // * m + k, via C = I - A.
    const std::size_t m = matrices.size();
    Values C(n * n * m);
    for (std::size_t k = 0; k < m; ++k) {
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                C[(i * n + j) * m + k] = (i == j ? 1.0 : 0.0) - matrices[k][i * n + j];
            }
        }
    }
    return C;
}

// name becomes the suffix of the test name; A is the 3x3 row-major system matrix I - C.
struct SingularCase {
    const char* name;
    Values A;
};

class SingularColumn : public ::testing::TestWithParam<SingularCase> {};

TEST_P(SingularColumn, IsReportedAtAnyWavenumber) {
    const Values regular{2, 1, 0, 1, 3, 1, 0, 1, 4};
    const Values A = GetParam().A;
    const std::size_t n = 3;
    // Each case runs once as the only wavenumber and once after a diagonally dominant regular
    // matrix, so a singular system at k = 1 must still be reported after k = 0 has been solved.
    for (const auto& matrices : {std::vector<Values>{A}, std::vector<Values>{regular, A}}) {
        const Values C = c_from_system_matrices(matrices, n);
        expect_invalid([&] { PercusYevickSolver::solve_H_from_C_batch(C, n, matrices.size()); },
                       "Singular matrix in LU solve.");
    }
}

// NaN cases expect the singular-matrix message, not the non-finite-pivot message used for
// infinities.
INSTANTIATE_TEST_SUITE_P(
    ThreeSpecies, SingularColumn,
    ::testing::Values(
        SingularCase{"FirstColumnZero", {0, 1, 0, 0, 0, 1, 0, 1, 1}},
        // Column 0 pivots on row 1; after elimination column 1 has no non-zero candidate.
        SingularCase{"SecondColumnAfterElimination", {1, 2, 3, 2, 4, 7, 0, 0, 1}},
        SingularCase{"LastColumn", {1, 0, 0, 0, 1, 0, 0, 0, 0}},
        SingularCase{"NaNOnTheDiagonal", {nan, 1, 0, 2, 3, 0, 5, 0, 1}},
        // Never a pivot, but it spreads along its row and ends on a later diagonal.
        SingularCase{"NaNBelowTheDiagonal", {1, 2, 0, nan, 3, 0, 0, 0, 1}}),
    [](const ::testing::TestParamInfo<SingularCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// Radial back-transform

// The trapezoid sum written term by term, both Bessel factors taken in every interval.
Values reference_back_transform(const Values& H, const Values& r, const Values& p,
                                const Values& rho, std::size_t n) {
    const std::size_t m = p.size();
    Values h(n * n * r.size(), 0.0);
    // sin(y)/y, replaced by its limit 1 when |y| <= 1e-12.
    const auto j0 = [](double y) { return std::fabs(y) <= 1e-12 ? 1.0 : std::sin(y) / y; };
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            // Written as !(rho > 0), so zero and NaN densities both skip the pair and leave its
            // distances at 0.
            if (!(rho[i] > 0) || !(rho[j] > 0)) {
                continue;
            }
            const double f = std::sqrt(rho[i] * rho[j]);
            const double* Hij = &H[(i * n + j) * m];
            for (std::size_t l = 0; l < r.size(); ++l) {
                double I = 0;
                for (std::size_t t = 1; t < m; ++t) {
                    // At r = 0, and at -0, which compares equal, both factors are 1 and j0 is not
                    // called.
                    const double j_hi = r[l] == 0 ? 1.0 : j0(r[l] * p[t]);
                    const double j_lo = r[l] == 0 ? 1.0 : j0(r[l] * p[t - 1]);
                    // Trapezoid of p^2 H j0(r p) over each interval. A descending p gives negative
                    // widths and so a negated integral.
                    I += (p[t] - p[t - 1]) * 0.5 *
                         (p[t] * p[t] * Hij[t] * j_hi + j_lo * (p[t - 1] * p[t - 1]) * Hij[t - 1]);
                }
                // The comparisons with this reference are bit for bit, so reordering the products,
                // the division by sqrt(rho_i rho_j) or the fixed scale can make them fail.
                h[(i * n + j) * r.size() + l] = I / f * 0.05066059182116889;
            }
        }
    }
    return h;
}

TEST(BackTransform, BitIdenticalToTheTermByTermSum) {
    // More grid points than one chunk of intervals, distances not a multiple of one block, a
    // species of zero density, r = 0, -0 and r p below the small-argument threshold.
    const std::size_t n = 3;
    const std::size_t m = 2500;
    Values p(m);
    for (std::size_t t = 0; t < m; ++t) {
        p[t] = 0.013 * static_cast<double>(t) + 1e-3 * std::sin(static_cast<double>(t));
    }
    p[0] = 0.0;
    Values H(n * n * m);
    for (std::size_t t = 0; t < H.size(); ++t) {
        H[t] = std::cos(0.37 * static_cast<double>(t)) / (1.0 + 0.01 * static_cast<double>(t));
    }
    // Both signed zeros and 1e-16 reach the r = 0 and small-argument handling; the unsorted order
    // shows that distances need no sorting.
    Values r{0.0, -0.0, 1e-16, 0.5, 1.0, 1.01, 2.5, 3.0, 7.0, 13.0, 0.2, 0.9, 100.0};
    for (int l = 0; l < 6; ++l) {
        r.push_back(0.31 * l);
    }
    const Values rho{0.8, 0.0, 2.5};
    EXPECT_EQ(PercusYevickSolver::radial_fourier_h_from_H(H, r, p, rho, n),
              reference_back_transform(H, r, p, rho, n));

    // Reversed p with H kept in place: the kernel must match the reference on negative interval
    // widths too.
    Values descending(p.rbegin(), p.rend());
    EXPECT_EQ(PercusYevickSolver::radial_fourier_h_from_H(H, r, descending, rho, n),
              reference_back_transform(H, r, descending, rho, n));
}

// Many species on every compiled path of the kernel: more distances than one block and a last
// block that ends inside a group of lanes, more grid points than one chunk of intervals, species
// of zero density among them, r = 0 and r p below the small-argument threshold.
class ManySpeciesBackTransform
    : public ::testing::TestWithParam<std::tuple<std::size_t, KernelPath>> {};

TEST_P(ManySpeciesBackTransform, BitIdenticalToTheTermByTermSum) {
    const auto [n, path] = GetParam();
    // chosen stays alive for the whole test. When its runs flag is false, the test is skipped
    // rather than failed.
    const test_support::ChosenKernelPath chosen(path);
    if (!chosen.runs) {
        GTEST_SKIP() << "the processor cannot run this path";
    }
    const std::size_t m = 700;
    Values p(m);
    for (std::size_t t = 0; t < m; ++t) {
        p[t] = 0.02 * static_cast<double>(t) + 1e-3 * std::cos(3.0 * static_cast<double>(t));
    }
    p[0] = 0.0;
    Values H(n * n * m);
    for (std::size_t t = 0; t < H.size(); ++t) {
        H[t] = std::sin(0.11 * static_cast<double>(t)) / (1.0 + 0.001 * static_cast<double>(t));
    }
    // 47 distances in all. With p up to about 14, r = 1e-15 keeps r p below 1e-12 at every point.
    Values r{0.0, 1e-15};
    for (int l = 0; l < 45; ++l) {
        r.push_back(0.173 * l + 0.01);
    }
    Values rho(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Species 3, and with 16 species also 8 and 13, have zero density.
        rho[i] = i % 5 == 3 ? 0.0 : 0.3 + 0.07 * static_cast<double>(i);
    }
    EXPECT_EQ(PercusYevickSolver::radial_fourier_h_from_H(H, r, p, rho, n),
              reference_back_transform(H, r, p, rho, n));
}

INSTANTIATE_TEST_SUITE_P(SpeciesAndPaths, ManySpeciesBackTransform,
                         ::testing::Combine(::testing::Values<std::size_t>(8, 16),
                                            ::testing::ValuesIn(test_support::every_kernel_path)),
                         [](const auto& info) {
                             // Names read as the species count, "Species", then the kernel path
                             // name.
                             return std::to_string(std::get<0>(info.param)) + "Species" +
                                    kernel_path_name(std::get<1>(info.param));
                         });

TEST(BackTransform, AtZeroDistanceIsTheTrapezoidOfPSquaredH) {
    const Values p{0.0, 1.0, 3.0};
    const Values H{0.5, 0.25, -0.125};
    const Values h = PercusYevickSolver::radial_fourier_h_from_H(H, {0.0}, p, {4.0}, 1);
    // Intervals [0, 1] and [1, 3] give 0.125 and 0.25 - 1.125 = -0.875, a total of -0.75. One
    // species of density 4 then divides by sqrt(4 * 4) = 4.
    const double trapezoid = 0.5 * (0.0 + 0.25) + 1.0 * (0.25 + 9 * -0.125);
    EXPECT_DOUBLE_EQ(h[0], trapezoid / 4.0 / (2 * M_PI * M_PI));
}

TEST(BackTransform, DescendingGridGivesTheNegative) {
    const Values p{0.0, 0.5, 1.25, 2.0, 4.0};
    const Values H{0.3, -0.2, 0.1, 0.05, -0.01};
    const Values descending(p.rbegin(), p.rend());
    const Values H_descending(H.rbegin(), H.rend());
    const Values r{0.0, 0.7, 2.0};
    const Values up = PercusYevickSolver::radial_fourier_h_from_H(H, r, p, {1.5}, 1);
    const Values down =
        PercusYevickSolver::radial_fourier_h_from_H(H_descending, r, descending, {1.5}, 1);
    for (std::size_t l = 0; l < r.size(); ++l) {
        // Only to 1e-15 absolute: the reversed sum adds the same terms in the opposite order.
        EXPECT_NEAR(down[l], -up[l], 1e-15);
    }
}

TEST(BackTransform, Failures) {
    // Three values against 1 * 1 * 2 expected.
    expect_invalid(
        [] { PercusYevickSolver::radial_fourier_h_from_H(Values(3), {1.0}, {0, 1}, {1.0}, 1); },
        "H has an invalid size.");
    expect_invalid(
        [] { PercusYevickSolver::radial_fourier_h_from_H({0.5}, {1.0}, {1.0}, {1.0}, 1); },
        "p must have at least two points for trapezoid integration.");
    expect_invalid(
        [] { PercusYevickSolver::radial_fourier_h_from_H(Values(8), {1.0}, {0, 1}, {1.0}, 2); },
        "densities must hold one value per species.");
    // A zero density is skipped without error in the tests above, but 1e-200 is rejected; 1e-200 *
    // 1e-200 underflows to zero.
    expect_invalid(
        [] { PercusYevickSolver::radial_fourier_h_from_H({0.5, 0.5}, {1.0}, {0, 1}, {1e-200}, 1); },
        "densities must be positive for h(r) conversion.");
    // No species gives an empty result, even with a one-element distance list.
    EXPECT_TRUE(PercusYevickSolver::radial_fourier_h_from_H({}, {1.0}, {0, 1}, {}, 0).empty());
}

// ---------------------------------------------------------------------------------------------
// Whole computation

TEST(Compute, DistanceChecks) {
    const PercusYevickSolver solver({0.5}, {0.5}, {0.0, 1.0});
    expect_invalid([&] { solver.compute({}); }, "distances must not be empty.");
    // Each bad value is placed after a valid distance, so every entry is checked, not just the
    // first.
    for (const double bad : {nan, inf, -inf, -1.0}) {
        expect_invalid([&] { solver.compute({0.5, bad}); },
                       "distances must be non negative and finite.");
    }
    // A distance of -0.0 gives the same h as +0.0.
    EXPECT_EQ(solver.compute({-0.0}).h, solver.compute({0.0}).h);
}

TEST(Compute, FailuresOfTheLaterStages) {
    // The constructor and the earlier stages accept a single wavenumber; only the trapezoid stage
    // refuses it.
    expect_invalid([] { PercusYevickSolver({0.5}, {0.5}, {1.0}).compute({1.0}); },
                   "p must have at least two points for trapezoid integration.");
    expect_invalid([] { PercusYevickSolver({1e-200}, {0.5}, {0.0, 1.0}).compute({1.0}); },
                   "densities must be positive for h(r) conversion.");
    // A density that makes eps_3 exactly 1 for unit diameters.
    double density = 1.0 / pi_over_six;
    // Steps one ulp up or down until the rounded product is exactly 1. The ASSERT below confirms
    // that the solver's moment rounds the same way.
    while (density * pi_over_six != 1.0) {
        density = std::nextafter(density, density * pi_over_six < 1.0 ? inf : 0.0);
    }
    const PercusYevickSolver dense({density}, {0.5}, {0.0, 1.0});
    ASSERT_EQ(dense.compute_epsilons()[3], 1.0);
    expect_invalid([&] { dense.compute({1.0}); }, "Invalid (1 - e3) denominator.");
}

TEST(Compute, FillsEveryMemberFromTheStages) {
    const PercusYevickSolver solver({0.3, 0.0, 0.1}, {0.5, 0.2, 0.8}, {0.0, 0.5, 1.5, 3.0});
    const Values r{0.0, 0.4, 1.0, 2.0, 6.0};
    const PercusYevickResult result = solver.compute(r);
    EXPECT_EQ(result.n, 3u);
    EXPECT_EQ(result.m, 4u);
    EXPECT_EQ(result.nr, 5u);
    EXPECT_EQ(result.radii, solver.radii);
    EXPECT_EQ(result.densities, solver.densities);
    EXPECT_EQ(result.p, solver.p);
    EXPECT_EQ(result.distances, r);
    EXPECT_EQ(result.epsilons, solver.compute_epsilons());
    Values R_ij, S_ij, A_i, B_i, D_ij;
    solver.compute_parameters(result.epsilons, R_ij, S_ij, A_i, B_i, D_ij);
    EXPECT_EQ(result.R_ij, R_ij);
    EXPECT_EQ(result.S_ij, S_ij);
    EXPECT_EQ(result.A_i, A_i);
    EXPECT_EQ(result.B_i, B_i);
    EXPECT_EQ(result.D_ij, D_ij);
    EXPECT_EQ(result.Cpy, solver.compute_Cpy(result.epsilons));
    EXPECT_EQ(result.H, PercusYevickSolver::solve_H_from_C_batch(result.Cpy, 3, 4));
    EXPECT_EQ(result.h, PercusYevickSolver::radial_fourier_h_from_H(result.H, r, solver.p,
                                                                    solver.densities, 3));
    // g has the same layout as h: 3 * 3 pairs by 5 distances.
    ASSERT_EQ(result.g.size(), 3u * 3u * 5u);
    for (std::size_t t = 0; t < result.g.size(); ++t) {
        EXPECT_EQ(result.g[t], result.h[t] + 1.0);
    }
    // Species 1 has no particles: its h is 0 and its g exactly 1.
    for (std::size_t other = 0; other < 3; ++other) {
        for (std::size_t l = 0; l < 5; ++l) {
            EXPECT_EQ(result.h[(1 * 3 + other) * 5 + l], 0.0);
            EXPECT_EQ(result.g[(other * 3 + 1) * 5 + l], 1.0);
        }
    }
}

} // namespace
} // namespace velmora
