import pytest

from helpers import NOT_INITIALIZED, run_fresh
from Velmora.binary import unit_bridge

IS_NONE = "get_ureg: ureg is None. Call set_ureg with a valid registry."


def test_fresh_import_stores_nothing_and_reimport_keeps_the_module():
    out = run_fresh(
        """
        import sys
        import Velmora
        from Velmora.binary import unit_bridge
        print(hasattr(unit_bridge, "_ureg"))
        try:
            unit_bridge.get_ureg()
        except RuntimeError as error:
            print(error)
        marker = object()
        unit_bridge.set_ureg(marker)
        first = unit_bridge
        del sys.modules["Velmora.binary.unit_bridge"]
        del sys.modules["Velmora.binary"].unit_bridge
        import Velmora.binary.unit_bridge as again
        print(again is first, again.get_ureg() is marker)
        """
    )
    assert out.splitlines() == ["False", NOT_INITIALIZED, "True True"]


def test_module_surface():
    assert unit_bridge.__doc__ is None
    public = {name for name in vars(unit_bridge) if not name.startswith("__")}
    assert public - {"_ureg"} == {"set_ureg", "get_ureg"}
    assert unit_bridge.set_ureg.__doc__ == "set_ureg(ureg_object: object) -> None\n"
    assert unit_bridge.get_ureg.__doc__ == "get_ureg() -> object\n"


def test_set_and_get_return_the_identical_object(registry_slot):
    first, second = object(), object()
    unit_bridge.set_ureg(first)
    assert unit_bridge.get_ureg() is first
    unit_bridge.set_ureg(ureg_object=second)
    assert unit_bridge.get_ureg() is second
    unit_bridge.set_ureg(42)
    assert unit_bridge.get_ureg() == 42


def test_none_is_refused_and_keeps_the_stored_registry(registry_slot):
    stored = object()
    unit_bridge.set_ureg(stored)
    with pytest.raises(RuntimeError, match=r"^set_ureg: ureg is None\.$"):
        unit_bridge.set_ureg(None)
    assert unit_bridge.get_ureg() is stored


def test_attribute_states(registry_slot):
    unit_bridge._ureg = None
    with pytest.raises(RuntimeError) as error:
        unit_bridge.get_ureg()
    assert str(error.value) == IS_NONE
    del unit_bridge._ureg
    with pytest.raises(RuntimeError) as error:
        unit_bridge.get_ureg()
    assert str(error.value) == NOT_INITIALIZED


@pytest.mark.parametrize(
    "call",
    [
        lambda: unit_bridge.set_ureg(),
        lambda: unit_bridge.set_ureg(1, 2),
        lambda: unit_bridge.set_ureg(registry=1),
        lambda: unit_bridge.get_ureg(1),
    ],
)
def test_wrong_arguments_raise_type_error(call, registry_slot):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        call()


def test_units_helper_stores_pint_application_registry(registry_slot):
    import pint

    import Velmora

    registry = Velmora.units()
    assert registry is pint.get_application_registry()
    assert unit_bridge.get_ureg() is registry
