"""Packs a bidisperse mixture of hard spheres into a periodic cube by random sequential addition,
prints the run's statistics table and writes the partial pair correlation functions g_ij(r)
into a folder, as a CSV table and a PNG plot.

    python examples/pack_spheres.py OUTDIR [--seed N] [--edge MICROMETRES] [--bins N]

The same seed gives the same packing, bit for bit.
"""

import argparse
import csv
import math
import os
import pathlib
import sys
import time

RADII_UM = (0.5, 1.0)
NUMBER_FRACTIONS = (0.8, 0.2)
# A run ends when this many trials in a row have placed nothing, the packing then saturated, or
# once it has drawn this many radii; each drawn radius is retried until it is placed.
CONSECUTIVE_REJECTIONS = 200000
MAXIMUM_DRAWN_RADII = 2000000
LARGEST_SEED = 2**64 - 1
# Saturated, this mixture fills at most this share of a cube (0.259 to 0.269 in cubes of 25 to
# 210 µm).
SATURATED_PACKING_FRACTION = 0.27
# The job's peak memory grows by about this many bytes a distance bin (190 to 210 measured): the
# native histogram, expected counts and g_ij(r), their NumPy copies and the plotted lines.
BYTES_PER_BIN = 200


def smallest_edge_um():
    """The smallest cube edge, rounded up to 0.01 µm, in which a second sphere of the largest
    radius finds room beside the first before the stop rule ends the run, for all but one seed in
    a billion: g_ij(r) needs two spheres."""
    contact = 2 * max(RADII_UM)
    # Seen from the first sphere, the second one's centre is free beyond the contact distance
    # (minimum image). Past the plane that touches that sphere of contact across each diagonal
    # of the cube lies a free corner: the eight corners take (3h - sqrt(3) contact)^3 / (6 h^3)
    # of a cube of half edge h, and all CONSECUTIVE_REJECTIONS trials miss them with a chance
    # below exp(-share * CONSECUTIVE_REJECTIONS), one in a billion for this share.
    share = math.log(1e9) / CONSECUTIVE_REJECTIONS
    half_edge = math.sqrt(3) * contact / (3 - (6 * share) ** (1 / 3))
    return math.ceil(200 * half_edge) / 100


def largest_edge_um():
    """The largest cube edge, in whole micrometres, that a run saturates before it has drawn
    MAXIMUM_DRAWN_RADII radii."""
    mean_volume = sum(
        f * 4 / 3 * math.pi * r**3 for r, f in zip(RADII_UM, NUMBER_FRACTIONS, strict=True)
    )
    saturated_volume = MAXIMUM_DRAWN_RADII * mean_volume / SATURATED_PACKING_FRACTION
    return math.floor(saturated_volume ** (1 / 3))


def largest_bin_count():
    """The most distance bins whose arrays fit into the machine's physical memory."""
    return physical_memory_bytes() // BYTES_PER_BIN


def physical_memory_bytes():
    return os.sysconf("SC_PHYS_PAGES") * os.sysconf("SC_PAGE_SIZE")


def outdir_problem(outdir):
    """Why the job cannot write into outdir, or None."""
    path = outdir.absolute()
    existing = next(p for p in (path, *path.parents) if os.path.lexists(p))
    if not existing.is_dir():
        if existing == path:
            return f"OUTDIR {outdir} is not a folder: name a new folder or an existing one"
        return f"OUTDIR {outdir} cannot be made: {existing} is not a folder"
    if not os.access(existing, os.W_OK | os.X_OK):
        return f"OUTDIR {outdir} cannot be written: {existing} is not writable"
    return None


def parse_arguments(argv):
    minimum_edge, maximum_edge = smallest_edge_um(), largest_edge_um()
    fixed = (
        f"Fixed: radii {RADII_UM[0]} µm and {RADII_UM[1]} µm in number fractions "
        f"{NUMBER_FRACTIONS[0]} and {NUMBER_FRACTIONS[1]}; a periodic cube; the run stops, "
        f"saturated, after {CONSECUTIVE_REJECTIONS} rejected trials in a row."
    )
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0], epilog=fixed)
    parser.add_argument(
        "outdir",
        type=pathlib.Path,
        metavar="OUTDIR",
        help="folder for the CSV table and the plot, made if missing",
    )
    parser.add_argument(
        "--seed",
        type=int,
        default=2024,
        metavar="N",
        help="seed of the run, 1 to 2^64 - 1; the same seed gives the same packing "
        "(default: %(default)s)",
    )
    parser.add_argument(
        "--edge",
        type=float,
        default=25.0,
        metavar="MICROMETRES",
        help=f"edge of the cube, {minimum_edge:g} µm to {maximum_edge:g} µm (default: "
        "%(default)g, done in about a second; 100 µm take a minute, 210 µm an hour)",
    )
    parser.add_argument(
        "--bins",
        type=int,
        default=120,
        metavar="N",
        help="number of distance bins of g_ij(r), from 0 to half the edge (default: %(default)s)",
    )
    arguments = parser.parse_args(argv)
    if arguments.seed <= 0:
        parser.error("--seed must be a positive integer (0 would draw a seed at random)")
    if arguments.seed > LARGEST_SEED:
        parser.error(
            f"--seed must be at most 2^64 - 1 = {LARGEST_SEED}, the largest seed of the generator"
        )
    if not arguments.edge >= minimum_edge:
        parser.error(
            f"--edge must be at least {minimum_edge:g} µm, so that a second sphere of radius "
            f"{max(RADII_UM)} µm finds room beside the first (g_ij(r) needs two spheres)"
        )
    if not arguments.edge <= maximum_edge:
        parser.error(
            f"--edge must be at most {maximum_edge:g} µm: a larger cube is not saturated within "
            f"the {MAXIMUM_DRAWN_RADII} spheres that a run places at most"
        )
    if arguments.bins <= 0:
        parser.error("--bins must be a positive integer")
    if arguments.bins > largest_bin_count():
        parser.error(
            f"--bins must be at most {largest_bin_count()}: each bin takes about "
            f"{BYTES_PER_BIN} bytes, and the machine has {physical_memory_bytes() / 1e9:.1f} GB "
            "of memory"
        )
    problem = outdir_problem(arguments.outdir)
    if problem:
        parser.error(problem)
    return arguments


def pack(seed, edge_um):
    """One run to saturation: it ends when 200000 trials in a row have placed nothing."""
    # Imported on use, like matplotlib: --help and a refused setting answer at once, without the
    # half second that NumPy, pint and matplotlib take to load.
    import Velmora.packing as vp

    ureg = vp.ureg
    edge = edge_um * ureg.micrometer
    domain = vp.MCDomain(edge, edge, edge, periodic=True)
    sampler = vp.DiscreteRadiusSampler(list(RADII_UM) * ureg.micrometer, list(NUMBER_FRACTIONS))
    options = vp.Options()
    options.random_seed = seed
    options.maximum_consecutive_rejections = CONSECUTIVE_REJECTIONS
    options.maximum_attempts = MAXIMUM_DRAWN_RADII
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
    import matplotlib

    matplotlib.use("Agg")  # files only, no display needed
    import matplotlib.pyplot as plt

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
