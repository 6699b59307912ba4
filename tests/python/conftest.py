"""The fixtures of the Python tests; the helpers they share are in helpers.py and
packing_checks.py."""

import importlib
import sys

import pytest

import Velmora
from helpers import PROBE_DIR
from packing_checks import assert_valid_packing
from Velmora.binary import unit_bridge

sys.path.insert(0, PROBE_DIR)


@pytest.fixture
def ureg():
    """pint's application registry, stored in the unit registry module for the test."""
    return Velmora.units()


@pytest.fixture
def registry_slot():
    """Leaves the unit registry module's slot as the test found it."""
    absent = object()
    saved = getattr(unit_bridge, "_ureg", absent)
    yield unit_bridge
    if saved is absent:
        if hasattr(unit_bridge, "_ureg"):
            del unit_bridge._ureg
    else:
        unit_bridge._ureg = saved


@pytest.fixture
def probe():
    """The test-only module exposing the native unit conversion helpers."""
    try:
        return importlib.import_module("_velmora_probe")
    except ImportError:
        pytest.fail(
            f"the probe module is built by cmake --preset native into {PROBE_DIR}"
            " (VELMORA_PROBE_DIR names another folder)"
        )


@pytest.fixture
def vp():
    """The one-import face of the package: registry stored, every class bound."""
    return importlib.import_module("Velmora.packing")


@pytest.fixture
def cube(vp):
    """cube(edge_um, periodic): a cubic box with edges in micrometres."""

    def make(edge_um, periodic=True):
        edge = edge_um * vp.ureg.micrometer
        return vp.MCDomain(edge, edge, edge, periodic=periodic)

    return make


@pytest.fixture
def simulate(vp):
    """simulate(domain, sampler, options=None, **settings): a simulator on the given Options (new
    ones with seed 1 by default) with the settings assigned. Every simulator made is checked at
    the end of the test: no overlapping spheres, every centre inside its box."""
    made = []

    def make(domain, sampler, options=None, **settings):
        if options is None:
            options = vp.Options()
            options.random_seed = 1
        for name, value in settings.items():
            setattr(options, name, value)
        simulator = vp.Simulator(domain, sampler, options)
        made.append((simulator, domain, options))
        return simulator

    yield make
    for simulator, domain, options in made:
        gap = max(options.minimum_center_separation_addition, 0.0)
        assert_valid_packing(simulator.sphere_configuration, domain, gap)
