import gc
import hashlib
import weakref

import numpy as np
import pint
import pytest

from helpers import NOT_INITIALIZED, solve_closure
from Velmora.binary import closure_engine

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


# --- Bits kept on uniform grids ----------------------------------------------------------------
#
# Units: metres with unit diameter for the smallest species, on the wavenumbers FINE_GRID by default.


@pytest.mark.parametrize(
    "densities, radii, m, digests",
    [
        (
            [0.3 / (np.pi / 6)],
            [0.5],
            2000,
            ("bbfd3598c459e7ff", "6a14db1e054b66cc", "cf510f3c8b305b40"),
        ),
        (
            [0.5, 0.05],
            [0.5, 1.0],
            1000,
            ("2b5a33a8dd9a1ca7", "baf83064aea31111", "1014a2c44f4aaae5"),
        ),
    ],
)
def test_grids_without_small_arguments_keep_their_bits(ureg, densities, radii, m, digests):
    # R p = 0, 1, 2, ... for the smallest radius: every argument takes the limit or the
    # trigonometric form; these are the bits the solver has always given.
    result = solve_closure(ureg, densities, radii, 0.1 * np.arange(51), p=2.0 * np.arange(m))
    found = tuple(
        hashlib.sha256(getattr(result, name).tobytes()).hexdigest()[:16]
        for name in ("Cpy", "H", "h")
    )
    assert found == digests


def test_fine_uniform_grid_keeps_its_pair_correlation(ureg):
    # Only the first eight wavenumbers have R p below 1; h is what the solver has always given.
    result = solve_closure(ureg, [0.35 / (np.pi / 6)], [0.5], [0.3, 0.9, 1.01, 1.5, 2.0, 3.0])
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
