import importlib
import os
import subprocess
import sys
import textwrap

import pytest

import Velmora
from Velmora.binary import unit_bridge

if os.environ.get("VELMORA_PROBE_DIR"):
    sys.path.insert(0, os.environ["VELMORA_PROBE_DIR"])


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
        pytest.fail("the probe module is built by ./run-tests (set VELMORA_PROBE_DIR to its folder)")


def run_fresh(code):
    """Runs code in a new interpreter and returns its standard output; fails on any error."""
    completed = subprocess.run(
        # -P keeps the source tree's Velmora folder from shadowing the installed package.
        [sys.executable, "-P", "-c", textwrap.dedent(code)],
        capture_output=True,
        text=True,
        env={**os.environ, "PYTHONPATH": os.environ.get("VELMORA_PROBE_DIR", "")},
        timeout=120,
    )
    assert completed.returncode == 0, completed.stderr
    return completed.stdout
