"""Packs a bidisperse mixture of hard spheres into a periodic cube by random sequential addition,
prints the run's statistics table and writes the partial pair correlation functions g_ij(r)
into a folder, as a CSV table and a PNG plot.

    python examples/pack_spheres.py OUTDIR [--seed N] [--edge MICROMETRES] [--bins N]

The same seed gives the same packing, bit for bit.
"""

import argparse
import csv
import pathlib
import sys
import time

import matplotlib

matplotlib.use("Agg")  # files only, no display needed
import matplotlib.pyplot as plt  # noqa: E402

import Velmora.packing as vp  # noqa: E402

RADII_UM = (0.5, 1.0)
NUMBER_FRACTIONS = (0.8, 0.2)


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("outdir", type=pathlib.Path, help="folder for the CSV table and the plot")
    parser.add_argument("--seed", type=int, default=2024, help="seed of the run (not 0)")
    parser.add_argument("--edge", type=float, default=25.0, help="edge of the cube in micrometres")
    parser.add_argument("--bins", type=int, default=120, help="number of distance bins of g_ij(r)")
    arguments = parser.parse_args(argv)
    if arguments.seed <= 0:
        parser.error("--seed must be a positive integer (0 would draw a seed at random)")
    if not arguments.edge > 0:
        parser.error("--edge must be positive")
    if arguments.bins <= 0:
        parser.error("--bins must be a positive integer")
    return arguments


def pack(seed, edge_um):
    """One run to saturation: it ends when 200000 trials in a row have placed nothing."""
    ureg = vp.ureg
    edge = edge_um * ureg.micrometer
    domain = vp.MCDomain(edge, edge, edge, periodic=True)
    sampler = vp.DiscreteRadiusSampler(list(RADII_UM) * ureg.micrometer, list(NUMBER_FRACTIONS))
    options = vp.Options()
    options.random_seed = seed
    options.maximum_consecutive_rejections = 200000
    return vp.Simulator(domain, sampler, options).run()


def class_pairs(number_of_classes):
    return [(i, j) for i in range(number_of_classes) for j in range(i, number_of_classes)]


def write_csv(path, centers, g):
    pairs = class_pairs(g.shape[0])
    with path.open("w", newline="") as stream:
        writer = csv.writer(stream)
        writer.writerow(["r_m"] + [f"g_{i}{j}" for i, j in pairs])
        for k, center in enumerate(centers):
            writer.writerow([repr(float(center))] + [repr(float(g[i, j, k])) for i, j in pairs])


def write_png(path, centers, g, title):
    figure, axes = plt.subplots(figsize=(7, 4.5), layout="constrained")
    for i, j in class_pairs(g.shape[0]):
        label = f"g_{i}{j}: radii {RADII_UM[i]} µm and {RADII_UM[j]} µm"
        axes.plot(centers * 1e6, g[i, j], label=label)
    axes.axhline(1.0, color="grey", linewidth=0.8, linestyle=":")
    axes.set_xlabel("r [µm]")
    axes.set_ylabel("g_ij(r)")
    axes.set_title(title, fontsize=10)
    axes.legend()
    figure.savefig(path, dpi=120)
    plt.close(figure)


def main(argv=None):
    arguments = parse_arguments(argv)
    started = time.perf_counter()
    result = pack(arguments.seed, arguments.edge)
    packed = time.perf_counter()

    # The table goes to the process's own standard output, past Python's buffer.
    sys.stdout.flush()
    result.statistics.print()

    centers, g = result.compute_partial_pair_correlation_function(arguments.bins, maximum_pairs=0)
    analysed = time.perf_counter()

    arguments.outdir.mkdir(parents=True, exist_ok=True)
    csv_path = arguments.outdir / "pair_correlation.csv"
    png_path = arguments.outdir / "pair_correlation.png"
    write_csv(csv_path, centers, g)
    counts = [int((result.classes == k).sum()) for k in range(result.number_of_classes)]
    title = (
        f"Random sequential addition in a periodic cube of {arguments.edge:g} µm, "
        f"seed {arguments.seed}\n{counts[0]} + {counts[1]} spheres, "
        f"packing fraction {result.statistics.packing_fraction_geometry:.4f}"
    )
    write_png(png_path, centers, g, title)

    for k, (count, fraction) in enumerate(
        zip(counts, result.partial_volume_fractions, strict=True)
    ):
        print(
            f"class {k} (radius {RADII_UM[k]} µm): {count} spheres, volume fraction {fraction:.6f}"
        )
    print(f"packing {packed - started:.3f} s, g_ij(r) {analysed - packed:.3f} s")
    print(f"wrote {csv_path} and {png_path}")


if __name__ == "__main__":
    main()
