"""Every class of every extension module: members refuse an instance that was never initialised,
and every member's signature names `self`."""

import importlib
import re

import pytest

from helpers import PACKAGE_MODULES, run_fresh

# pybind11's hook for other extensions, without a signature of its own.
CONDUIT = "_pybind11_conduit_v1_"
# Members that make the object rather than use it.
NOT_USING_THE_OBJECT = {"__init__", "__setstate__", CONDUIT}

# Methods whose arguments are not all optional; self is checked before any argument is looked at.
REQUIRED_ARGUMENTS = {
    "compute": 1,
    "compute_partial_pair_distances": 1,
    "compute_partial_pair_correlation_function": 1,
    "sample_radii": 1,
    "__eq__": 1,
    "__ne__": 1,
}


def bound_classes():
    for module_name in PACKAGE_MODULES:
        module = importlib.import_module(f"Velmora.binary.{module_name}")
        for cls in vars(module).values():
            if isinstance(cls, type) and cls.__module__ == module.__name__:
                yield module_name, cls


def instance_members(cls):
    """(owner, name, kind) of the properties and methods an instance of cls reaches, inherited ones
    included: the class that binds the member, its name, and "read", "write" or "call"."""
    seen = set()
    for owner in cls.__mro__:
        if not owner.__module__.startswith("Velmora.binary."):
            continue
        for name, value in vars(owner).items():
            if name in seen or name in NOT_USING_THE_OBJECT:
                continue
            seen.add(name)
            if type(value) is property:
                yield owner, name, "read"
                if value.fset is not None:
                    yield owner, name, "write"
            elif type(value).__name__ == "instancemethod":
                yield owner, name, "call"


CASES = [
    pytest.param(
        module_name, cls.__name__, owner.__name__, name, kind, id=f"{cls.__name__}.{name}-{kind}"
    )
    for module_name, cls in bound_classes()
    for owner, name, kind in instance_members(cls)
]

USE = {
    "read": "getattr(obj, name)",
    "write": "setattr(obj, name, 1)",
    "call": "getattr(obj, name)(*[1] * arguments)",
}


@pytest.mark.parametrize("module_name, class_name, owner_name, name, kind", CASES)
def test_uninitialised_instance_is_refused(module_name, class_name, owner_name, name, kind):
    """The message names the class that binds the member: an inherited one names the base."""
    out = run_fresh(
        f"""
        from Velmora.binary import {module_name} as module
        cls = module.{class_name}
        obj = cls.__new__(cls)
        name, arguments = {name!r}, {REQUIRED_ARGUMENTS.get(name, 0)}
        try:
            {USE[kind]}
        except TypeError as error:
            print(error)
        """
    )
    assert out == f"{owner_name} object is not initialized.\n"


def test_table_holds_every_class_that_python_can_make():
    classes = {case.values[1] for case in CASES}
    assert classes >= {
        "MCDomain",
        "RadiusSampler",
        "ConstantRadiusSampler",
        "DiscreteRadiusSampler",
        "Options",
        "Simulator",
        "SphereConfiguration",
        "Result",
        "Statistics",
        "Solver",
        "PYDomain",
        "RoundingMode",
    }


def test_uninitialised_argument_is_refused_and_initialising_later_works():
    out = run_fresh(
        """
        import Velmora.packing as vp
        from Velmora.binary.domain_model import RoundingMode

        mode = RoundingMode.__new__(RoundingMode)
        for use in (lambda: RoundingMode.floor == mode, lambda: RoundingMode.__hash__(mode)):
            try:
                use()
            except TypeError as error:
                print(error)
        domain = vp.MCDomain.__new__(vp.MCDomain)
        edge = 2 * vp.ureg.meter
        domain.__init__(edge, edge, edge, True)
        print(domain.volume)
        """
    )
    assert out == (
        "RoundingMode object is not initialized.\n"
        "RoundingMode object is not initialized.\n"
        "8.0 meter ** 3\n"
    )


SIGNATURE = re.compile(r"^(?:\d+\. )?\w*\((\w+)")


@pytest.mark.parametrize(
    "cls", [cls for _, cls in bound_classes()], ids=lambda cls: f"{cls.__module__}.{cls.__name__}"
)
def test_signatures_name_self(cls):
    for name, value in vars(cls).items():
        if name == CONDUIT:
            continue
        if type(value) is property:
            functions = [value.fget, value.fset]
        elif type(value).__name__ == "instancemethod":
            functions = [value]
        else:
            continue
        for function in filter(None, functions):
            lines = (function.__doc__ or "").splitlines()
            first_parameters = [m.group(1) for m in map(SIGNATURE.match, lines) if m]
            assert first_parameters and set(first_parameters) == {"self"}, (name, lines)
