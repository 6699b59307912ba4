import gc
import hashlib
import weakref
from decimal import Decimal, getcontext, localcontext

import numpy as np
import pint
import pytest

from Velmora.binary import closure_engine

NOT_INITIALIZED = "get_ureg: ureg not initialized. Call set_ureg first."
NOT_ONE_DIMENSIONAL = r"^Expected a one dimensional quantity array\.$"

UNIT_FREE = ["epsilons", "A_i", "Cpy", "H", "h", "g"]
# Property, unit of its values.
WITH_UNIT = [
    ("radii", "meter"),
    ("densities", "1 / meter ** 3"),
    ("p", "1 / meter"),
    ("distances", "meter"),
    ("R_ij", "meter"),
    ("S_ij", "meter"),
    ("B_i", "meter"),
    ("D_ij", "meter ** 2"),
]
PROPERTIES = [
    "epsilons", "radii", "densities", "p", "distances", "R_ij", "S_ij",
    "A_i", "B_i", "D_ij", "Cpy", "H", "h", "g",
]  # fmt: skip


class FakeQuantity:
    """Quantity-like array that logs the unit texts it is converted to."""

    def __init__(self, name, magnitude, log):
        self.name = name
        self.magnitude = magnitude
        self.log = log

    def to(self, unit):
        self.log.append((self.name, unit))
        return self


def magnitude(value):
    return getattr(value, "magnitude", value)


class Untouchable:
    def __getattr__(self, name):
        raise AssertionError(f"looked at {name}")


def small_solver(ureg):
    return closure_engine.Solver(
        np.array([0.2]) / ureg.m**3, np.array([0.5]) * ureg.m, np.arange(3.0) / ureg.m
    )


@pytest.fixture
def mixture(ureg):
    """Two species, the second without particles; five wavenumbers, three distances."""
    solver = closure_engine.Solver(
        np.array([0.3, 0.0]) / ureg.m**3, np.array([0.5, 0.25]) * ureg.m, np.arange(5.0) / ureg.m
    )
    return solver.compute(np.array([0.0, 0.75, 2.0]) * ureg.m)


def test_module_docstring_is_one_sentence():
    doc = closure_engine.__doc__
    assert doc.startswith("Percus-Yevick mixture solver")
    assert doc.endswith(".") and doc.count(".") == 1
    assert "native" in doc and "pint" in doc and "wrapper" in doc


# --- Solver construction and conversion ---------------------------------------------------------


def test_keyword_and_positional_construction_agree(ureg):
    arguments = (
        np.array([2.0, 1.0]) / ureg.cm**3,
        np.array([1.0, 3.0]) * ureg.mm,
        np.array([0.0, 10.0, 20.0]) / ureg.mm,
    )
    distances = np.array([0.001, 0.004]) * ureg.m
    positional = closure_engine.Solver(*arguments).compute(distances)
    keyword = closure_engine.Solver(
        p=arguments[2], radii=arguments[1], densities=arguments[0]
    ).compute(distances=distances)
    for name in PROPERTIES:
        first, second = getattr(positional, name), getattr(keyword, name)
        assert np.array_equal(magnitude(first), magnitude(second))
    # pint converts before the solver sees the values.
    assert np.allclose(positional.densities.magnitude, [2e6, 1e6], rtol=1e-15)
    assert np.allclose(positional.radii.magnitude, [0.001, 0.003], rtol=1e-15)
    assert np.allclose(positional.p.magnitude, [0.0, 1e4, 2e4], rtol=1e-15)


def test_inputs_are_converted_in_order_with_their_unit_texts(registry_slot):
    del registry_slot._ureg  # converting needs no registry of ours
    log = []
    solver = closure_engine.Solver(
        FakeQuantity("densities", [0.1], log),
        FakeQuantity("radii", (0.5,), log),
        FakeQuantity("p", np.array([0, 1, 2], dtype=np.int32), log),
    )
    result = solver.compute(FakeQuantity("distances", [0.25, 1.0], log))
    assert log == [
        ("densities", "1/meter**3"),
        ("radii", "meter"),
        ("p", "1/meter"),
        ("distances", "meter"),
    ]
    assert result.epsilons.tolist() == pytest.approx([0.1 * np.pi / 6] * 4, rel=1e-15)
    assert result.h.shape == (1, 1, 2)


def test_densities_without_to_fail_before_radii_are_looked_at(ureg):
    with pytest.raises(AttributeError):
        closure_engine.Solver([1.0], Untouchable(), Untouchable())
    with pytest.raises(AttributeError):
        closure_engine.Solver(None, Untouchable(), Untouchable())
    with pytest.raises(pint.DimensionalityError):
        closure_engine.Solver(np.array([1.0]) * ureg.m, Untouchable(), Untouchable())


@pytest.mark.parametrize("argument", ["densities", "radii", "p"])
@pytest.mark.parametrize("shape", [(), (1, 1)])
def test_arrays_must_be_one_dimensional(ureg, argument, shape):
    values = {
        "densities": np.array([1.0]) / ureg.m**3,
        "radii": np.array([1.0]) * ureg.m,
        "p": np.array([1.0]) / ureg.m,
    }
    values[argument] = np.ones(shape) * values[argument].units
    with pytest.raises(ValueError, match=NOT_ONE_DIMENSIONAL):
        closure_engine.Solver(**values)


def test_distances_must_be_one_dimensional(ureg):
    solver = small_solver(ureg)
    with pytest.raises(ValueError, match=NOT_ONE_DIMENSIONAL):
        solver.compute(1.0 * ureg.m)
    with pytest.raises(AttributeError):
        solver.compute(np.array([1.0]))


@pytest.mark.parametrize(
    "densities, radii, p, message",
    [
        ([1.0], [0.0], [1.0], "radii must be positive and finite."),
        ([1.0, 2.0], [1.0], [1.0], "densities and radii must have the same length."),
        ([-1.0], [1.0], [1.0], "densities must be non negative and finite."),
        ([1.0], [1.0], [], "p must not be empty."),
    ],
)
def test_solver_validation_errors_are_value_errors(ureg, densities, radii, p, message):
    with pytest.raises(ValueError) as raised:
        closure_engine.Solver(
            np.array(densities) / ureg.m**3, np.array(radii) * ureg.m, np.array(p) / ureg.m
        )
    assert str(raised.value) == message


@pytest.mark.parametrize(
    "p, distances, message",
    [
        ([0.0, 1.0], [], "distances must not be empty."),
        ([0.0, 1.0], [1.0, -1.0], "distances must be non negative and finite."),
        ([0.0, 1.0], [np.nan], "distances must be non negative and finite."),
        ([1.0], [1.0], "p must have at least two points for trapezoid integration."),
    ],
)
def test_compute_errors_are_value_errors(ureg, p, distances, message):
    solver = closure_engine.Solver(
        np.array([0.1]) / ureg.m**3, np.array([0.5]) * ureg.m, np.array(p) / ureg.m
    )
    with pytest.raises(ValueError) as raised:
        solver.compute(np.array(distances) * ureg.m)
    assert str(raised.value) == message


# --- Result properties --------------------------------------------------------------------------


def test_shapes_units_and_row_major_layout(mixture):
    n, m, nr = 2, 5, 3
    shapes = {
        "epsilons": (4,), "radii": (n,), "densities": (n,), "p": (m,), "distances": (nr,),
        "R_ij": (n, n), "S_ij": (n, n), "A_i": (n,), "B_i": (n,), "D_ij": (n, n),
        "Cpy": (n, n, m), "H": (n, n, m), "h": (n, n, nr), "g": (n, n, nr),
    }  # fmt: skip
    for name in UNIT_FREE:
        value = getattr(mixture, name)
        assert type(value) is np.ndarray and value.dtype == np.float64
        assert value.shape == shapes[name]
    for name, unit in WITH_UNIT:
        value = getattr(mixture, name)
        assert str(value.units) == unit
        assert type(value.magnitude) is np.ndarray and value.magnitude.dtype == np.float64
        assert value.magnitude.shape == shapes[name]

    assert mixture.R_ij.magnitude.tolist() == [[1.0, 0.75], [0.75, 0.5]]
    assert mixture.S_ij.magnitude.tolist() == [[0.0, -0.25], [0.25, 0.0]]
    assert mixture.distances.magnitude.tolist() == [0.0, 0.75, 2.0]
    # The species without particles: zero rows and columns of C and h, g exactly 1.
    Cpy, h, g = mixture.Cpy, mixture.h, mixture.g
    assert np.all(Cpy[0, 0] != 0)
    for index in np.ndindex(2, 2):
        if 1 in index:
            assert np.all(Cpy[index] == 0) and np.all(h[index] == 0) and np.all(g[index] == 1.0)
    assert np.array_equal(g, h + 1.0)


def test_every_read_is_a_fresh_copy(mixture):
    first = mixture.h
    second = mixture.h
    assert first is not second and not np.shares_memory(first, second)
    kept = second.copy()
    first[...] = 42.0
    assert np.array_equal(second, kept)
    assert np.array_equal(mixture.h, kept)
    mixture.radii.magnitude[0] = 7.0
    assert mixture.radii.magnitude[0] == 0.5


def test_unit_free_properties_need_no_registry(mixture, registry_slot):
    del registry_slot._ureg
    for name in UNIT_FREE:
        assert isinstance(getattr(mixture, name), np.ndarray)
    for name, _ in WITH_UNIT:
        with pytest.raises(RuntimeError, match=f"^{NOT_INITIALIZED}$"):
            getattr(mixture, name)


class FakeUnit:
    """Unit of a stand-in registry: records how an array was combined with it."""

    __array_ufunc__ = None  # let NumPy hand array * unit to __rmul__

    def __init__(self, name):
        self.name = name

    def __rmul__(self, array):
        return (self.name, array)

    def __rtruediv__(self, number):
        return FakeUnit(f"{number!r} / {self.name}")


class FakeRegistry:
    def __init__(self):
        self.asked = []

    def __getattr__(self, name):
        self.asked.append(name)
        return FakeUnit(name)


def test_units_come_from_the_registry_at_every_access(mixture, registry_slot):
    registry = FakeRegistry()
    registry_slot.set_ureg(registry)
    expected = {
        "radii": "meter", "densities": "1.0 / meter**3", "p": "1.0 / meter",
        "distances": "meter", "R_ij": "meter", "S_ij": "meter", "B_i": "meter",
        "D_ij": "meter**2",
    }  # fmt: skip
    for name, unit in expected.items():
        combined_with, array = getattr(mixture, name)
        assert combined_with == unit
        assert isinstance(array, np.ndarray)
    assert registry.asked == [
        "meter", "meter**3", "meter", "meter", "meter", "meter", "meter", "meter**2",
    ]  # fmt: skip
    replacement = FakeRegistry()
    registry_slot.set_ureg(replacement)
    mixture.radii
    assert replacement.asked == ["meter"]


def test_result_takes_new_attributes_and_is_collected_in_cycles(ureg):
    result = small_solver(ureg).compute(np.array([1.0]) * ureg.m)
    result.label = "first run"
    assert result.label == "first run"
    result.myself = result
    alive = weakref.ref(result)
    del result
    gc.collect()
    assert alive() is None


def test_result_outlives_its_solver(ureg):
    solver = small_solver(ureg)
    result = solver.compute(np.array([1.0]) * ureg.m)
    del solver
    gc.collect()
    assert result.g.shape == (1, 1, 1)


def test_read_only_properties_and_closed_solver(mixture, ureg):
    with pytest.raises(AttributeError):
        mixture.h = np.zeros((2, 2, 3))
    solver = small_solver(ureg)
    assert not hasattr(solver, "__dict__")
    with pytest.raises(AttributeError):
        solver.label = "x"


def test_calls_that_pybind11_refuses(ureg):
    with pytest.raises(TypeError):
        closure_engine.Result()
    with pytest.raises(TypeError):
        closure_engine.Solver.compute(object(), np.array([1.0]) * ureg.m)
    solver = small_solver(ureg)
    with pytest.raises(TypeError):
        solver.compute()
    with pytest.raises(TypeError):
        closure_engine.Solver(np.array([0.2]) / ureg.m**3)


def test_signatures_and_docstrings():
    assert closure_engine.Solver.__doc__ is None and closure_engine.Result.__doc__ is None
    init = closure_engine.Solver.__init__.__doc__
    self_text = "self: Velmora.binary.closure_engine.Solver"
    assert f"({self_text}, densities: object, radii: object, p: object) -> None" in init
    compute = closure_engine.Solver.compute.__doc__
    assert f"({self_text}, distances: object) -> Velmora.binary.closure_engine.Result" in compute
    for name in UNIT_FREE:
        signature = getattr(closure_engine.Result, name).fget.__doc__
        assert signature.endswith("-> numpy.typing.NDArray[numpy.float64]\n")
    for name, _ in WITH_UNIT:
        assert getattr(closure_engine.Result, name).fget.__doc__.endswith("-> object\n")
    assert list(k for k in vars(closure_engine.Result) if not k.startswith("_")) == PROPERTIES


# --- Physics: closed-form Percus-Yevick results -------------------------------------------------
#
# Units: metres with unit diameter for the smallest species. The back-transform integrates up to
# P = 1e5 with spacing 0.25: the trapezoid sum then equals the Fourier integral of h periodically
# repeated every 2 pi / 0.25 = 25 diameters (where h has long died out), truncated at P, whose
# ringing at a distance delta from the jump at contact is of order 1 / (pi P delta).

FINE_GRID = np.arange(0.0, 1e5 + 0.125, 0.25)


def solve(ureg, densities, radii, distances, p=FINE_GRID):
    solver = closure_engine.Solver(
        np.asarray(densities) / ureg.m**3, np.asarray(radii) * ureg.m, p / ureg.m
    )
    return solver.compute(np.asarray(distances, dtype=float) * ureg.m)


def contact_value(g_at_one, g_at_two):
    """g at contact from g at contact + delta and contact + 2 delta, linearly extrapolated."""
    return 2.0 * g_at_one - g_at_two


@pytest.mark.parametrize("eta", [0.05, 0.2, 0.35, 0.45])
def test_one_species_compressibility(ureg, eta):
    # The solver's C carries the density: S(0) = 1 / (1 - rho c(0)), and PY compressibility gives
    # S(0) = (1 - eta)^4 / (1 + 2 eta)^2.
    result = solve(ureg, [eta / (np.pi / 6)], [0.5], [1.0], p=np.array([0.0, 1.0]))
    compressibility = (1 - eta) ** 4 / (1 + 2 * eta) ** 2
    assert 1.0 / (1.0 - result.Cpy[0, 0, 0]) == pytest.approx(compressibility, rel=1e-12)
    # and the Ornstein-Zernike relation for one species: H = C / (1 - C).
    C = result.Cpy[0, 0]
    assert result.H[0, 0] == pytest.approx(C / (1 - C), rel=1e-14)


@pytest.mark.parametrize("eta", [0.1, 0.4])
def test_one_species_direct_correlation_is_the_transform_of_the_wertheim_thiele_solution(ureg, eta):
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
    result = solve(ureg, [eta / (np.pi / 6)], [0.5], [1.0], p=k)
    assert result.Cpy[0, 0] == pytest.approx(expected, rel=1e-9, abs=1e-12)


@pytest.mark.parametrize("eta", [0.2, 0.35, 0.45])
def test_one_species_pair_correlation_core_and_contact(ureg, eta):
    result = solve(ureg, [eta / (np.pi / 6)], [0.5], [0.3, 0.6, 0.9, 1.01, 1.02])
    g = result.g[0, 0]
    assert g[:3] == pytest.approx(0.0, abs=5e-3)
    # PY contact value; BMCSL's would be 3% to 8% higher here.
    assert contact_value(g[3], g[4]) == pytest.approx((1 + eta / 2) / (1 - eta) ** 2, rel=1e-2)


def test_binary_mixture_contact_values(ureg):
    # Diameters 1 and 2, number fractions 0.7 and 0.3, packing fraction 0.35.
    sigma = np.array([1.0, 2.0])
    fractions = np.array([0.7, 0.3])
    densities = fractions * 0.35 / (np.pi / 6 * np.sum(fractions * sigma**3))
    xi2 = np.pi / 6 * np.sum(densities * sigma**2)
    xi3 = np.pi / 6 * np.sum(densities * sigma**3)
    contacts = [1.0, 1.5, 2.0]
    distances = [f * s for s in contacts for f in (1.01, 1.02)] + [0.5, 0.95, 1.4, 1.9]
    result = solve(ureg, densities, sigma / 2, distances)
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
    """S(k) = 1 / (1 - rho c(k)) of one species, q = k sigma.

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
    """S(k) = (I - C(k))^-1 of a mixture from Baxter's factorisation I - C = Q^T(-k) Q(k).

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
        xi2 = pi / 6 * sum(r * s**2 for r, s in zip(rho, sigma))
        xi3 = pi / 6 * sum(r * s**3 for r, s in zip(rho, sigma))
        a = [(1 - xi3 + 3 * xi2 * s) / (1 - xi3) ** 2 for s in sigma]
        b = [-Decimal(3) / 2 * xi2 * s**2 / (1 - xi3) ** 2 for s in sigma]
        Q = {}
        for i, j in np.ndindex(n, n):
            upper = (sigma[i] + sigma[j]) / 2
            lower = (sigma[i] - sigma[j]) / 2
            constant = -a[i] / 2 * upper**2 - b[i] * upper

            def integral_of_power(p):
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
        # (Q^T(-k) Q(k))_ij = sum over l of conj(Q_li) Q_lj; its imaginary part vanishes.
        M = [[sum(Q[l, i][0] * Q[l, j][0] + Q[l, i][1] * Q[l, j][1] for l in range(n))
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
    radius = FIVE_NM
    density = eta / (np.pi / 6 * (2 * radius) ** 3)
    p = np.concatenate([[0.0], reduced_grid / radius])
    result = solve(ureg, [density], [radius], [0.0], p=p)
    S = 1.0 + result.H[0, 0]
    assert S[0] == pytest.approx((1 - eta) ** 4 / (1 + 2 * eta) ** 2, rel=1e-13)
    expected = [wertheim_thiele_structure_factor(eta, 2 * radius * k) for k in p]
    assert S == pytest.approx(expected, rel=1e-10, abs=0)


def test_binary_mixture_of_radii_one_to_ten_on_a_log_spaced_grid(ureg):
    radii = np.array([FIVE_NM, 10 * FIVE_NM])
    densities = np.array([0.1, 0.2]) / (np.pi / 6 * (2 * radii) ** 3)
    # R k of the small species from 1e-12 to 1, so the large one crosses the switch at 1 too.
    p = np.union1d(np.logspace(-12.0, 0.0, 25), [1e-12, 3e-11, 0.1, np.nextafter(0.1, 0.0)])
    p = p / FIVE_NM
    result = solve(ureg, densities, radii, [0.0], p=p)
    for k, wavenumber in enumerate(p):
        S = np.eye(2) + result.H[:, :, k]
        expected = baxter_structure_matrix(densities, radii, wavenumber)
        assert np.max(np.abs(S - expected)) <= 1e-10 * np.max(np.abs(expected)), wavenumber


@pytest.mark.parametrize(
    "densities, radii, m, digests",
    [
        ([0.3 / (np.pi / 6)], [0.5], 2000,
         ("bbfd3598c459e7ff", "6a14db1e054b66cc", "cf510f3c8b305b40")),
        ([0.5, 0.05], [0.5, 1.0], 1000,
         ("2b5a33a8dd9a1ca7", "baf83064aea31111", "1014a2c44f4aaae5")),
    ],
)
def test_grids_without_small_arguments_keep_their_bits(ureg, densities, radii, m, digests):
    # R p = 0, 1, 2, ... for the smallest radius: every argument takes the limit or the
    # trigonometric form; these are the bits the solver has always given.
    result = solve(ureg, densities, radii, 0.1 * np.arange(51), p=2.0 * np.arange(m))
    found = tuple(
        hashlib.sha256(getattr(result, name).tobytes()).hexdigest()[:16]
        for name in ("Cpy", "H", "h")
    )
    assert found == digests


def test_fine_uniform_grid_keeps_its_pair_correlation(ureg):
    # Only the first eight wavenumbers have R p below 1; h is what the solver has always given.
    result = solve(ureg, [0.35 / (np.pi / 6)], [0.5], [0.3, 0.9, 1.01, 1.5, 2.0, 3.0])
    assert result.h[0, 0].tolist() == [
        -0.99999020188140431, -1.0000889399047665, 1.7039977077727149,
        -0.15231868270650534, 0.058257536690379599, 0.012551233359559325,
    ]  # fmt: skip


# --- Finite inputs beyond the double range ------------------------------------------------------

DENSITY_OVERFLOW = "densities overflow: rho_i * rho_j is not finite."


@pytest.mark.parametrize(
    "densities, radii, p, message",
    [
        # eta = 4e-5, but rho^2 = 1e320.
        ([1e160], [1e-55], [0.0, 1e50], DENSITY_OVERFLOW),
        ([1.0, 1e160], [1e-3, 1e-55], [0.0, 1.0], DENSITY_OVERFLOW),
        # p^2 overflows.
        ([1e15], [1e-6], [0.0, 1e300], "Cpy is not finite."),
        # R p overflows, and the sine of infinity is NaN.
        ([1e-5], [10.0], [0.0, 1e308], "Cpy is not finite."),
        # A species without particles does not hide it: 0 times infinity is NaN.
        ([1e16, 0.0], [1e-6, 1e-6], [0.0, 1e154], "Cpy is not finite."),
        # Near the ends of the range but representable: computed, and finite throughout.
        ([1e150], [1e-52], [0.0, 1e50, 1e52], None),
        ([1e16], [1e-6], [0.0, 1e150], None),
    ],
)
def test_overflow_is_refused_never_handed_out(ureg, densities, radii, p, message):
    solver = closure_engine.Solver(
        np.array(densities) / ureg.m**3, np.array(radii) * ureg.m, np.array(p) / ureg.m
    )
    distances = np.array([0.0, radii[0]]) * ureg.m
    if message is None:
        result = solver.compute(distances)
        for name in ("Cpy", "H", "h", "g"):
            assert np.all(np.isfinite(getattr(result, name))), name
    else:
        with pytest.raises(ValueError) as raised:
            solver.compute(distances)
        assert str(raised.value) == message
