// Percus-Yevick closure for a mixture of hard spheres: direct correlation in Fourier space, its
// Ornstein-Zernike inversion per wavenumber and the radial back-transform to h(r) and g(r).
// Plain doubles in SI units (m, 1/m^3, 1/m); no Python, no units.
#pragma once

#include "rsa/interruption.hpp"

#include <cstdint>
#include <vector>

namespace velmora {

// Everything one computation produces. Pair quantities lie at i*n + j, quantities per pair and
// wavenumber at (i*n + j)*m + k, quantities per pair and distance at (i*n + j)*nr + l.
struct PercusYevickResult {
    std::vector<double> epsilons;  // moments eps_0 .. eps_3
    std::vector<double> radii;     // m
    std::vector<double> densities; // 1/m^3
    std::vector<double> p;         // 1/m
    std::vector<double> distances; // m
    std::vector<double> R_ij;      // R_i + R_j, m
    std::vector<double> S_ij;      // R_j - R_i, m
    std::vector<double> A_i;       // dimensionless
    std::vector<double> B_i;       // m
    std::vector<double> D_ij;      // m^2
    std::vector<double> Cpy;       // direct correlation, n*n*m
    std::vector<double> H;         // total correlation in Fourier space, n*n*m
    std::vector<double> h;         // total correlation h_ij(r), n*n*nr
    std::vector<double> g;         // pair correlation g_ij(r) = h_ij(r) + 1, n*n*nr
    std::uint64_t n = 0;
    std::uint64_t m = 0;
    std::uint64_t nr = 0;
};

// A validated mixture (species in the order given) and wavenumber grid (used as given, neither
// sorted nor checked for order). Never changed after construction.
class PercusYevickSolver {
public:
    PercusYevickSolver(std::vector<double> densities, std::vector<double> radii,
                       std::vector<double> p);

    // eps_k = (pi/6) sum_i rho_i sigma_i^k for k = 0..3, sigma_i = 2 R_i.
    std::vector<double> compute_epsilons() const;

    // Replaces the five outputs by R_i + R_j, R_j - R_i, A_i, B_i and D_ij.
    void compute_parameters(const std::vector<double>& eps, std::vector<double>& R_ij,
                            std::vector<double>& S_ij, std::vector<double>& A_i,
                            std::vector<double>& B_i, std::vector<double>& D_ij) const;

    // The long stages below ask `interruption_check` after every block of wavenumbers or
    // distances of a few milliseconds; what it throws passes out, and nothing is returned.

    // C_ij(p_k), including the density factor sqrt(rho_i rho_j).
    std::vector<double> compute_Cpy(const std::vector<double>& eps,
                                    const InterruptionCheck& interruption_check = {}) const;

    // H(k) = (I - C(k))^-1 C(k) at every wavenumber, by LU decomposition with partial pivoting.
    static std::vector<double>
    solve_H_from_C_batch(const std::vector<double>& C, std::uint64_t n, std::uint64_t m,
                         const InterruptionCheck& interruption_check = {});

    // h_ij(r) = 1/(2 pi^2 sqrt(rho_i rho_j)) * integral of p^2 H_ij(p) j0(p r) dp, by the
    // trapezoid rule over exactly the given grid.
    static std::vector<double>
    radial_fourier_h_from_H(const std::vector<double>& H, const std::vector<double>& distances,
                            const std::vector<double>& p, const std::vector<double>& densities,
                            std::uint64_t n, const InterruptionCheck& interruption_check = {});

    // Every stage in order, on the given distances (m).
    PercusYevickResult compute(std::vector<double> distances,
                               const InterruptionCheck& interruption_check = {}) const;

    std::vector<double> densities; // rho_i, 1/m^3
    std::vector<double> radii;     // R_i, m
    std::vector<double> p;         // p_k, 1/m
};

} // namespace velmora
