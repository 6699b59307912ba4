"""Times a run of 10^5 spheres from Python, split into the native run (the run's own clock),
the hand-off of its result, and one read of the positions and of the radii.

    .venv/bin/python bench/bench_rsa_run_python.py [--spheres N] [--repeat R]

The box is a periodic cube of monodisperse spheres sized so that N spheres fill a quarter of it.
"""

import argparse
import time

import Velmora.packing as vp

RADIUS_UM = 0.5
PACKING_FRACTION = 0.25


def one_run(spheres, seed):
    ureg = vp.ureg
    edge = (spheres * 4.1887902047863905 * RADIUS_UM**3 / PACKING_FRACTION) ** (1 / 3) * ureg.um
    domain = vp.MCDomain(edge, edge, edge, periodic=True)
    options = vp.Options()
    options.random_seed = seed
    options.maximum_spheres = spheres
    simulator = vp.Simulator(domain, vp.ConstantRadiusSampler(RADIUS_UM * ureg.um), options)
    simulator.reset()  # restarts the run's clock right before the run
    started = time.perf_counter()
    result = simulator.run()
    finished = time.perf_counter()
    configuration = result.sphere_configuration
    positions = configuration.positions
    radii = configuration.radii
    read = time.perf_counter()
    assert configuration.count == spheres and positions.magnitude.shape == (spheres, 3)
    assert radii.magnitude.shape == (spheres,)
    native = result.statistics.total_runtime_seconds
    return finished - started, native, read - finished


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--spheres", type=int, default=100000)
    parser.add_argument("--repeat", type=int, default=5)
    arguments = parser.parse_args()
    timings = [one_run(arguments.spheres, seed) for seed in range(1, arguments.repeat + 1)]
    for label, column in (("run from Python", 0), ("native run", 1), ("positions + radii", 2)):
        values = sorted(t[column] for t in timings)
        print(f"{label:18s} median {values[len(values) // 2] * 1e3:9.3f} ms, best {values[0] * 1e3:9.3f} ms")
    overhead = sorted(t[0] - t[1] for t in timings)
    print(f"{'hand-off':18s} median {overhead[len(overhead) // 2] * 1e6:9.1f} us")


if __name__ == "__main__":
    main()
