"""What several test files share: the repository's folders, the package's module names, messages
and constants the tests compare with, and runs of fresh interpreters, of the examples and of the
closure solver. Importable from fresh interpreters too (run_fresh puts this folder on their
path)."""

import importlib.util
import os
import pathlib
import subprocess
import sys
import textwrap

import numpy as np

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = REPOSITORY / "examples"
# The folder of the test-only probe module: the native build's (cmake --preset native) unless
# VELMORA_PROBE_DIR names another.
PROBE_DIR = os.environ.get("VELMORA_PROBE_DIR") or str(REPOSITORY / "build/native/tests/probe")

# The extension modules of Velmora.binary, in the order they are listed and tested.
PACKAGE_MODULES = [
    "unit_bridge",
    "rsa_engine",
    "pair_analysis",
    "run_report",
    "closure_engine",
    "domain_model",
    "rsa_inputs",
]

NOT_INITIALIZED = "get_ureg: ureg not initialized. Call set_ureg first."
# 4/3 pi as the native code rounds it; a sphere's volume is ((r * FOUR_THIRDS_PI) * r) * r.
FOUR_THIRDS_PI = 4.1887902047863905
# The bidisperse mixture the packing tests share: radii in micrometres, number fractions.
BIDISPERSE_RADII_UM = (0.5, 1.0)
BIDISPERSE_FRACTIONS = (0.8, 0.2)

# Wavenumbers of the closure solver, per metre, for a smallest diameter of 1 m. The back-transform
# integrates up to P = 1e5 with spacing 0.25: the trapezoid sum then equals the Fourier integral
# of h periodically repeated every 2 pi / 0.25 = 25 diameters (where h has long died out),
# truncated at P, whose ringing at a distance delta from the jump at contact is of order
# 1 / (pi P delta).
FINE_GRID = np.arange(0.0, 1e5 + 0.125, 0.25)


def run_fresh(code):
    """Runs code in a new interpreter and returns its standard output; fails on any error.
    The interpreter finds the probe module and the helper modules beside this file."""
    here = os.path.dirname(__file__)
    path = os.pathsep.join([PROBE_DIR, here])
    completed = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        capture_output=True,
        text=True,
        env={**os.environ, "PYTHONPATH": path},
        timeout=120,
    )
    assert completed.returncode == 0, completed.stderr
    return completed.stdout


def run_example(name, *arguments):
    """The finished process of examples/<name> run with the arguments in a new interpreter."""
    return subprocess.run(
        [sys.executable, str(EXAMPLES / name), *map(str, arguments)],
        capture_output=True,
        text=True,
        timeout=300,
    )


def load_example(name):
    """The example's module: its functions and constants, without running its main."""
    spec = importlib.util.spec_from_file_location(pathlib.Path(name).stem, EXAMPLES / name)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def solve_closure(ureg, densities, radii, distances, p=FINE_GRID):
    """The closure solver's result for densities in 1/m^3, radii in m and wavenumbers p in 1/m,
    at the distances in m."""
    # Imported on use, so that fresh interpreters can import this file before any module.
    from Velmora.binary import closure_engine

    solver = closure_engine.Solver(
        np.asarray(densities) / ureg.m**3, np.asarray(radii) * ureg.m, p / ureg.m
    )
    return solver.compute(np.asarray(distances, dtype=float) * ureg.m)
