"""Times runs from Python in the setting of the native bench_rsa_run: equal spheres packed into a
periodic unit box up to a target packing fraction (radius chosen so that N spheres fill it).
Prints, per run, the time of run() from Python, the run's own clock, the difference (hand-off of
the result, from the construction of the simulator on) and one read of the positions and radii.

    .venv/bin/python bench/bench_rsa_run_python.py [--spheres N] [--target F] [--repeat R]
"""

import argparse
import math
import time

import Velmora.packing as vp


def one_run(spheres, target, seed):
    ureg = vp.ureg
    radius = math.cbrt(target / (4.1887902047863905 * spheres))
    domain = vp.MCDomain(1 * ureg.m, 1 * ureg.m, 1 * ureg.m, periodic=True)
    options = vp.Options()
    options.random_seed = seed
    options.maximum_attempts = 2**64 - 1
    options.target_packing_fraction = target
    simulator = vp.Simulator(domain, vp.ConstantRadiusSampler(radius * ureg.m), options)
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--spheres", type=int, default=100000)
    parser.add_argument("--target", type=float, default=0.3)
    parser.add_argument("--repeat", type=int, default=5)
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


if __name__ == "__main__":
    main()
