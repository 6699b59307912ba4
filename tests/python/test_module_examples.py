"""The examples of the solver and domain modules run and print what the modules compute."""

import numpy as np
import pytest

from helpers import load_example, run_example


def printed(name):
    """The example's standard output; fails when it does not exit cleanly."""
    completed = run_example(name)
    assert completed.returncode == 0 and completed.stderr == "", completed.stderr
    return completed.stdout


def test_mixture_example_gives_lebowitz_contact_values_and_an_empty_core():
    lines = printed("percus_yevick_mixture.py").splitlines()
    assert lines[0].startswith("Percus-Yevick mixture of radii 0.5 µm and 1.0 µm")
    assert lines[1] == "pair  contact (µm)  g at contact  Lebowitz"
    contacts = {}
    for line in lines[2:5]:
        pair, contact, at_contact, lebowitz = line.split()
        contacts[pair] = float(contact)
        assert float(at_contact) == pytest.approx(float(lebowitz), rel=1e-2), pair
    assert contacts == {"g_00": 1.0, "g_01": 1.5, "g_11": 2.0}
    assert lines[5:7] == ["", "r (µm)    g_00    g_01    g_11"]
    table = np.array([[float(v) for v in line.split()] for line in lines[7:]])
    example = load_example("percus_yevick_mixture.py")
    assert np.array_equal(table[:, 0], np.round(example.TABLE_DISTANCES_UM, 2))
    g = example.solve(example.TABLE_DISTANCES_UM)
    assert np.array_equal(table[:, 1:], np.round([g[0, 0], g[0, 1], g[1, 1]], 3).T)
    for column, contact in enumerate(contacts.values(), start=1):
        assert np.all(np.abs(table[table[:, 0] < contact, column]) <= 1e-3)
    assert np.all(np.abs(table[-1, 1:] - 1.0) < 0.02)  # g_ij tends to 1 far out


def test_domain_example_prints_the_domain_s_table_and_draws_its_radii():
    lines = printed("polydisperse_domain.py").splitlines()
    domain = load_example("polydisperse_domain.py").make_domain()
    assert lines[0] == (
        f"Cube of 20 µm, volume fraction 0.3: {domain.number_of_particles_total} spheres, "
        "0.11775 1/µm³"
    )
    table = domain.bins_table(precision=4).splitlines()
    assert lines[1:-1] == table
    counts = [int(row.split("|")[6]) for row in table[3:-1]]
    assert counts == domain.number_of_particles_per_radius.tolist()
    assert sum(counts) == domain.number_of_particles_total
    # The same seed draws the same radii in this process, each one of the bins' radii.
    drawn = np.round(domain.sample_radii(8, seed=7).to("micrometer").magnitude, 3).tolist()
    assert lines[-1] == f"8 radii drawn with seed 7: {drawn} µm"
    assert set(drawn) <= {0.4, 0.6, 0.8, 1.0, 1.2}
