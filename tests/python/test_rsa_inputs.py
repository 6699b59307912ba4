import math

import numpy as np
import pytest

from helpers import NOT_INITIALIZED
from Velmora.binary import rsa_inputs
from Velmora.binary.rsa_inputs import (
    ConstantRadiusSampler,
    DiscreteRadiusSampler,
    MCDomain,
    RadiusSampler,
)

PLAIN_LENGTH = r"^length must be a pint\.Quantity \(numbers without units are not accepted\)$"
PLAIN_ELEMENT = r"^expected pint\.Quantity elements \(numbers without units are not accepted\)$"


def test_domain_converts_edges_and_sets_the_volume_to_their_product(ureg):
    domain = MCDomain(2 * ureg.cm, 30 * ureg.mm, 0.5 * ureg.m, periodic=False)
    lengths = [q.to("m").magnitude for q in (2 * ureg.cm, 30 * ureg.mm, 0.5 * ureg.m)]
    edges = (domain.length_x, domain.length_y, domain.length_z)
    assert [edge.magnitude for edge in edges] == lengths
    assert all(edge.units == ureg.meter for edge in edges)
    assert domain.volume.units == ureg.meter**3
    assert domain.volume.magnitude == (lengths[0] * lengths[1]) * lengths[2]
    assert domain.periodic is False
    assert MCDomain(1 * ureg.m, 1 * ureg.m, 1 * ureg.m, True).periodic is True


@pytest.mark.parametrize(
    "edges, message",
    [
        ((0, 1, 1), "length_x must be strictly positive and finite."),
        ((1, -2, 1), "length_y must be strictly positive and finite."),
        ((1, 1, math.nan), "length_z must be strictly positive and finite."),
        ((math.inf, 1, 1), "length_x must be strictly positive and finite."),
        ((1e200, 1e200, 1), "length_x * length_y * length_z must be positive and finite."),
    ],
)
def test_domain_refuses_bad_edges(ureg, edges, message):
    with pytest.raises(ValueError) as error:
        MCDomain(*(edge * ureg.m for edge in edges), periodic=True)
    assert str(error.value) == message


def test_domain_takes_only_pint_lengths_and_a_real_bool(ureg):
    with pytest.raises(TypeError, match=PLAIN_LENGTH):
        MCDomain(1.0, 1 * ureg.m, 1 * ureg.m, periodic=True)
    with pytest.raises(TypeError):
        MCDomain(1 * ureg.m, 1 * ureg.m, 1 * ureg.m, periodic=1)
    with pytest.raises(TypeError):
        MCDomain(1 * ureg.m, 1 * ureg.m, 1 * ureg.m)
    assert MCDomain(1 * ureg.m, 1 * ureg.m, 1 * ureg.m, np.bool_(True)).periodic is True


def test_domain_is_read_only(ureg):
    domain = MCDomain(1 * ureg.m, 1 * ureg.m, 1 * ureg.m, periodic=True)
    for name in ("length_x", "volume", "periodic", "something_new"):
        with pytest.raises(AttributeError):
            setattr(domain, name, 1)


def test_constant_sampler(ureg):
    sampler = ConstantRadiusSampler(250 * ureg.nm)
    assert isinstance(sampler, RadiusSampler)
    assert sampler.number_of_classes == 1
    assert sampler.radius.units == ureg.meter
    assert sampler.radius.magnitude == (250 * ureg.nm).to("m").magnitude
    for bad in (0, -1, math.nan, math.inf):
        with pytest.raises(ValueError, match=r"^radius must be strictly positive and finite\.$"):
            ConstantRadiusSampler(bad * ureg.m)
    with pytest.raises(TypeError, match=PLAIN_LENGTH):
        ConstantRadiusSampler(1.0)


def test_discrete_sampler_takes_a_quantity_array_or_a_list_of_quantities(ureg):
    from_array = DiscreteRadiusSampler([1.0, 2.0, 0.5] * ureg.um, [3, 1, 0])
    from_list = DiscreteRadiusSampler([1 * ureg.um, 2e-3 * ureg.mm, 500 * ureg.nm], (3, 1, 0))
    for sampler in (from_array, from_list):
        assert sampler.number_of_classes == 3
        assert sampler.radii.units == ureg.meter
        np.testing.assert_allclose(sampler.radii.magnitude, [1e-6, 2e-6, 5e-7], rtol=1e-15)
        assert sampler.number_fractions.tolist() == [0.75, 0.25, 0.0]


@pytest.mark.parametrize(
    "radii_um, fractions, message",
    [
        ([], [], "radii must not be empty."),
        ([1.0, 0.0], [1, 1], "radii must be strictly positive and finite."),
        ([1.0, math.nan], [1, 1], "radii must be strictly positive and finite."),
        ([1.0, 2.0, 1.0], [1, 1, 1], "radii must be distinct."),
        ([1.0, 2.0], [1], "number_fractions must have the same length as radii."),
        ([1.0, 2.0], [1, math.inf], "number_fractions must be finite."),
        ([1.0, 2.0], [-1, 1], "number_fractions must be non negative."),
        ([1.0, 2.0], [0, 0], "number_fractions must sum to a positive value."),
        ([1.0, 2.0], [[1, 1]], "number_fractions must be a one dimensional array."),
    ],
)
def test_discrete_sampler_refuses_bad_bins(ureg, radii_um, fractions, message):
    with pytest.raises(ValueError) as error:
        DiscreteRadiusSampler([r * ureg.um for r in radii_um], fractions)
    assert str(error.value) == message


def test_discrete_sampler_refuses_radii_without_units():
    with pytest.raises(TypeError, match=PLAIN_ELEMENT):
        DiscreteRadiusSampler(np.array([1.0, 2.0]), [1, 1])


def test_base_sampler_is_abstract_and_instances_take_no_attributes(ureg):
    with pytest.raises(TypeError) as error:
        RadiusSampler(1)
    assert str(error.value) == (
        "RadiusSampler is abstract: derive a Python class from it that implements "
        "sample_radius, max_radius_hint and class_index_for_radius."
    )
    sampler = ConstantRadiusSampler(1 * ureg.m)
    for name in ("number_of_classes", "radius", "something_new"):
        with pytest.raises(AttributeError):
            setattr(sampler, name, 2)


def test_quantities_out_need_the_registry(ureg, registry_slot):
    domain = MCDomain(1 * ureg.m, 1 * ureg.m, 1 * ureg.m, periodic=True)
    sampler = DiscreteRadiusSampler([1.0] * ureg.m, [1])
    del registry_slot._ureg
    # Lengths in convert through their own registry; only the way out needs the stored one.
    ConstantRadiusSampler(1 * ureg.m)
    assert domain.periodic and sampler.number_of_classes == 1
    for read in (lambda: domain.length_x, lambda: domain.volume, lambda: sampler.radii):
        with pytest.raises(RuntimeError, match=f"^{NOT_INITIALIZED}$"):
            read()


def test_module_surface():
    assert rsa_inputs.__doc__ == (
        "Boxes and radius samplers for the random sequential addition simulator"
    )
    public = [name for name in vars(rsa_inputs) if not name.startswith(("__", "_pybind11_"))]
    assert public == [
        "MCDomain",
        "RadiusSampler",
        "ConstantRadiusSampler",
        "DiscreteRadiusSampler",
        "GeneratorHandle",
    ]
