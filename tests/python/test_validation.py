"""Closed-form and published results of hard-sphere physics that the package reproduces.

Percus-Yevick closure for one species: the solution of M. S. Wertheim, Phys. Rev. Lett. 10, 321
(1963) and E. Thiele, J. Chem. Phys. 39, 474 (1963). For an additive mixture: J. L. Lebowitz,
Phys. Rev. 133, A895 (1964), and the factorisation of R. J. Baxter, J. Chem. Phys. 52, 4559
(1970), from which the structure factors of the mixture follow. Random sequential addition of
equal spheres: the saturation density of B. Zhang and S. Torquato, Phys. Rev. E 88, 053312 (2013),
approached as t^(-1/3) (J. Feder, J. Theor. Biol. 87, 237 (1980)).
"""

import math
from decimal import Decimal, getcontext, localcontext

import numpy as np
import pytest

from helpers import FOUR_THIRDS_PI, solve_closure

# --- Closed-form Percus-Yevick results ----------------------------------------------------------
#
# Units: metres with unit diameter for the smallest species, on the wavenumbers FINE_GRID (see
# helpers.py for what its range and spacing give).


def contact_value(g_at_one, g_at_two):
    """g at contact from g at contact + delta and contact + 2 delta, linearly extrapolated."""
    return 2.0 * g_at_one - g_at_two


@pytest.mark.parametrize("eta", [0.05, 0.2, 0.35, 0.45])
def test_one_species_compressibility(ureg, eta):
    """S(0) of one species by the compressibility route of the Percus-Yevick solution
    (Wertheim; Thiele), and the Ornstein-Zernike relation."""
    # The solver's C carries the density: S(0) = 1 / (1 - rho c(0)), and PY compressibility gives
    # S(0) = (1 - eta)^4 / (1 + 2 eta)^2.
    result = solve_closure(ureg, [eta / (np.pi / 6)], [0.5], [1.0], p=np.array([0.0, 1.0]))
    compressibility = (1 - eta) ** 4 / (1 + 2 * eta) ** 2
    assert 1.0 / (1.0 - result.Cpy[0, 0, 0]) == pytest.approx(compressibility, rel=1e-12)
    # and the Ornstein-Zernike relation for one species: H = C / (1 - C).
    C = result.Cpy[0, 0]
    assert result.H[0, 0] == pytest.approx(C / (1 - C), rel=1e-14)


@pytest.mark.parametrize("eta", [0.1, 0.4])
def test_one_species_direct_correlation_is_the_transform_of_the_wertheim_thiele_solution(ureg, eta):
    """The transform of the one-species direct correlation function of Wertheim and Thiele, by
    Simpson's rule.

    M. S. Wertheim, Phys. Rev. Lett. 10, 321 (1963); E. Thiele, J. Chem. Phys. 39, 474 (1963).
    """
    # c(x) = -l1 + 6 eta l2 x - (eta / 2) l1 x^3 for x = r / sigma < 1, and 0 beyond; then
    # rho c(k) = 24 eta * integral over [0, 1] of x^2 c(x) sin(k x) / (k x) dx.
    l1 = (1 + 2 * eta) ** 2 / (1 - eta) ** 4
    l2 = (1 + eta / 2) ** 2 / (1 - eta) ** 4
    x = np.linspace(0.0, 1.0, 20001)
    c = -l1 + 6 * eta * l2 * x - 0.5 * eta * l1 * x**3
    simpson = np.full(x.size, 2.0)
    simpson[1::2] = 4.0
    simpson[0] = simpson[-1] = 1.0
    simpson *= (x[1] - x[0]) / 3
    k = np.array([0.0, 0.5, 2.0, 4.4934, 7.0, 13.0, 40.0])
    expected = [24 * eta * np.sum(simpson * x**2 * c * np.sinc(q * x / np.pi)) for q in k]
    result = solve_closure(ureg, [eta / (np.pi / 6)], [0.5], [1.0], p=k)
    assert result.Cpy[0, 0] == pytest.approx(expected, rel=1e-9, abs=1e-12)


@pytest.mark.parametrize("eta", [0.2, 0.35, 0.45])
def test_one_species_pair_correlation_core_and_contact(ureg, eta):
    """An empty core, and the Percus-Yevick contact value (1 + eta / 2) / (1 - eta)^2 of one
    species (Wertheim; Thiele)."""
    result = solve_closure(ureg, [eta / (np.pi / 6)], [0.5], [0.3, 0.6, 0.9, 1.01, 1.02])
    g = result.g[0, 0]
    assert g[:3] == pytest.approx(0.0, abs=5e-3)
    # PY contact value; BMCSL's would be 3% to 8% higher here.
    assert contact_value(g[3], g[4]) == pytest.approx((1 + eta / 2) / (1 - eta) ** 2, rel=1e-2)


def test_binary_mixture_contact_values(ureg):
    """The Percus-Yevick contact values of an additive binary mixture, and empty cores.

    J. L. Lebowitz, Phys. Rev. 133, A895 (1964).
    """
    # Diameters 1 and 2, number fractions 0.7 and 0.3, packing fraction 0.35.
    sigma = np.array([1.0, 2.0])
    fractions = np.array([0.7, 0.3])
    densities = fractions * 0.35 / (np.pi / 6 * np.sum(fractions * sigma**3))
    xi2 = np.pi / 6 * np.sum(densities * sigma**2)
    xi3 = np.pi / 6 * np.sum(densities * sigma**3)
    contacts = [1.0, 1.5, 2.0]
    distances = [f * s for s in contacts for f in (1.01, 1.02)] + [0.5, 0.95, 1.4, 1.9]
    result = solve_closure(ureg, densities, sigma / 2, distances)
    for i, j in np.ndindex(2, 2):
        g = result.g[i, j]
        reduced = sigma[i] * sigma[j] / (sigma[i] + sigma[j])
        # Lebowitz's PY contact values for additive hard-sphere mixtures.
        expected = 1 / (1 - xi3) + 3 * xi2 * reduced / (1 - xi3) ** 2
        at = 2 * contacts.index((sigma[i] + sigma[j]) / 2)
        assert contact_value(g[at], g[at + 1]) == pytest.approx(expected, rel=1e-2)
        inside = [r < (sigma[i] + sigma[j]) / 2 for r in distances[6:]]
        assert g[6:][inside] == pytest.approx(0.0, abs=5e-3)
    assert result.g[0, 1] == pytest.approx(result.g[1, 0], rel=1e-12)


# --- Small wavenumbers against references free of cancellation --------------------------------
#
# Both references are summed as power series in decimal arithmetic of 50 and more digits, so that
# they lose nothing where sin x / x^3 - cos x / x^2 cancels in doubles.

FIVE_NM = 5e-9
# R k from 1e-12 to 10, with the points around the small-argument limit and around 1.
LOG_GRID = np.union1d(
    np.logspace(-12.0, 1.0, 131),
    [1e-12, np.nextafter(1e-12, 1.0), 1.5e-12, 3e-11, np.nextafter(1.0, 0.0), 1.0],
)


def decimal_pi():
    """pi to the working precision, by Machin's formula."""

    def arctan_of_inverse(n):
        x = Decimal(1) / n
        term = total = x
        k = 1
        while abs(term) > Decimal(10) ** -(getcontext().prec + 2):
            term *= -x * x
            k += 2
            total += term / k
        return total

    return 16 * arctan_of_inverse(5) - 4 * arctan_of_inverse(239)


def wertheim_thiele_structure_factor(eta, q):
    """S(k) = 1 / (1 - rho c(k)) of one species, q = k sigma (Wertheim; Thiele).

    rho c(k) = 24 eta * integral over [0, 1] of x^2 c(x) sin(q x) / (q x) dx with the
    Wertheim-Thiele c(x) = -l1 + 6 eta l2 x - (eta / 2) l1 x^3, and
    integral of x^n sin(q x) / (q x) = sum over j of (-q^2)^j / ((2j + 1)! (n + 2j + 1)).
    """
    with localcontext() as context:
        context.prec = 50
        eta = Decimal(eta)
        q2 = Decimal(float(q)) ** 2
        l1 = (1 + 2 * eta) ** 2 / (1 - eta) ** 4
        l2 = (1 + eta / 2) ** 2 / (1 - eta) ** 4
        moments = {2: Decimal(0), 3: Decimal(0), 5: Decimal(0)}
        power = Decimal(1)  # (-q^2)^j / (2j + 1)!
        j = 0
        while True:
            for n in moments:
                moments[n] += power / (n + 2 * j + 1)
            j += 1
            power *= -q2 / ((2 * j) * (2 * j + 1))
            if j > q2 and abs(power) < Decimal(10) ** -45:
                break
        rho_c = 24 * eta * (-l1 * moments[2] + 6 * eta * l2 * moments[3]
                            - eta / 2 * l1 * moments[5])  # fmt: skip
        return float(1 / (1 - rho_c))


def baxter_structure_matrix(densities, radii, k):
    """S(k) = (I - C(k))^-1 of a mixture from Baxter's factorisation I - C = Q^T(-k) Q(k)
    (Baxter, 1970).

    Q_ij(k) = delta_ij - 2 pi sqrt(rho_i rho_j) * integral from (sigma_i - sigma_j) / 2 to
    sigma_ij of exp(i k r) (a_i (r^2 - sigma_ij^2) / 2 + b_i (r - sigma_ij)) dr, with
    a_i = (1 - xi3 + 3 xi2 sigma_i) / (1 - xi3)^2 and b_i = -(3/2) xi2 sigma_i^2 / (1 - xi3)^2;
    the exponential is expanded, so every power of r integrates exactly.
    """
    with localcontext() as context:
        context.prec = 60
        pi = decimal_pi()
        rho = [Decimal(float(value)) for value in densities]
        sigma = [2 * Decimal(float(value)) for value in radii]
        k = Decimal(float(k))
        n = len(rho)
        xi2 = pi / 6 * sum(r * s**2 for r, s in zip(rho, sigma, strict=True))
        xi3 = pi / 6 * sum(r * s**3 for r, s in zip(rho, sigma, strict=True))
        a = [(1 - xi3 + 3 * xi2 * s) / (1 - xi3) ** 2 for s in sigma]
        b = [-Decimal(3) / 2 * xi2 * s**2 / (1 - xi3) ** 2 for s in sigma]
        Q = {}
        for i, j in np.ndindex(n, n):
            upper = (sigma[i] + sigma[j]) / 2
            lower = (sigma[i] - sigma[j]) / 2
            constant = -a[i] / 2 * upper**2 - b[i] * upper

            def integral_of_power(p, upper=upper, lower=lower):
                return (upper ** (p + 1) - lower ** (p + 1)) / (p + 1)

            parts = [Decimal(0), Decimal(0)]  # real, imaginary
            power = Decimal(1)  # k^t / t!
            t = 0
            while True:
                term = power * (a[i] / 2 * integral_of_power(t + 2)
                                + b[i] * integral_of_power(t + 1)
                                + constant * integral_of_power(t))  # fmt: skip
                parts[t % 2] += term if t % 4 < 2 else -term  # times i^t
                if t > 2 * k * upper + 5 and abs(term) <= Decimal(10) ** -50 * sum(map(abs, parts)):
                    break
                t += 1
                power *= k / t
            factor = 2 * pi * (rho[i] * rho[j]).sqrt()
            Q[i, j] = ((1 if i == j else 0) - factor * parts[0], -factor * parts[1])
        # (Q^T(-k) Q(k))_ij = sum over m of conj(Q_mi) Q_mj; its imaginary part vanishes.
        M = [[sum(Q[m, i][0] * Q[m, j][0] + Q[m, i][1] * Q[m, j][1] for m in range(n))
              for j in range(n)] for i in range(n)]  # fmt: skip
        determinant = M[0][0] * M[1][1] - M[0][1] * M[1][0]
        inverse = [[M[1][1], -M[0][1]], [-M[1][0], M[0][0]]]
        return np.array([[float(value / determinant) for value in row] for row in inverse])


@pytest.mark.parametrize("eta", [0.1, 0.4])
@pytest.mark.parametrize(
    "reduced_grid",
    [LOG_GRID, np.linspace(1.0, 10.0 / FIVE_NM, 400) * FIVE_NM],
    ids=["log-spaced", "linspace(1/m, 10/R)"],
)
def test_one_species_structure_factor_is_the_closed_form_at_every_wavenumber(
    ureg, eta, reduced_grid
):
    """S(k) of one species at every wavenumber, the smallest ones included, against the closed
    form of Wertheim and Thiele summed in decimal arithmetic."""
    radius = FIVE_NM
    density = eta / (np.pi / 6 * (2 * radius) ** 3)
    p = np.concatenate([[0.0], reduced_grid / radius])
    result = solve_closure(ureg, [density], [radius], [0.0], p=p)
    S = 1.0 + result.H[0, 0]
    assert S[0] == pytest.approx((1 - eta) ** 4 / (1 + 2 * eta) ** 2, rel=1e-13)
    expected = [wertheim_thiele_structure_factor(eta, 2 * radius * k) for k in p]
    assert S == pytest.approx(expected, rel=1e-10, abs=0)


def test_binary_mixture_of_radii_one_to_ten_on_a_log_spaced_grid(ureg):
    """S_ij(k) of a mixture of radii 1 : 10 at small wavenumbers, against Baxter's factorisation
    of the Percus-Yevick mixture summed in decimal arithmetic.

    R. J. Baxter, J. Chem. Phys. 52, 4559 (1970).
    """
    radii = np.array([FIVE_NM, 10 * FIVE_NM])
    densities = np.array([0.1, 0.2]) / (np.pi / 6 * (2 * radii) ** 3)
    # R k of the small species from 1e-12 to 1, so the large one crosses the switch at 1 too.
    p = np.union1d(np.logspace(-12.0, 0.0, 25), [1e-12, 3e-11, 0.1, np.nextafter(0.1, 0.0)])
    p = p / FIVE_NM
    result = solve_closure(ureg, densities, radii, [0.0], p=p)
    for k, wavenumber in enumerate(p):
        S = np.eye(2) + result.H[:, :, k]
        expected = baxter_structure_matrix(densities, radii, wavenumber)
        assert np.max(np.abs(S - expected)) <= 1e-10 * np.max(np.abs(expected)), wavenumber


# --- Random sequential addition and the analysis of packings ----------------------------------

# Saturation density of the random sequential addition of equal spheres (Zhang and Torquato).
RSA_SATURATION_DENSITY = 0.38413


def test_random_sequential_addition_approaches_the_saturation_density(vp, ureg, cube, simulate):
    """One trajectory, stopped twice near saturation: the packing fraction stays below the
    saturation density, and Feder's law phi(t) = phi_s - A t^(-1/3), with t the attempts per
    sphere volume of the box, extrapolates the two fractions to phi_s within finite-size noise."""
    spheres = 2000
    radius = math.cbrt(RSA_SATURATION_DENSITY / (FOUR_THIRDS_PI * spheres))
    points = []
    for rejections in (30_000, 300_000):
        simulator = simulate(
            vp.MCDomain(1 * ureg.m, 1 * ureg.m, 1 * ureg.m, periodic=True),
            vp.ConstantRadiusSampler(radius * ureg.m),
            maximum_consecutive_rejections=rejections,
        )
        statistics = simulator.run().statistics
        time = statistics.attempted_insertions * FOUR_THIRDS_PI * radius**3
        points.append((time ** (-1 / 3), statistics.packing_fraction_geometry))
    (early, phi_early), (late, phi_late) = points
    assert phi_early < phi_late < RSA_SATURATION_DENSITY
    extrapolated = (phi_late * early - phi_early * late) / (early - late)
    assert extrapolated == pytest.approx(RSA_SATURATION_DENSITY, abs=0.01)


def test_an_ideal_gas_is_uncorrelated(vp, ureg, simulate):
    """Spheres far smaller than their spacing are placed as uniform random centres, an ideal gas:
    every g_ij(r) is 1 within the counting noise. A histogram cell of expected count e holds
    each of its pairs once (two classes) or twice (one class): its standard deviation is at most
    sqrt(2 / e) in g; the tolerance is five of them."""
    lengths = np.array([10.0, 12.0, 11.0])
    domain = vp.MCDomain(*(lengths * ureg.um), periodic=True)
    sampler = vp.DiscreteRadiusSampler([1e-6, 2e-6] * ureg.nm, [1 / 3, 2 / 3])
    result = simulate(domain, sampler, maximum_spheres=2400).run()
    classes = result.classes
    counts = np.bincount(classes, minlength=2)
    bins = 12
    centers, g = result.compute_partial_pair_correlation_function(bins, 0)
    shell = 4 * np.pi * centers**2 * (centers[1] - centers[0])
    volume = np.prod(lengths) * 1e-18
    for i in range(2):
        for j in range(2):
            pairs = counts[i] * (counts[j] - (i == j)) / (2 if i == j else 1)
            expected = pairs * shell / volume
            assert np.all(np.abs(g[i, j] - 1) <= 5 * np.sqrt(2 / expected)), (i, j, g[i, j])
