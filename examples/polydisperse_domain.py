"""Describes a polydisperse population of spheres in a cubic domain analytically: the particle
counts that a volume fraction implies for each radius bin, the number densities, the table of
the bins and a reproducible sample of radii.

    python examples/polydisperse_domain.py
"""

import numpy as np

import Velmora
from Velmora.binary.domain_model import PYDomain, RoundingMode

EDGE_UM = 20.0
RADII_UM = (0.4, 0.6, 0.8, 1.0, 1.2)
# Relative numbers of spheres per bin; the domain divides them by their sum.
NUMBER_WEIGHTS = (1, 4, 6, 4, 1)
VOLUME_FRACTION = 0.3


def make_domain():
    ureg = Velmora.units()
    return PYDomain(
        EDGE_UM * ureg.micrometer,
        np.array(RADII_UM) * ureg.micrometer,
        VOLUME_FRACTION,
        NUMBER_WEIGHTS,
        rounding_mode=RoundingMode.round,
    )


def main():
    domain = make_domain()
    print(
        f"Cube of {EDGE_UM:g} µm, volume fraction {domain.volume_fraction}: "
        f"{domain.number_of_particles_total} spheres, "
        f"{domain.particle_density_total.to('1/micrometer**3'):.5f~P}"
    )
    print(domain.bins_table(precision=4), end="")
    radii = domain.sample_radii(8, seed=7).to("micrometer")
    print(f"8 radii drawn with seed 7: {np.round(radii.magnitude, 3).tolist()} µm")


if __name__ == "__main__":
    main()
