"""Requests for more memory than the machine has fail at once with MemoryError, before any work;
requests that fit are served. Each refused case runs in a fresh interpreter with a timeout: a
request that got through would be killed by the kernel or run for hours instead."""

import json
import os
import re
import textwrap

import numpy as np
import pytest

from helpers import run_fresh
from Velmora.binary import closure_engine
from Velmora.binary.domain_model import PYDomain

PHYSICAL = os.sysconf("SC_PHYS_PAGES") * os.sysconf("SC_PAGE_SIZE")
SATURATED = 2**64 - 1

# Packs n equal spheres, few enough for a fast run, into a periodic unit box.
PACK = """
import math
from helpers import FOUR_THIRDS_PI
radius = math.cbrt(0.05 / (FOUR_THIRDS_PI * {n}))
domain = vp.MCDomain(1 * ureg.m, 1 * ureg.m, 1 * ureg.m, periodic=True)
options = vp.Options()
options.random_seed, options.maximum_spheres = 1, {n}
result = vp.Simulator(domain, vp.ConstantRadiusSampler(radius * ureg.m), options).run()
assert result.statistics.sphere_count == {n}
"""

DOMAIN = """
from Velmora.binary.domain_model import PYDomain
domain = PYDomain(1 * ureg.cm, [1, 2] * ureg.um, 0.3, [1, 3])
"""

SOLVER = """
import numpy as np
from Velmora.binary import closure_engine
solver = closure_engine.Solver(
    np.full({n}, 1e20) / ureg.m**3, np.full({n}, 1e-9) * ureg.m, np.arange({m}.0) / ureg.m
)
"""

# A pair takes 16 bytes in the native list (a distance and two 32-bit class indices) and 24 in
# the arrays it is copied into (a float64 and two uint64), which exist beside it.
PAIR_BYTES = 16 + 24
# Pairs of n spheres beyond memory.
PAIRED = int((2 * PHYSICAL / PAIR_BYTES) ** 0.5) + 2
PAIRS = PAIRED * (PAIRED - 1) // 2
# Wavenumbers for 1000 species whose two n^2 m buffers exceed memory.
WAVENUMBERS = PHYSICAL // (2 * 8 * 1000**2) + 1


def refusal(setup, call):
    """Runs setup, then call in a fresh interpreter; returns the MemoryError's message, the
    seconds the call took and the growth of the peak resident size (kB) during the call."""
    code = textwrap.dedent("""
        import json, resource, time
        import Velmora.packing as vp
        ureg = vp.ureg
        """)
    code += textwrap.dedent(setup) + textwrap.dedent(f"""
        before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        started = time.perf_counter()
        try:
            {call}
        except MemoryError as error:
            message = str(error)
        else:
            raise SystemExit("no MemoryError")
        seconds = time.perf_counter() - started
        grown = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
        print(json.dumps([message, seconds, grown]))
        """)
    return json.loads(run_fresh(code).splitlines()[-1])


def refused(size):
    return f"Cannot allocate {size} bytes: the machine has {PHYSICAL} bytes of physical memory."


@pytest.mark.parametrize(
    "setup, call, expected, least",
    [
        (
            PACK.format(n=PAIRED),
            "result.compute_partial_pair_distances(0)",
            PAIRS * PAIR_BYTES,
            None,
        ),
        (
            PACK.format(n=PAIRED),
            "result.compute_partial_pair_distances(2**63)",
            PAIRS * PAIR_BYTES,
            None,
        ),
        # The histogram, the expected counts and g, 8 bytes a bin each, and more.
        (
            PACK.format(n=2),
            f"result.compute_partial_pair_correlation_function({PHYSICAL // 24})",
            None,
            PHYSICAL // 24 * 24,
        ),
        (
            PACK.format(n=2),
            "result.compute_partial_pair_correlation_function(2**62)",
            f"more than {SATURATED}",
            None,
        ),
        (
            DOMAIN,
            "domain.sample_radii(2**60, seed=1)",
            f"more than {SATURATED}",
            None,
        ),
        (
            DOMAIN,
            f"domain.sample_radii({PHYSICAL // 16 + 1})",
            (PHYSICAL // 16 + 1) * 16,
            None,
        ),
        # Cpy and H, n^2 m doubles each, and more.
        (
            SOLVER.format(n=1000, m=WAVENUMBERS),
            "solver.compute(np.array([1e-9]) * ureg.m)",
            None,
            2 * 8 * 1000**2 * WAVENUMBERS,
        ),
    ],
    ids=[
        "pair-list",
        "pair-list-budget",
        "histogram",
        "histogram-beyond-64-bits",
        "samples",
        "samples-just-beyond",
        "solver",
    ],
)
def test_a_request_beyond_physical_memory_fails_at_once(setup, call, expected, least):
    message, seconds, grown = refusal(setup, call)
    if expected is not None:
        assert message == refused(expected)
    else:
        size = re.fullmatch(refused(r"(\d+)").replace(".", r"\."), message)
        assert size, message
        assert int(size.group(1)) >= least
    assert seconds < 1.0
    assert grown < 50_000


def test_requests_that_fit_are_served(vp, ureg, cube):
    options = vp.Options()
    options.random_seed, options.maximum_spheres = 1, 300
    result = vp.Simulator(cube(20), vp.ConstantRadiusSampler(0.5 * ureg.um), options).run()
    distances, _, _ = result.compute_partial_pair_distances(0)
    assert 0 < len(distances) <= 300 * 299 // 2
    centers, g = result.compute_partial_pair_correlation_function(2**20)
    assert len(centers) == 2**20 and g.shape == (1, 1, 2**20)
    domain = PYDomain(1 * ureg.cm, [1, 2] * ureg.um, 0.3, [1, 3])
    assert len(domain.sample_radii(2**22, seed=1).magnitude) == 2**22
    solver = closure_engine.Solver(
        np.full(30, 1e15) / ureg.m**3,
        np.full(30, 1e-6) * ureg.m,
        np.linspace(0, 1e7, 2000) / ureg.m,
    )
    assert solver.compute(np.array([1e-6, 2e-6]) * ureg.m).g.shape == (30, 30, 2)
