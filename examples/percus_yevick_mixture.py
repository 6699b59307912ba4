"""Solves the Percus-Yevick closure for a binary mixture of hard spheres and prints the partial
pair correlation functions g_ij(r), with the value of each g_ij at contact beside the closed
form of Lebowitz's solution.

    python examples/percus_yevick_mixture.py
"""

import numpy as np

import Velmora
from Velmora.binary import closure_engine

RADII_UM = (0.5, 1.0)
NUMBER_FRACTIONS = (0.8, 0.2)
PACKING_FRACTION = 0.3
# The back-transform is a trapezoid sum over the wavenumbers: a spacing of 0.25 per small
# diameter repeats h(r) every 8 pi diameters, where it has long died out, and the largest
# wavenumber sets how sharp the jump at contact comes out.
WAVENUMBERS_PER_DIAMETER = np.arange(0.0, 10000.0, 0.25)
TABLE_DISTANCES_UM = 0.1 * np.arange(1, 41)


def densities_um3():
    """Number density of each species, per cubic micrometre, at the packing fraction."""
    fractions = np.array(NUMBER_FRACTIONS)
    volumes = 4.0 / 3.0 * np.pi * np.array(RADII_UM) ** 3
    return fractions * PACKING_FRACTION / np.sum(fractions * volumes)


def solve(distances_um):
    """g_ij at the given distances: an array of shape (2, 2, len(distances_um))."""
    ureg = Velmora.units()
    diameter_um = 2.0 * RADII_UM[0]
    solver = closure_engine.Solver(
        densities_um3() / ureg.micrometer**3,
        np.array(RADII_UM) * ureg.micrometer,
        WAVENUMBERS_PER_DIAMETER / (diameter_um * ureg.micrometer),
    )
    return solver.compute(np.asarray(distances_um) * ureg.micrometer).g


def contact_values():
    """(i, j, contact distance in µm, g_ij at contact, Lebowitz's value) for each pair."""
    density = densities_um3()
    sigma = 2.0 * np.array(RADII_UM)
    xi2 = np.pi / 6 * np.sum(density * sigma**2)
    xi3 = np.pi / 6 * np.sum(density * sigma**3)
    pairs = [(0, 0), (0, 1), (1, 1)]
    contacts = [(sigma[i] + sigma[j]) / 2 for i, j in pairs]
    # g jumps at contact: its value there comes from just outside, extrapolated linearly.
    g = solve([c * f for c in contacts for f in (1.01, 1.02)])
    rows = []
    for k, ((i, j), contact) in enumerate(zip(pairs, contacts, strict=True)):
        at_contact = 2.0 * g[i, j, 2 * k] - g[i, j, 2 * k + 1]
        reduced = sigma[i] * sigma[j] / (sigma[i] + sigma[j])
        lebowitz = 1 / (1 - xi3) + 3 * xi2 * reduced / (1 - xi3) ** 2
        rows.append((i, j, contact, at_contact, lebowitz))
    return rows


def main():
    print(
        f"Percus-Yevick mixture of radii {RADII_UM[0]} µm and {RADII_UM[1]} µm, number fractions "
        f"{NUMBER_FRACTIONS[0]} and {NUMBER_FRACTIONS[1]}, packing fraction {PACKING_FRACTION}"
    )
    print("pair  contact (µm)  g at contact  Lebowitz")
    for i, j, contact, at_contact, lebowitz in contact_values():
        print(f"g_{i}{j}  {contact:12.2f}  {at_contact:12.4f}  {lebowitz:8.4f}")
    print()
    # Rounded for the table; adding 0.0 turns the -0.0 of the tiny ripples into 0.0.
    g = np.round(solve(TABLE_DISTANCES_UM), 3) + 0.0
    print("r (µm)    g_00    g_01    g_11")
    for k, r in enumerate(TABLE_DISTANCES_UM):
        print(f"{r:6.2f}  {g[0, 0, k]:6.3f}  {g[0, 1, k]:6.3f}  {g[1, 1, k]:6.3f}")


if __name__ == "__main__":
    main()
