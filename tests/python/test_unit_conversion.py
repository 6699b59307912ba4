import numpy as np
import pint
import pytest

from helpers import NOT_INITIALIZED, run_fresh


class Magnitudeless:
    def to(self, unit):
        return object()


class RaisingLookup:
    """Quantity-like object whose lookup of one attribute, `to` or `magnitude` (looked up on the
    object that `to` returns, itself), raises the given exception."""

    def __init__(self, attribute, exception):
        self.attribute = attribute
        self.exception = exception

    def __getattribute__(self, name):
        if name == object.__getattribute__(self, "attribute"):
            raise object.__getattribute__(self, "exception")
        return object.__getattribute__(self, name)

    def to(self, unit):
        return self


class FakeLength:
    """Quantity-like object that records the unit it is converted to."""

    def __init__(self, magnitude):
        self.magnitude = magnitude
        self.units_asked = []

    def to(self, unit):
        self.units_asked.append(unit)
        return self


def test_quantity_to_meters(probe, ureg):
    assert probe.quantity_to_meters(5 * ureg.cm) == 0.05
    assert probe.quantity_to_meters(FakeLength(np.float32(2.5))) == 2.5
    with pytest.raises(AttributeError):
        probe.quantity_to_meters(5)
    with pytest.raises(pint.DimensionalityError):
        probe.quantity_to_meters(5 * ureg.second)


def test_conversions_use_the_registry_meter_each_time(probe, ureg, registry_slot):
    class Registry:
        meter = "the meter of a replacement registry"

    length = FakeLength(3.0)
    probe.quantity_to_meters(length)
    registry_slot.set_ureg(Registry())
    probe.quantity_to_meters(length)
    assert length.units_asked == [ureg.meter, Registry.meter]


def test_quantity_array_to_meters(probe, ureg):
    assert probe.quantity_array_to_meters(np.array([1, 2]) * ureg.mm) == [0.001, 0.002]
    for bad in (np.ones((2, 2)) * ureg.m, 3 * ureg.m):
        with pytest.raises(ValueError, match=r"^radii must be a one dimensional quantity array\.$"):
            probe.quantity_array_to_meters(bad)


def test_number_array_to_vector(probe, registry_slot):
    del registry_slot._ureg  # no registry needed
    assert probe.number_array_to_vector([0.25, 0.75]) == [0.25, 0.75]
    assert probe.number_array_to_vector(np.arange(10.0)[::2]) == [0.0, 2.0, 4.0, 6.0, 8.0]
    assert probe.number_array_to_vector(np.arange(6.0).reshape(2, 3).T[1]) == [1.0, 4.0]
    with pytest.raises(ValueError, match=r"^number_fractions must be a one dimensional array\.$"):
        probe.number_array_to_vector([[1, 2]])
    with pytest.raises(ValueError):
        probe.number_array_to_vector(["a", "b"])


def test_strided_quantity_arrays_are_copied_in_index_order(probe, ureg):
    values = np.arange(12.0).reshape(3, 4)[:, 1] * ureg.m
    assert probe.quantity_array_to_meters(values) == [1.0, 5.0, 9.0]


def test_registry_is_needed_before_the_argument_is_looked_at(probe, registry_slot):
    del registry_slot._ureg
    for call in (probe.quantity_to_meters, probe.quantity_array_to_meters):
        with pytest.raises(RuntimeError) as error:
            call(object())
        assert str(error.value) == NOT_INITIALIZED


def test_missing_get_ureg_is_reported(probe):
    out = run_fresh(
        """
        import _velmora_probe
        from Velmora.binary import unit_bridge
        del unit_bridge.get_ureg
        try:
            _velmora_probe.fetch_ureg()
        except RuntimeError as error:
            print(error)
        """
    )
    assert out == "Velmora.binary.unit_bridge.get_ureg not found.\n"


def test_make_length_quantity(probe, ureg):
    quantity = probe.make_length_quantity(ureg, 1.5)
    assert quantity.magnitude == 1.5
    assert str(quantity.units) == "meter"


def test_quantities_to_vector(probe, ureg):
    assert probe.quantities_to_vector([1 * ureg.km, 2 * ureg.cm], ureg.meter) == [1000.0, 0.02]
    assert probe.quantities_to_vector((q for q in [3 * ureg.mm]), ureg.meter) == [0.003]


@pytest.mark.parametrize(
    "values, message",
    [
        (5, "expected an iterable of pint.Quantity objects"),
        ([1.0], "expected pint.Quantity elements (numbers without units are not accepted)"),
        ([True], "expected pint.Quantity elements (numbers without units are not accepted)"),
        (["1 m"], "expected pint.Quantity elements (missing .to method)"),
        (
            [Magnitudeless()],
            "quantity.to(unit) did not return an object with a magnitude attribute",
        ),
    ],
)
def test_quantities_to_vector_refusals(probe, ureg, values, message):
    with pytest.raises(TypeError) as error:
        probe.quantities_to_vector(values, ureg.meter)
    assert str(error.value) == message


def test_quantities_to_vector_magnitude_cast_failure(probe, ureg):
    with pytest.raises(RuntimeError, match="Unable to cast"):
        probe.quantities_to_vector([FakeLength("not a number")], ureg.meter)


def test_length_to_meters(probe, ureg, registry_slot):
    length = FakeLength(2.0)
    del registry_slot._ureg  # converted by unit text, no registry fetched
    assert probe.length_to_meters(length) == 2.0
    assert length.units_asked == ["meter"]
    assert probe.length_to_meters(25 * ureg.cm) == 0.25


@pytest.mark.parametrize(
    "value, message",
    [
        (True, "length must be a pint.Quantity (numbers without units are not accepted)"),
        (3, "length must be a pint.Quantity (numbers without units are not accepted)"),
        (3.0, "length must be a pint.Quantity (numbers without units are not accepted)"),
        ("3 m", "length must be a pint.Quantity (must provide a .to method)"),
        (Magnitudeless(), "length.to('meter') did not return an object with a magnitude attribute"),
    ],
)
def test_length_to_meters_refusals(probe, value, message):
    with pytest.raises(TypeError) as error:
        probe.length_to_meters(value)
    assert str(error.value) == message


def test_get_registry_from_quantity(probe, ureg):
    quantity = 1 * ureg.m
    assert probe.get_registry_from_quantity(quantity) is quantity._REGISTRY
    with pytest.raises(TypeError) as error:
        probe.get_registry_from_quantity(1.0)
    assert str(error.value) == "length must be a pint.Quantity (missing _REGISTRY)"


def test_unit_registry_singleton_starts_empty_and_is_one_object(probe):
    assert probe.singleton_state() == (0, None, True)


LOOKUP_HELPERS = {
    "quantities_to_vector": lambda probe, value: probe.quantities_to_vector([value], "meter"),
    "length_to_meters": lambda probe, value: probe.length_to_meters(value),
}


@pytest.mark.parametrize("helper", LOOKUP_HELPERS)
@pytest.mark.parametrize("attribute", ["to", "magnitude"])
@pytest.mark.parametrize("exception", [KeyboardInterrupt, MemoryError, ValueError])
def test_lookup_errors_other_than_attribute_error_pass_out(probe, helper, attribute, exception):
    raised = exception("raised by the lookup")
    with pytest.raises(exception) as error:
        LOOKUP_HELPERS[helper](probe, RaisingLookup(attribute, raised))
    assert error.value is raised


@pytest.mark.parametrize(
    "helper, attribute, message",
    [
        ("quantities_to_vector", "to", "expected pint.Quantity elements (missing .to method)"),
        (
            "quantities_to_vector",
            "magnitude",
            "quantity.to(unit) did not return an object with a magnitude attribute",
        ),
        ("length_to_meters", "to", "length must be a pint.Quantity (must provide a .to method)"),
        (
            "length_to_meters",
            "magnitude",
            "length.to('meter') did not return an object with a magnitude attribute",
        ),
    ],
)
def test_attribute_error_of_the_lookup_counts_as_absent(probe, helper, attribute, message):
    with pytest.raises(TypeError) as error:
        LOOKUP_HELPERS[helper](probe, RaisingLookup(attribute, AttributeError(attribute)))
    assert str(error.value) == message
