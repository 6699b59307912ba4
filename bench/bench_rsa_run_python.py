"""Times runs from Python in the setting of the native bench_rsa_run: equal spheres packed into a
periodic unit box up to a target packing fraction (radius chosen so that N spheres fill it).
Prints, per run, the time of run() from Python, the run's own clock, the difference (hand-off of
the result, from the construction of the simulator on) and one read of the positions and radii.
Then prints what a radius sampler written in Python costs per trial against the built-in one:
the same packing from the same seed (with the same draws), with ConstantRadiusSampler and with a
Python subclass of RadiusSampler.

    .venv/bin/python bench/bench_rsa_run_python.py [--spheres N] [--target F] [--repeat R]
        [--sampler-spheres M]
"""

import argparse
import math
import pathlib
import sys
import time

import Velmora.packing as vp

# The Python sampler is the one the tests check to pack as ConstantRadiusSampler does.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "python"))
from sampler_twins import PythonConstantRadius  # noqa: E402


def make_simulator(spheres, target, seed, python_sampler=False):
    ureg = vp.ureg
    radius = math.cbrt(target / (4.1887902047863905 * spheres))
    domain = vp.MCDomain(1 * ureg.m, 1 * ureg.m, 1 * ureg.m, periodic=True)
    options = vp.Options()
    options.random_seed = seed
    options.maximum_attempts = 2**64 - 1
    options.target_packing_fraction = target
    if python_sampler:
        sampler = PythonConstantRadius(radius)
    else:
        sampler = vp.ConstantRadiusSampler(radius * ureg.m)
    return vp.Simulator(domain, sampler, options)


def one_run(spheres, target, seed):
    simulator = make_simulator(spheres, target, seed)
    started = time.perf_counter()
    result = simulator.run()
    finished = time.perf_counter()
    configuration = result.sphere_configuration
    positions, radii = configuration.positions, configuration.radii
    read = time.perf_counter()
    assert positions.magnitude.shape == (configuration.count, 3)
    assert radii.magnitude.shape == (configuration.count,)
    return (
        finished - started,
        result.statistics.total_runtime_seconds,
        read - finished,
        result.statistics.sphere_count,
        result.statistics.attempted_insertions,
    )


def per_trial_costs(spheres, target, seed):
    """Run time per trial (ns) with the built-in and with the Python sampler, and the statistics
    of the run (the same for both)."""
    costs = []
    for python_sampler in (False, True):
        simulator = make_simulator(spheres, target, seed, python_sampler)
        started = time.perf_counter()
        statistics = simulator.run().statistics
        elapsed = time.perf_counter() - started
        costs.append((elapsed * 1e9 / statistics.attempted_insertions, statistics))
    (built_in, first), (python, second) = costs
    assert first.attempted_insertions == second.attempted_insertions
    assert first.packing_fraction_simulator == second.packing_fraction_simulator
    return built_in, python, first


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--spheres", type=int, default=100000)
    parser.add_argument("--target", type=float, default=0.3)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--sampler-spheres", type=int, default=20000)
    arguments = parser.parse_args()
    print(
        f"{'spheres':>9} {'trials':>10} {'run [s]':>9} {'native [s]':>10} {'hand-off [ms]':>13} "
        f"{'read [ms]':>9}"
    )
    for seed in range(20240601, 20240601 + arguments.repeat):
        total, native, read, count, trials = one_run(arguments.spheres, arguments.target, seed)
        print(
            f"{count:9d} {trials:10d} {total:9.3f} {native:10.3f} {(total - native) * 1e3:13.3f} "
            f"{read * 1e3:9.3f}"
        )
    print()
    print(
        f"{'spheres':>9} {'trials':>10} {'built-in [ns/trial]':>19} {'Python [ns/trial]':>17} "
        f"{'extra [ns/trial]':>16}"
    )
    for seed in range(20240601, 20240601 + arguments.repeat):
        built_in, python, run = per_trial_costs(arguments.sampler_spheres, arguments.target, seed)
        print(
            f"{run.sphere_count:9d} {run.attempted_insertions:10d} {built_in:19.1f} "
            f"{python:17.1f} {python - built_in:16.1f}"
        )


if __name__ == "__main__":
    main()
