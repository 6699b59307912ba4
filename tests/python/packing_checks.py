"""Independent NumPy checks of finished packings; importable from fresh interpreters too."""

import numpy as np


def _metres(quantity):
    return np.asarray(quantity.to("meter").magnitude, dtype=float)


def box_edges(domain):
    return np.array([_metres(domain.length_x), _metres(domain.length_y), _metres(domain.length_z)])


def minimum_image(displacements, edges):
    """Each component beyond half its edge shifted once, strictly, as the package does."""
    shifted = np.where(displacements > 0.5 * edges, displacements - edges, displacements)
    return np.where(displacements < -(0.5 * edges), displacements + edges, shifted)


def assert_valid_packing(configuration, domain, gap=0.0):
    """No two spheres closer than the sum of their radii plus gap (minimum image in a periodic
    box, brute force over all pairs), every centre inside the box, clear of the walls when
    walled. Returns the number of spheres checked."""
    positions = _metres(configuration.positions)
    radii = _metres(configuration.radii)
    edges = box_edges(domain)
    n = len(radii)
    assert positions.shape == (n, 3)
    assert configuration.count == n == len(configuration.classes_index)
    if domain.periodic:
        assert ((positions >= 0.0) & (positions < edges)).all(), "centre outside the box"
    else:
        assert ((positions >= radii[:, None]) & (positions <= edges - radii[:, None])).all(), (
            "sphere crosses a wall"
        )
    block = 512
    for start in range(0, n, block):
        stop = min(start + block, n)
        displacements = positions[start:stop, None, :] - positions[None, :, :]
        if domain.periodic:
            displacements = minimum_image(displacements, edges)
        squared = (displacements**2).sum(axis=-1)
        contact = radii[start:stop, None] + radii[None, :] + gap
        overlapping = squared < contact**2 * (1.0 - 1e-12)
        rows = np.arange(start, stop)
        overlapping[rows - start, rows] = False
        assert not overlapping.any(), (
            f"overlapping pairs: {np.argwhere(overlapping)[:5] + [start, 0]}"
        )
    return n


def reference_partial_g(positions, classes, number_of_classes, edges, periodic, volume, n_bins):
    """g_ij(r) over all pairs: ordered pair counts per class pair and distance bin over the
    counts expected for an ideal gas of the same class counts in the same volume."""
    positions = np.asarray(positions, dtype=float)
    classes = np.asarray(classes, dtype=np.int64)
    r_max = 0.5 * np.min(edges)
    dr = r_max / n_bins
    first, second = np.triu_indices(len(positions), k=1)
    displacements = positions[second] - positions[first]
    if periodic:
        displacements = minimum_image(displacements, edges)
    distances = np.sqrt((displacements**2).sum(axis=1))
    bins = np.floor(distances / dr).astype(np.int64)
    inside = (distances < r_max) & (bins < n_bins)
    counts = np.zeros((number_of_classes, number_of_classes, n_bins))
    a, b, k = classes[first][inside], classes[second][inside], bins[inside]
    np.add.at(counts, (a, b, k), 1.0)
    np.add.at(counts, (b, a, k), 1.0)
    shells = 4.0 / 3.0 * np.pi * np.diff((np.arange(n_bins + 1) * dr) ** 3)
    per_class = np.bincount(classes, minlength=number_of_classes).astype(float)
    partners = per_class[None, :] - np.eye(number_of_classes)
    expected = per_class[:, None, None] * np.maximum(partners, 0.0)[:, :, None] / volume * shells
    g = np.divide(counts, expected, out=np.zeros_like(counts), where=expected > 0)
    return (np.arange(n_bins) + 0.5) * dr, g
