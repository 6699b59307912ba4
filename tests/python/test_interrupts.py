"""Ctrl-C stops long work: a real SIGINT sent to a child process during a run, a pair analysis or
a solve ends it with KeyboardInterrupt within a second, and what the child holds stays usable. A
signal whose Python handler returns leaves a run as it would have been."""

import json
import os
import queue
import signal
import subprocess
import sys
import tempfile
import textwrap
import threading
import time

import pytest

from helpers import PROBE_DIR

HERE = os.path.dirname(__file__)

# Runs in every child first. SIGINT gets Python's own handler even when the child was started
# with SIGINT ignored (as background jobs of a shell are).
PRELUDE = """
import json, math, signal, sys, time
signal.signal(signal.SIGINT, signal.default_int_handler)

def ready():
    print("ready", flush=True)

def interrupted(work):
    # Says "ready", runs work(), which the parent's SIGINT must end, and says so at once.
    ready()
    try:
        work()
    except KeyboardInterrupt:
        print("interrupted", flush=True)
    else:
        raise AssertionError("the work ended before the signal came")
"""


class Child:
    """A fresh interpreter running code after the prelude, its output lines read as they come;
    killed on leaving the with block if it still runs."""

    def __init__(self, code):
        self.errors = tempfile.TemporaryFile(mode="w+")
        self.process = subprocess.Popen(
            [sys.executable, "-c", PRELUDE + textwrap.dedent(code)],
            stdout=subprocess.PIPE,
            stderr=self.errors,
            text=True,
            env={**os.environ, "PYTHONPATH": os.pathsep.join([PROBE_DIR, HERE])},
        )
        self.lines = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.reader.join(timeout=10)
        self.process.stdout.close()
        self.errors.close()

    def _errors(self):
        self.errors.seek(0)
        return self.errors.read()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def next_line(self, timeout):
        try:
            line = self.lines.get(timeout=timeout)
        except queue.Empty:
            pytest.fail(f"no line from the child within {timeout} s")
        if line is None:
            self.process.wait(timeout=60)
            pytest.fail(f"the child ended early:\n{self._errors()}")
        return line

    def finish(self, timeout=120):
        """Waits for the child's end and returns its last line; fails unless it exits with 0."""
        self.process.wait(timeout=timeout)
        lines = []
        while (line := self.lines.get(timeout=10)) is not None:
            lines.append(line)
        assert self.process.returncode == 0, self._errors()
        return lines[-1] if lines else None

    def signal_when_ready(self, signum, delay):
        assert self.next_line(timeout=60) == "ready"
        time.sleep(delay)
        self.process.send_signal(signum)
        return time.monotonic()


def interrupt(code, delay=0.5):
    """Runs code in a child, which says "ready" just before its long work; SIGINT follows `delay`
    seconds later. Returns the seconds from the signal to the child's "interrupted" and the JSON
    object that the child printed last."""
    with Child(code) as child:
        sent = child.signal_when_ready(signal.SIGINT, delay)
        assert child.next_line(timeout=10) == "interrupted"
        latency = time.monotonic() - sent
        return latency, json.loads(child.finish())


RUN = """
import numpy as np
import Velmora.packing as vp
from helpers import FOUR_THIRDS_PI
from packing_checks import assert_valid_packing

ureg = vp.ureg
edge = 16 * ureg.um
domain = vp.MCDomain(edge, edge, edge, True)
options = vp.Options()
options.random_seed = 11
options.enforce_radii_distribution = {enforce}
# Only the signal ends this run.
options.maximum_attempts = 2**64 - 1
options.maximum_consecutive_rejections = 0
constructed = time.time()
simulator = vp.Simulator(domain, vp.DiscreteRadiusSampler([0.5, 1.0] * ureg.um, [0.8, 0.2]),
                         options)


def checked_statistics():
    # The packing by brute force, and statistics that describe it, to the last bit.
    configuration = simulator.sphere_configuration
    n = assert_valid_packing(configuration, domain)
    radii = configuration.radii.to("m").magnitude.tolist()
    statistics = simulator._cpp_statistics
    assert statistics.sphere_count == statistics.accepted_insertions == n
    assert statistics.attempted_insertions == n + statistics.rejected_insertions
    volume = 0.0
    for r in radii:
        volume += ((FOUR_THIRDS_PI * r) * r) * r
    fraction = volume / domain.volume.to("m**3").magnitude
    assert statistics.packing_fraction_simulator == fraction
    assert statistics.packing_fraction_geometry == fraction
    assert (statistics.radius_min, statistics.radius_max) == (min(radii), max(radii))
    assert statistics.radius_median == np.median(radii)
    squares = 0.0
    for r in radii:
        squares += (r - statistics.radius_mean) * (r - statistics.radius_mean)
    assert statistics.radius_std == math.sqrt(squares / n)
    return n, statistics


interrupted(simulator.run)
n, statistics = checked_statistics()
# The run's clock stopped at the interruption, some half a second into the run.
assert 0.3 < statistics.total_runtime_seconds <= time.time() - constructed

# A later run packs on from there.
options.maximum_spheres = n + 5
result = simulator.run()
assert checked_statistics()[0] == result.statistics.sphere_count == n + 5
print(json.dumps({{"spheres": n}}))
"""


@pytest.mark.parametrize("enforce", [True, False], ids=["drawn radii retried", "radius per trial"])
def test_ctrl_c_stops_a_run_between_two_trials_and_a_later_run_packs_on(enforce):
    latency, report = interrupt(RUN.format(enforce=enforce))
    assert latency < 1.0
    assert report["spheres"] > 100


# 2 * 10^5 spheres along a thin periodic box: 2 * 10^10 pairs, about 10^6 of them within half the
# smallest edge.
THIN_PACKING = """
import numpy as np
import Velmora.packing as vp

ureg = vp.ureg
domain = vp.MCDomain(1 * ureg.um, 1 * ureg.um, 10000 * ureg.um, True)
options = vp.Options()
options.random_seed = 5
options.maximum_spheres = 200000
options.maximum_attempts = 10**7
options.spatial_grid_cell_size = 1e-7
simulator = vp.Simulator(domain, vp.ConstantRadiusSampler(0.001 * ureg.um), options)
result = simulator.run()
assert result.statistics.sphere_count == 200000
"""

PAIRS = (
    THIN_PACKING
    + """

def small_analysis():
    distances = result.compute_partial_pair_distances(1000)
    return [*distances, *result.compute_partial_pair_correlation_function(20, 100000)]


before = small_analysis()
interrupted(lambda: {call})
# The result is unchanged and analyses again with the same bits.
after = small_analysis()
assert all(np.array_equal(a, b) for a, b in zip(before, after, strict=True))
print(json.dumps({{"pairs": len(after[0])}}))
"""
)


@pytest.mark.parametrize(
    "call",
    [
        "result.compute_partial_pair_distances(2000000)",
        "result.compute_partial_pair_correlation_function(100, 0)",
    ],
    ids=["distances", "g_ij"],
)
def test_ctrl_c_stops_a_pair_analysis_of_many_spheres(call):
    latency, report = interrupt(PAIRS.format(call=call))
    assert latency < 1.0
    assert report["pairs"] == 1000


# A Python signal handler runs inside the pair loop; here it places spheres into the configuration
# that the loop reads.
PLACING_HANDLER = (
    THIN_PACKING
    + """

def handler(signum, frame):
    options.maximum_spheres += 100000
    simulator.run()


signal.signal(signal.SIGUSR1, handler)
ready()
try:
    result.compute_partial_pair_correlation_function(100, 0)
except RuntimeError as error:
    print(json.dumps({"error": str(error), "spheres": result.sphere_configuration.count}))
"""
)


def test_a_pair_analysis_leaves_when_a_signal_handler_places_spheres_into_its_packing():
    with Child(PLACING_HANDLER) as child:
        child.signal_when_ready(signal.SIGUSR1, 0.5)
        report = json.loads(child.finish())
    assert report == {
        "error": "The sphere configuration changed during the pair analysis.",
        "spheres": 300000,
    }


SOLVE = """
import numpy as np
import Velmora.packing as vp
from Velmora.binary import closure_engine
from helpers import FINE_GRID

ureg = vp.ureg
solver = closure_engine.Solver(
    np.array([0.4, 0.05]) / ureg.m**3, np.array([0.5, 1.0]) * ureg.m, FINE_GRID / ureg.m)
few = np.array([0.0, 1.0, 2.5]) * ureg.m
before = solver.compute(few).g
# 4 * 10^4 distances over 4 * 10^5 wavenumbers: a back-transform of some minutes.
interrupted(lambda: solver.compute(np.linspace(0.0, 20.0, 40000) * ureg.m))
assert np.array_equal(solver.compute(few).g, before)
print(json.dumps({"g": before.tolist()}))
"""


def test_ctrl_c_stops_a_large_solve():
    latency, report = interrupt(SOLVE)
    assert latency < 1.0
    assert len(report["g"]) == 2


HANDLED = """
import numpy as np
import Velmora.packing as vp

ureg = vp.ureg
edge = 25 * ureg.um
domain = vp.MCDomain(edge, edge, edge, True)


def packing():
    options = vp.Options()
    options.random_seed = 3
    options.enforce_radii_distribution = False
    options.maximum_consecutive_rejections = 0
    # About two seconds of trials.
    options.maximum_attempts = 10**7
    return vp.Simulator(domain, vp.DiscreteRadiusSampler([0.5, 1.0] * ureg.um, [0.8, 0.2]),
                        options)


simulator = packing()
refusals = []


def handler(signum, frame):
    # Runs inside the run; the simulator refuses to be reset from there.
    try:
        simulator.reset()
    except RuntimeError as error:
        refusals.append(str(error))


signal.signal(signal.SIGUSR1, handler)
ready()
handled = simulator.run()
undisturbed = packing().run()
for name in ("positions", "radii"):
    a = getattr(handled.sphere_configuration, name).magnitude
    b = getattr(undisturbed.sphere_configuration, name).magnitude
    assert np.array_equal(a, b), name
for name in ("attempted_insertions", "sphere_count", "radius_std", "packing_fraction_geometry"):
    assert getattr(handled.statistics, name) == getattr(undisturbed.statistics, name), name
print(json.dumps({"refusals": refusals}))
"""


def test_a_signal_whose_handler_returns_leaves_the_run_as_it_would_have_been():
    with Child(HANDLED) as child:
        child.signal_when_ready(signal.SIGUSR1, 0.3)
        refusals = json.loads(child.finish())["refusals"]
    assert refusals == ["Simulator.reset cannot be called while the simulator runs."]
