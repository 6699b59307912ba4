import ctypes
import gc
import io
import pickle
import sys
import weakref

import numpy as np
import pint
import pytest

from helpers import FOUR_THIRDS_PI, NOT_INITIALIZED, run_fresh
from Velmora.binary import domain_model
from Velmora.binary.domain_model import PYDomain, RoundingMode

MEAN_NOT_POSITIVE = "mean particle volume must be positive."

EXAMPLE_TABLE = (
    "+-----+------------+-----------------------+-----------------+-----------------+----------------+------------------------+\n"
    "| bin | radius (m) | particle_volume (m^3) | number_fraction | volume_fraction | particle_count | number_density (1/m^3) |\n"
    "+-----+------------+-----------------------+-----------------+-----------------+----------------+------------------------+\n"
    "|   0 |      1e-07 |           4.18879e-21 |            0.75 |       0.0837758 |             20 |                  2e+19 |\n"
    "|   1 |      2e-07 |           3.35103e-20 |            0.25 |        0.201062 |              6 |                  6e+18 |\n"
    "+-----+------------+-----------------------+-----------------+-----------------+----------------+------------------------+\n"
)


def numpydoc(indent, closing, *lines):
    body = "".join((" " * indent + line if line else "") + "\n" for line in lines)
    return "\n" + body + " " * closing


def docstring_of(method):
    """A method's own docstring: pybind11 puts the signature line and an empty line before it
    and a line break after it."""
    signature, rest = method.__doc__.split("\n", 1)
    assert rest.startswith("\n") and rest.endswith("\n")
    return rest[1:-1]


@pytest.fixture
def example(ureg):
    """The worked example: 1 um cube, radii 0.1 um and 0.2 um in the ratio 3 : 1."""

    def make(rounding_mode=RoundingMode.floor):
        return PYDomain(*example_arguments(ureg), rounding_mode)

    return make


@pytest.fixture
def no_registry(ureg, registry_slot):
    del registry_slot._ureg


@pytest.fixture
def native_stdout(capfd):
    """Reads what native code wrote to the process's standard output, flushing its buffer."""
    libc = ctypes.CDLL(None)

    def read():
        libc.fflush(None)
        return capfd.readouterr().out

    yield read
    read()


# ---- module and enumeration ------------------------------------------------------------------


def test_module_surface_and_docstring():
    assert {name for name in vars(domain_model) if not name.startswith("__")} == {
        "PYDomain",
        "RoundingMode",
    }
    assert domain_model.__doc__ == numpydoc(
        12,
        8,
        "Polydisperse cubic domain (analytical) with unit handling performed in the pybind11 wrapper.",
        "",
        "This module exposes a native implementation of a cubic simulation domain containing a",
        "polydisperse population of spherical particles. The numerical core operates in",
        "base SI units (meters), while the Python interface accepts and returns Pint quantities.",
        "",
        "Key conventions",
        "---------------",
        "- All lengths are stored internally in meters.",
        "- Radii arrays are returned as Pint quantities in meters.",
        "- Volumes are returned as Pint quantities in meter**3.",
        "- Number densities are returned as Pint quantities in 1/meter**3.",
        "- Fractions (number fractions and volume fractions) are dimensionless NumPy arrays.",
        "",
        "The domain is specified by:",
        "- size: cubic side length",
        "- radii: per bin particle radii",
        "- volume_fraction: total occupied volume fraction",
        "- number_fractions: per bin number fractions (normalized to sum to 1)",
        "",
        "The class provides deterministic conversion from fractional counts to integer",
        "particle counts using the configured rounding mode.",
    )


def test_rounding_mode_docstring_with_pybind11_members():
    assert (
        RoundingMode.__doc__
        == numpydoc(
            16,
            12,
            "Rounding mode used when converting expected (non integer) particle counts to integers.",
            "",
            "Values",
            "------",
            "floor",
            "    Always round down (equivalent to numpy.floor).",
            "round",
            "    Round to nearest integer (halves are rounded away from zero, as llround does).",
            "",
            "Notes",
            "-----",
            "This affects:",
            "- number_of_particles_total",
            "- number_of_particles_per_radius",
            "- particle_densities_per_radius",
            "- particle_density_total",
        )
        + "\n\nMembers:\n\n  floor\n\n  round"
    )


def test_rounding_mode_is_a_scoped_classic_enum():
    assert list(RoundingMode.__members__) == ["floor", "round"]
    assert RoundingMode.floor != 0 and not RoundingMode.round == 1
    assert int(RoundingMode.round) == 1 and RoundingMode.floor.value == 0
    assert RoundingMode.round.name == "round"
    assert RoundingMode(1) == RoundingMode.round
    assert pickle.loads(pickle.dumps(RoundingMode.round)) == RoundingMode.round
    assert len({RoundingMode.floor, RoundingMode.floor, RoundingMode.round}) == 2
    with pytest.raises(TypeError):
        RoundingMode.floor < RoundingMode.round
    assert not hasattr(domain_model, "floor") and not hasattr(domain_model, "round")


# ---- construction ------------------------------------------------------------------------------


def test_class_and_constructor_docstrings():
    assert PYDomain.__doc__ == numpydoc(
        12,
        12,
        "Cubic simulation domain containing a polydisperse population of spherical particles.",
        "",
        "The numerical core stores all lengths in meters and all fractions as dimensionless",
        "floating point values. The wrapper converts Pint quantities to meters on input and",
        "reconstructs Pint quantities on output.",
        "",
        "Parameters",
        "----------",
        "size : pint.Quantity",
        "    Side length of the cubic domain. Converted to meters internally.",
        "radii : pint.Quantity[ndarray]",
        "    One dimensional array of particle radii defining the bins. Converted to meters internally.",
        "volume_fraction : float",
        "    Total occupied volume fraction (dimensionless). Typical range is (0, 1].",
        "number_fractions : array_like of float",
        "    Number fractions per bin. Must be non negative and sum to a positive value. The",
        "    constructor normalizes them to sum to 1.",
        "rounding_mode : RoundingMode, default=floor",
        "    Rounding mode used when converting expected counts to integers.",
        "",
        "Notes",
        "-----",
        "- The model assumes a single specification mechanism: number fractions plus a total",
        "volume fraction. If you later support alternative specifications (densities, volume",
        "fractions), expose them explicitly as different constructors to avoid ambiguous states.",
        "- All returned arrays are NumPy arrays. Quantities are returned as Pint quantities with",
        "SI units (meter, meter**3, 1/meter**3).",
    )
    assert PYDomain.__init__.__doc__.startswith(
        "__init__(self: Velmora.binary.domain_model.PYDomain, size: object, radii: object, "
        "volume_fraction: object, number_fractions: object, "
        "rounding_mode: Velmora.binary.domain_model.RoundingMode = <RoundingMode.floor: 0>) -> None\n"
    )
    assert docstring_of(PYDomain.__init__) == numpydoc(
        16,
        12,
        "Create a polydisperse cubic domain.",
        "",
        "All unit conversion is performed by the wrapper:",
        "- `size` and `radii` must be Pint quantities convertible to meters.",
        "- `volume_fraction` and `number_fractions` are dimensionless.",
        "",
        "Returns",
        "-------",
        "PYDomain",
        "    A configured domain instance.",
    )


def test_constructor_converts_units_and_normalises(ureg):
    domain = PYDomain(1 * ureg.cm, [1, 2] * ureg.um, 0.3, [1, 3])
    assert domain.size.to("m").magnitude == 0.01
    assert list(domain.radii.magnitude) == [1e-6, 2e-6]
    assert list(domain.number_fractions) == [0.25, 0.75]
    assert domain.volume_fraction == 0.3


def example_arguments(u):
    return 1e-6 * u.m, [1e-7, 2e-7] * u.m, 0.3, [3, 1]


@pytest.mark.parametrize(
    "call, counts",
    [
        (lambda u: PYDomain(*example_arguments(u)), [20, 6]),
        (lambda u: PYDomain(*example_arguments(u), RoundingMode.floor), [20, 6]),
        (lambda u: PYDomain(*example_arguments(u), RoundingMode.round), [19, 7]),
        (lambda u: PYDomain(*example_arguments(u), rounding_mode=RoundingMode.round), [19, 7]),
        (lambda u: PYDomain(*example_arguments(u), RoundingMode(1)), [19, 7]),
        (
            lambda u: PYDomain(
                size=1e-6 * u.m,
                radii=[1e-7, 2e-7] * u.m,
                volume_fraction=0.3,
                number_fractions=[3, 1],
                rounding_mode=RoundingMode.round,
            ),
            [19, 7],
        ),
    ],
)
def test_rounding_mode_default_position_keyword_or_value(ureg, call, counts):
    # The example's expected counts 19.5 and 6.5 tell the modes apart.
    assert call(ureg).number_of_particles_per_radius.tolist() == counts


@pytest.mark.parametrize("mode", [1, None, "round", 1.0])
def test_rounding_mode_must_be_a_member(ureg, mode):
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        PYDomain(1 * ureg.m, [0.1] * ureg.m, 0.3, [1], mode)


def test_none_rounding_mode_fails_before_any_conversion(no_registry):
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        PYDomain(object(), object(), object(), object(), None)


@pytest.mark.parametrize(
    "arguments, error, message",
    [
        (lambda u: (2.0, [1] * u.m, 0.3, [1]), AttributeError, None),
        (lambda u: (2 * u.s, [1] * u.m, 0.3, [1]), pint.DimensionalityError, None),
        (
            lambda u: (2 * u.m, np.ones((2, 2)) * u.m, "x", [1]),
            ValueError,
            "radii must be a one dimensional quantity array.",
        ),
        (
            lambda u: (2 * u.m, [1] * u.m, 0.3, [[1.0]]),
            ValueError,
            "number_fractions must be a one dimensional array.",
        ),
        (lambda u: (2 * u.m, [1] * u.m, None, [1]), TypeError, None),
        (lambda u: (2 * u.m, [1] * u.m, "a third", [1]), ValueError, None),
        (lambda u: (2 * u.m, [1] * u.m, 0, [1]), ValueError, "volume_fraction must be in (0, 1]."),
        (lambda u: (0 * u.m, [1] * u.m, 0.3, [1]), ValueError, "size must be positive."),
        (lambda u: (2 * u.m, [] * u.m, 0.3, []), ValueError, "radii must not be empty."),
        (
            lambda u: (2 * u.m, [1, 0] * u.m, 0.3, [1, 1]),
            ValueError,
            "radii must be strictly positive and finite.",
        ),
        (
            lambda u: (2 * u.m, [1, 2] * u.m, 0.3, [1]),
            ValueError,
            "number_fractions must have the same length as radii.",
        ),
        (
            lambda u: (2 * u.m, [1, 2] * u.m, 0.3, [0, 0]),
            ValueError,
            "number_fractions must sum to a positive value.",
        ),
        (
            lambda u: (2 * u.m, [1, 2] * u.m, 0.3, [-1, np.nan]),
            ValueError,
            "number_fractions must be non negative.",
        ),
        (
            lambda u: (2 * u.m, [1, 2] * u.m, 0.3, [np.inf, 1]),
            ValueError,
            "number_fractions must be finite.",
        ),
        # Finite fractions of infinite sum would all be stored as 0.
        (
            lambda u: (2 * u.m, [1, 2, 3] * u.m, 0.3, [1e308] * 3),
            ValueError,
            "number_fractions must have a finite sum.",
        ),
        # Cubes whose volume underflows to 0 or overflows, or whose single particle's density
        # overflows, beside a bad input: the input is reported.
        (
            lambda u: (1e-110 * u.m, [1e-7] * u.m, 2.0, [1]),
            ValueError,
            "volume_fraction must be in (0, 1].",
        ),
        (
            lambda u: (1e103 * u.m, [1e-7] * u.m, 0.5, [-1]),
            ValueError,
            "number_fractions must be non negative.",
        ),
        (
            lambda u: (1e-107 * u.m, [1e-108] * u.m, 0.3, [1, 1]),
            ValueError,
            "number_fractions must have the same length as radii.",
        ),
        # Each alone.
        (
            lambda u: (1e-110 * u.m, [1] * u.m, 0.3, [1]),
            ValueError,
            "size * size * size must be positive and finite.",
        ),
        (
            lambda u: (1e103 * u.m, [1] * u.m, 0.3, [1]),
            ValueError,
            "size * size * size must be positive and finite.",
        ),
        # 61 particles in a cube of 1e-321 m^3.
        (
            lambda u: (1e-107 * u.m, [1e-108] * u.m, 0.3, [1]),
            ValueError,
            "number_of_particles_total / volume must be finite.",
        ),
        # Three equal bins of about 2^62 particles whose rounded thirds fall 512 short: the
        # correction hands 128 particles of 4.19e306 m^3 to the bin of zero fraction.
        (
            lambda u: (1 * u.m, ([3.726924141868461e-07] * 3 + [1e102]) * u.m, 1.0, [1, 1, 1, 0]),
            ValueError,
            "number_of_particles_per_radius * particle_volumes / volume must be finite.",
        ),
    ],
)
def test_constructor_refusals(ureg, arguments, error, message):
    with pytest.raises(error) as raised:
        PYDomain(*arguments(ureg))
    if message is not None:
        assert str(raised.value) == message


def test_size_is_converted_first(no_registry):
    for size in (2.0, object()):
        with pytest.raises(RuntimeError) as raised:
            PYDomain(size, None, None, None)
        assert str(raised.value) == NOT_INITIALIZED


def test_volume_fraction_is_converted_as_float_does(ureg):
    class Fraction:
        def __float__(self):
            return 0.5

    for given, stored in (("0.25", 0.25), (Fraction(), 0.5), (1, 1.0)):
        assert PYDomain(1 * ureg.m, [0.1] * ureg.m, given, [1]).volume_fraction == stored


def test_instances_take_new_attributes_and_join_garbage_collection(example):
    domain = example()
    domain.note = "kept"
    assert domain.__dict__ == {"note": "kept"}
    with pytest.raises(AttributeError):
        domain.size = 3
    domain.cycle = domain
    alive = weakref.ref(domain)
    del domain
    gc.collect()
    assert alive() is None


# ---- properties --------------------------------------------------------------------------------

# Summary, type and description line of each property, in registration order; the total count
# has a longer docstring, checked on its own.
PROPERTY_DOCS = {
    "size": (
        "PYDomain side length.",
        "pint.Quantity",
        "The cubic side length as a Pint quantity in meters.",
    ),
    "radii": (
        "Particle radii bins.",
        "pint.Quantity[ndarray]",
        "One dimensional Pint quantity array of radii in meters.",
    ),
    "volume_fraction": (
        "Total occupied volume fraction.",
        "float",
        "Dimensionless occupied volume fraction used to infer total particle volume.",
    ),
    "number_fractions": (
        "Per bin number fractions.",
        "numpy.ndarray",
        "One dimensional array of number fractions (dimensionless). Always normalized to sum to 1.",
    ),
    "volume": (
        "PYDomain volume.",
        "pint.Quantity",
        "Total cubic volume in meter**3.",
    ),
    "particle_volumes": (
        "Per bin particle volumes.",
        "pint.Quantity[ndarray]",
        "One dimensional array of per particle volumes in meter**3 computed as (4/3)π r^3.",
    ),
    "total_particle_volume": (
        "Total occupied particle volume.",
        "pint.Quantity",
        "Total occupied volume in meter**3 computed as volume_fraction * volume.",
    ),
    "mean_particle_volume_number_weighted": (
        "Number weighted mean particle volume.",
        "pint.Quantity",
        "Mean per particle volume in meter**3 computed using number_fractions as weights.",
    ),
    "number_of_particles_total": None,
    "number_of_particles_per_radius": (
        "Per bin integer particle counts.",
        "numpy.ndarray",
        "One dimensional integer array of particle counts per radius bin.",
    ),
    "particle_densities_per_radius": (
        "Per bin number densities.",
        "pint.Quantity[ndarray]",
        "One dimensional array of number densities in 1/meter**3.",
    ),
    "particle_density_total": (
        "Total number density over all bins.",
        "pint.Quantity",
        "Total number density in 1/meter**3.",
    ),
    "volume_fraction_per_radius": (
        "Per bin occupied volume fractions.",
        "numpy.ndarray",
        "One dimensional array of per bin volume fractions (dimensionless).",
    ),
}


def test_properties_are_read_only_in_order_with_their_docstrings():
    assert PYDomain.size.__doc__ == (
        "\n"
        "                PYDomain side length.\n"
        "\n"
        "                Returns\n"
        "                -------\n"
        "                pint.Quantity\n"
        "                    The cubic side length as a Pint quantity in meters.\n"
        "            "
    )
    properties = [name for name, value in vars(PYDomain).items() if isinstance(value, property)]
    assert properties == list(PROPERTY_DOCS)
    for name, doc in PROPERTY_DOCS.items():
        prop = vars(PYDomain)[name]
        assert prop.fset is None
        if doc is not None:
            summary, kind, description = doc
            returns = ["Returns", "-------", kind, "    " + description]
            expected = numpydoc(16, 12, summary, "", *returns)
            assert prop.__doc__ == expected, name
    assert PYDomain.number_of_particles_total.__doc__ == numpydoc(
        16,
        12,
        "Total inferred particle count.",
        "",
        "This is computed from:",
        "- total_particle_volume = volume_fraction * volume",
        "- mean_particle_volume_number_weighted",
        "and then rounded according to rounding_mode.",
        "",
        "Returns",
        "-------",
        "int",
        "    Total integer particle count.",
    )


@pytest.mark.parametrize(
    "name, returns",
    [
        ("volume_fraction", "float"),
        ("number_of_particles_total", "int"),
        ("number_fractions", "numpy.typing.NDArray[numpy.float64]"),
        ("volume_fraction_per_radius", "numpy.typing.NDArray[numpy.float64]"),
        ("number_of_particles_per_radius", "numpy.typing.NDArray[numpy.int64]"),
        ("size", "object"),
        ("particle_densities_per_radius", "object"),
    ],
)
def test_property_signatures(name, returns):
    assert vars(PYDomain)[name].fget.__doc__.split("\n")[0].endswith(") -> " + returns)


def test_values_units_and_types(ureg, example):
    cube = PYDomain(2 * ureg.m, [1] * ureg.m, 0.5, [1])
    assert cube.size == 2.0 * ureg.meter and type(cube.size.magnitude) is float
    assert cube.volume == 8.0 * ureg.meter**3 and type(cube.volume.magnitude) is float
    assert cube.particle_volumes.magnitude.tolist() == [FOUR_THIRDS_PI]

    domain = example()
    assert type(domain.volume_fraction) is float
    assert type(domain.number_of_particles_total) is int
    assert domain.number_of_particles_total == 26
    counts = domain.number_of_particles_per_radius
    assert counts.dtype == np.int64 and counts.tolist() == [20, 6]
    assert domain.number_fractions.dtype == np.float64
    assert domain.volume.magnitude == 9.999999999999999e-19
    assert domain.particle_volumes.magnitude.tolist() == [
        4.1887902047863896e-21,
        3.3510321638291117e-20,
    ]
    assert domain.total_particle_volume.magnitude == 2.9999999999999994e-19
    assert domain.mean_particle_volume_number_weighted == 1.1519173063162572e-20 * ureg.meter**3
    for quantity in (domain.particle_density_total, domain.particle_densities_per_radius):
        assert quantity.units == 1 / ureg.meter**3
    volume = 9.999999999999999e-19
    assert domain.particle_density_total.magnitude == 26 / volume
    assert domain.particle_densities_per_radius.magnitude.tolist() == [20 / volume, 6 / volume]
    assert domain.volume_fraction_per_radius.tolist() == [
        (20 * 4.1887902047863896e-21) / volume,
        (6 * 3.3510321638291117e-20) / volume,
    ]


def test_arrays_are_fresh_copies(example):
    domain = example()
    first, second = domain.radii, domain.radii
    first.magnitude[0] = 5.0
    assert second.magnitude[0] == 1e-7 and domain.radii.magnitude[0] == 1e-7
    counts = domain.number_of_particles_per_radius
    counts[:] = 0
    assert domain.number_of_particles_per_radius.tolist() == [20, 6]
    fractions = domain.number_fractions
    assert fractions.flags.owndata and fractions.flags.writeable and fractions.flags.c_contiguous


def test_members_without_units_work_without_a_registry(example, registry_slot, native_stdout):
    domain = example()
    del registry_slot._ureg
    assert domain.volume_fraction == 0.3
    assert domain.number_fractions.tolist() == [0.75, 0.25]
    assert domain.number_of_particles_total == 26
    assert domain.number_of_particles_per_radius.tolist() == [20, 6]
    assert len(domain.volume_fraction_per_radius) == 2
    assert domain.bins_table() == EXAMPLE_TABLE
    domain.print_bins()
    for name in (
        "size",
        "radii",
        "volume",
        "particle_volumes",
        "total_particle_volume",
        "mean_particle_volume_number_weighted",
        "particle_densities_per_radius",
        "particle_density_total",
    ):
        with pytest.raises(RuntimeError) as raised:
            getattr(domain, name)
        assert str(raised.value) == NOT_INITIALIZED, name
    with pytest.raises(RuntimeError) as raised:
        domain.sample_radii(3, seed=1)
    assert str(raised.value) == NOT_INITIALIZED


def test_quantities_belong_to_the_registry_stored_at_the_call(example, registry_slot):
    domain = example()
    other = pint.UnitRegistry()
    registry_slot.set_ureg(other)
    assert domain.size._REGISTRY is other and domain.size.magnitude == 1e-6
    assert domain.particle_densities_per_radius._REGISTRY is other


@pytest.fixture
def underflowing(ureg):
    """Every particle volume underflows to 0, so the counts cannot be made."""
    return PYDomain(1 * ureg.m, [1e-120] * ureg.m, 0.5, [1])


@pytest.mark.parametrize(
    "name",
    [
        "number_of_particles_total",
        "number_of_particles_per_radius",
        "particle_densities_per_radius",
        "particle_density_total",
        "volume_fraction_per_radius",
    ],
)
def test_counts_fail_when_the_mean_volume_is_not_positive(underflowing, name):
    with pytest.raises(ValueError) as raised:
        getattr(underflowing, name)
    assert str(raised.value) == MEAN_NOT_POSITIVE


def test_scalar_quantities_meet_the_registry_first_arrays_the_counts_first(
    underflowing, registry_slot
):
    del registry_slot._ureg
    with pytest.raises(RuntimeError):
        underflowing.particle_density_total
    with pytest.raises(ValueError):
        underflowing.particle_densities_per_radius


def test_too_many_particles_are_refused(ureg):
    # Nanometre spheres filling half a cubic metre: about 1.2e26 particles.
    domain = PYDomain(1 * ureg.m, [1] * ureg.nm, 0.5, [1])
    for name in ("number_of_particles_total", "number_of_particles_per_radius"):
        with pytest.raises(ValueError, match=r"^number of particles is too large\.$"):
            getattr(domain, name)


# ---- sample_radii ------------------------------------------------------------------------------


class MT19937_64:
    """The published 64-bit Mersenne Twister, for an independent check of the native draws."""

    def __init__(self, seed):
        self.state = [seed]
        for i in range(1, 312):
            previous = self.state[-1]
            self.state.append((6364136223846793005 * (previous ^ (previous >> 62)) + i) % 2**64)
        self.index = 312

    def __call__(self):
        if self.index == 312:
            for i in range(312):
                x = (self.state[i] & 0xFFFFFFFF80000000) | (self.state[(i + 1) % 312] & 0x7FFFFFFF)
                y = self.state[(i + 156) % 312] ^ (x >> 1) ^ (0xB5026F5AA96619E9 if x & 1 else 0)
                self.state[i] = y
            self.index = 0
        y = self.state[self.index]
        self.index += 1
        y ^= (y >> 29) & 0x5555555555555555
        y ^= (y << 17) & 0x71D67FFFEDA60000
        y ^= (y << 37) & 0xFFF7EEE000000000
        y ^= y >> 43
        return y


def test_reference_generator_matches_the_standard():
    engine = MT19937_64(5489)
    for _ in range(9999):
        engine()
    assert engine() == 9981545732273789042


def test_samples_follow_the_published_generator_and_the_cumulative_table(ureg):
    domain = PYDomain(1 * ureg.m, [1, 2, 3, 4] * ureg.m, 0.5, [1, 0, 2, 1])
    engine = MT19937_64(2024)
    table = [0.25, 0.25, 0.75, 1.0]
    expected = []
    for _ in range(500):
        x = min(float(engine()) * 2.0**-64, 1.0 - 2.0**-53)
        expected.append(1.0 + next(k for k, entry in enumerate(table) if not entry < x))
    samples = domain.sample_radii(500, seed=2024)
    assert samples.units == ureg.meter and samples.magnitude.dtype == np.float64
    assert samples.magnitude.tolist() == expected
    assert 2.0 not in expected  # the middle bin of fraction 0 is never chosen


def test_sampling_is_reproducible_and_seeds_convert_as_int_does(example):
    domain = example()
    five = domain.sample_radii(5, seed=42).magnitude.tolist()
    assert domain.sample_radii(number_of_samples=5, seed=42).magnitude.tolist() == five
    assert domain.sample_radii(3, 42).magnitude.tolist() == five[:3]
    three = domain.sample_radii(40, seed=3).magnitude.tolist()
    assert domain.sample_radii(40, seed=3.9).magnitude.tolist() == three
    assert domain.sample_radii(40, seed="3").magnitude.tolist() == three
    assert domain.sample_radii(40, seed=np.uint8(3)).magnitude.tolist() == three
    zero = domain.sample_radii(40, seed=0).magnitude.tolist()
    assert domain.sample_radii(40, seed=0).magnitude.tolist() == zero
    assert len(domain.sample_radii(2, seed=2**64 - 1)) == 2


def test_without_a_seed_each_call_draws_a_new_one(example):
    domain = example()
    draws = {tuple(domain.sample_radii(64).magnitude) for _ in range(3)}
    assert len(draws) == 3
    assert set(np.concatenate([np.array(d) for d in draws])) == {1e-7, 2e-7}


@pytest.mark.parametrize(
    "arguments, error, message",
    [
        ((5, -1), OverflowError, None),
        ((5, 2**64), OverflowError, None),
        ((0, -1), OverflowError, None),  # the seed is converted first
        ((5, "three"), ValueError, None),
        ((5, [1]), TypeError, None),
        ((0, 1), ValueError, "number_of_samples must be > 0."),
        ((-3,), ValueError, "number_of_samples must be > 0."),
        ((2.0,), TypeError, "incompatible function arguments"),
        ((None,), TypeError, "incompatible function arguments"),
        ((2**63,), TypeError, "incompatible function arguments"),
    ],
)
def test_sample_radii_refusals(example, arguments, error, message):
    with pytest.raises(error) as raised:
        example().sample_radii(*arguments)
    if message is not None:
        assert message in str(raised.value)


def test_method_docstrings():
    assert docstring_of(PYDomain.sample_radii) == numpydoc(
        16,
        12,
        "Sample particle radii according to number_fractions.",
        "",
        "Parameters",
        "----------",
        "number_of_samples : int",
        "    Number of radii draws.",
        "seed : Optional[int]",
        "    RNG seed. If None, a non deterministic seed is used.",
        "",
        "Returns",
        "-------",
        "pint.Quantity[ndarray]",
        "    One dimensional Pint quantity array of sampled radii in meters.",
    )
    assert docstring_of(PYDomain.bins_table) == numpydoc(
        16,
        12,
        "Return the per bin table as a string.",
        "",
        "Parameters",
        "----------",
        "precision : int, default=6",
        "    Significant digits used for numeric formatting.",
        "",
        "Returns",
        "-------",
        "str",
        "    Formatted table in base units.",
    )
    assert docstring_of(PYDomain.print_bins).startswith(
        "\n                Print a per bin table describing the polydisperse population.\n\n"
    )
    assert docstring_of(PYDomain.print_bins).endswith(
        "                Returns\n                -------\n                None\n            "
    )
    methods = [
        name
        for name, value in vars(PYDomain).items()
        if not name.startswith("_") and not isinstance(value, property)
    ]
    assert methods == ["sample_radii", "print_bins", "bins_table"]


# ---- bins table --------------------------------------------------------------------------------


def test_bins_table_reproduces_the_example(example):
    domain = example()
    assert domain.bins_table() == EXAMPLE_TABLE
    assert domain.bins_table(6) == domain.bins_table(precision=-4) == EXAMPLE_TABLE
    assert "|             19 |" in example(RoundingMode.round).bins_table()
    assert "4.1887902047863896e-21" in domain.bins_table(17)
    assert domain.bins_table(2**31 - 1) == domain.bins_table(800)


@pytest.mark.parametrize("precision", [2**31, -(2**31) - 1, 6.0, "6"])
def test_precision_must_be_a_32_bit_integer(example, precision):
    domain = example()
    for method in (domain.bins_table, domain.print_bins):
        with pytest.raises(TypeError, match="incompatible function arguments"):
            method(precision)


def test_bins_table_writes_nan_without_a_sign(ureg):
    # The second particle volume overflows: no particles, and a volume fraction of 0 * inf.
    domain = PYDomain(1 * ureg.m, [1e-6, 1e103] * ureg.m, 0.5, [1, 1e-300])
    rows = domain.bins_table().splitlines()[3:5]
    assert rows == [
        "|   0 |      1e-06 |           4.18879e-18 |               1 |               0 |"
        "              0 |                      0 |",
        "|   1 |     1e+103 |                   inf |          1e-300 |             nan |"
        "              0 |                      0 |",
    ]


def test_bins_table_fails_with_the_counts(underflowing, native_stdout):
    for method in (underflowing.bins_table, underflowing.print_bins):
        with pytest.raises(ValueError) as raised:
            method()
        assert str(raised.value) == MEAN_NOT_POSITIVE
    assert native_stdout() == ""


def test_print_bins_bypasses_python_stdout(example, monkeypatch, native_stdout):
    replaced = io.StringIO()
    monkeypatch.setattr(sys, "stdout", replaced)
    assert example().print_bins() is None
    assert replaced.getvalue() == ""
    assert native_stdout() == EXAMPLE_TABLE


def test_print_bins_writes_native_stdout_without_flushing(monkeypatch):
    # An unbuffered interpreter would make the native stream unbuffered too.
    monkeypatch.delenv("PYTHONUNBUFFERED", raising=False)
    out = run_fresh(
        """
        import Velmora
        from Velmora.binary.domain_model import PYDomain
        ureg = Velmora.units()
        domain = PYDomain(1e-6 * ureg.m, [1e-7, 2e-7] * ureg.m, 0.3, [3, 1])
        domain.print_bins()
        print("printed later by Python", flush=True)
        try:
            PYDomain(1 * ureg.m, [1e-120] * ureg.m, 0.5, [1]).print_bins()
        except ValueError:
            pass
        """
    )
    # The native buffer reaches the pipe only at exit, after Python's flushed line; the failed
    # call added nothing.
    assert out == "printed later by Python\n" + EXAMPLE_TABLE
