import gc
import re

import numpy as np
import pytest

from helpers import BIDISPERSE_FRACTIONS, BIDISPERSE_RADII_UM, FOUR_THIRDS_PI
from packing_checks import box_edges, minimum_image, reference_partial_g
from Velmora.binary import pair_analysis

NDARRAY = "numpy.typing.NDArray[numpy.{}]"


@pytest.fixture
def bidisperse(vp, ureg, cube, simulate):
    """(simulator, result, domain) of a bidisperse periodic packing to saturation."""
    domain = cube(10)
    sampler = vp.DiscreteRadiusSampler(list(BIDISPERSE_RADII_UM) * ureg.um, BIDISPERSE_FRACTIONS)
    simulator = simulate(domain, sampler, random_seed=11, maximum_consecutive_rejections=20000)
    return simulator, simulator.run(), domain


def test_module_members_docstrings_and_signatures(vp):
    cls = pair_analysis.Result
    assert cls.__doc__ is None
    assert pair_analysis.__doc__ == (
        "Result class containing particle configuration and correlation functions"
    )
    assert [name for name in vars(pair_analysis) if not name.startswith(("__", "_pybind11_"))] == [
        "Result"
    ]
    docs = {
        "radii": "Particle radii as a NumPy array of shape (N).",
        "statistics": "Statistics about the simulation.",
        "sphere_configuration": "Sphere configuration containing positions, radii, and classes.",
        "partial_volume_fractions": "Partial volume fractions per class.",
        "partial_volumes": "Partial volumes per class.",
        "classes": "Particle class index per particle (shape = (N)).",
        "number_of_classes": "Number of radius classes used to compute partial correlations.",
        "domain": "Simulation domain object.",
    }
    methods = ["compute_partial_pair_distances", "compute_partial_pair_correlation_function"]
    assert [name for name in vars(cls) if not name.startswith(("__", "_pybind11_"))] == list(
        docs
    ) + methods
    for name, doc in docs.items():
        assert getattr(cls, name).__doc__ == doc
    returns = {
        "radii": NDARRAY.format("float64"),
        "classes": NDARRAY.format("int32"),
        "partial_volumes": "list[float]",
        "partial_volume_fractions": "list[float]",
        "number_of_classes": "int",
    }
    for name, returned in returns.items():
        signature = getattr(cls, name).fget.__doc__
        assert signature.endswith(f": Velmora.binary.pair_analysis.Result) -> {returned}\n")
    # pybind11 renders an int argument as "int" or, from 3.1 on, as the protocols it accepts.
    integer = r"(int|typing\.SupportsInt \| typing\.SupportsIndex)"
    self_arg = r"self: Velmora\.binary\.pair_analysis\.Result"
    array = r"numpy\.typing\.NDArray\[numpy\.{}\]"
    assert re.fullmatch(
        rf"compute_partial_pair_distances\({self_arg}, maximum_pairs: {integer}\) -> "
        rf"tuple\[{array.format('float64')}, {array.format('uint64')}, {array.format('uint64')}\]"
        r"\n\nCompute all pair distances along with their class indices\.\n",
        cls.compute_partial_pair_distances.__doc__,
    )
    assert re.fullmatch(
        rf"compute_partial_pair_correlation_function\({self_arg}, n_bins: {integer}, "
        rf"maximum_pairs: {integer} = 1000000\) -> "
        rf"tuple\[{array.format('float64')}, {array.format('float64')}\]\n\n"
        r"Compute partial pair correlation function g_ij\(r\) and return \(centers, g_ij\)\.\n",
        cls.compute_partial_pair_correlation_function.__doc__,
    )


def test_run_hands_over_a_result_of_the_packing(bidisperse):
    simulator, result, domain = bidisperse
    binding = result.binding
    assert type(binding) is pair_analysis.Result
    assert binding.sphere_configuration is simulator.sphere_configuration
    assert binding.domain is domain
    assert binding.number_of_classes == 2
    radii, classes = binding.radii, binding.classes
    assert radii.dtype == np.float64 and classes.dtype == np.int32
    assert radii.shape == classes.shape == (simulator.sphere_configuration.count,)
    assert classes.tolist() == simulator.sphere_configuration.classes_index
    assert radii.tolist() == [[0.5e-6, 1e-6][c] for c in classes.tolist()]
    assert set(classes.tolist()) == {0, 1}
    volumes = [0.0, 0.0]
    for r, c in zip(radii.tolist(), classes.tolist(), strict=True):
        volumes[c] += ((r * FOUR_THIRDS_PI) * r) * r
    box_volume = domain.volume.magnitude
    assert binding.partial_volumes == volumes
    assert binding.partial_volume_fractions == [v / box_volume for v in volumes]
    assert all(type(v) is float for v in binding.partial_volumes)
    assert type(binding.number_of_classes) is int
    assert binding.statistics.sphere_count == len(radii)
    assert "spheres, 2 classes>" in repr(result)


def test_pair_distances_match_numpy(bidisperse):
    _, result, domain = bidisperse
    positions = result.sphere_configuration.positions.magnitude
    classes = result.classes
    edges = box_edges(domain)
    first, second = np.triu_indices(len(positions), k=1)
    d = minimum_image(positions[second] - positions[first], edges)
    distances = np.sqrt((d[:, 0] * d[:, 0] + d[:, 1] * d[:, 1]) + d[:, 2] * d[:, 2])
    inside = distances < 0.5 * edges.min()
    got, got_first, got_second = result.compute_partial_pair_distances(0)
    assert got_first.dtype == got_second.dtype == np.uint64 and got.dtype == np.float64
    assert np.array_equal(got, distances[inside])
    assert np.array_equal(got_first, classes[first[inside]])
    assert np.array_equal(got_second, classes[second[inside]])
    # A budget keeps the first pairs in index order.
    budget, budget_first, _ = result.compute_partial_pair_distances(maximum_pairs=100)
    assert np.array_equal(budget, got[:100]) and np.array_equal(budget_first, got_first[:100])


def test_partial_pair_correlation_matches_numpy_and_the_exclusion(bidisperse):
    _, result, domain = bidisperse
    n_bins = 40
    centers, g = result.compute_partial_pair_correlation_function(n_bins, maximum_pairs=0)
    assert centers.shape == (n_bins,) and g.shape == (2, 2, n_bins)
    assert centers.dtype == g.dtype == np.float64
    expected_centers, expected_g = reference_partial_g(
        result.sphere_configuration.positions.magnitude,
        result.classes,
        2,
        box_edges(domain),
        True,
        domain.volume.magnitude,
        n_bins,
    )
    np.testing.assert_allclose(centers, expected_centers, rtol=1e-14)
    np.testing.assert_allclose(g, expected_g, rtol=1e-12, atol=0)
    # Hard spheres: no pair of classes i and j closer than r_i + r_j; far out g tends to 1.
    dr = centers[1] - centers[0]
    for i in range(2):
        for j in range(2):
            contact = (BIDISPERSE_RADII_UM[i] + BIDISPERSE_RADII_UM[j]) * 1e-6
            assert (g[i, j][centers + 0.5 * dr <= contact] == 0).all()
            assert abs(g[i, j][centers > 3.5e-6].mean() - 1.0) < 0.1
    np.testing.assert_allclose(g[0, 1], g[1, 0], rtol=1e-12)
    # A budget of examined pairs scales the counts back up.
    _, sampled = result.compute_partial_pair_correlation_function(n_bins)
    assert sampled.shape == g.shape


def test_arrays_are_fresh_copies(bidisperse):
    _, result, _ = bidisperse
    radii = result.radii
    radii[:] = 0.0
    assert (result.radii > 0).all()
    assert result.classes is not result.classes
    volumes = result.partial_volumes
    volumes.append(1.0)
    assert len(result.partial_volumes) == 2


def test_the_result_shares_the_configuration_but_keeps_its_run_values(bidisperse):
    simulator, result, _ = bidisperse
    count, volumes = simulator.sphere_configuration.count, result.partial_volumes
    statistics = result.statistics
    placed = False
    while not placed:
        placed = simulator._cpp_attempt_single_insertion()
    assert result.radii.shape == (count + 1,)
    assert result.sphere_configuration.count == count + 1
    assert result.partial_volumes == volumes
    assert statistics.sphere_count == count
    assert simulator._cpp_statistics.sphere_count == count + 1
    simulator.reset()
    assert result.sphere_configuration.count == count + 1


def test_statistics_keep_the_result_alive(bidisperse):
    _, result, _ = bidisperse
    expected = result.statistics.sphere_count
    statistics = result.binding.statistics
    assert statistics is result.statistics
    del result, bidisperse
    gc.collect()
    assert statistics.sphere_count == expected


@pytest.mark.parametrize("spheres", [0, 1])
def test_fewer_than_two_spheres(vp, ureg, cube, simulate, spheres):
    settings = {"maximum_spheres": 1} if spheres else {"maximum_attempts": 0}
    result = simulate(cube(10), vp.ConstantRadiusSampler(1 * ureg.um), **settings).run()
    assert result.radii.shape == result.classes.shape == (spheres,)
    assert result.radii.dtype == np.float64 and result.classes.dtype == np.int32
    assert [a.shape for a in result.compute_partial_pair_distances(0)] == [(0,), (0,), (0,)]
    with pytest.raises(
        RuntimeError, match=r"^Need at least two particles to compute partial pair correlation\.$"
    ):
        result.compute_partial_pair_correlation_function(10)


def test_arguments_are_unsigned_integers(bidisperse):
    _, result, _ = bidisperse
    with pytest.raises(RuntimeError, match=r"^number_of_distance_bins must be > 0\.$"):
        result.compute_partial_pair_correlation_function(0)
    for bad in (-1, 2.0, None):
        with pytest.raises(TypeError):
            result.compute_partial_pair_correlation_function(bad)
        with pytest.raises(TypeError):
            result.compute_partial_pair_correlation_function(5, maximum_pairs=bad)
        with pytest.raises(TypeError):
            result.compute_partial_pair_distances(bad)
    with pytest.raises(TypeError):
        result.compute_partial_pair_distances()


def test_result_has_no_constructor_and_is_read_only(bidisperse):
    _, result, _ = bidisperse
    with pytest.raises(TypeError, match="No constructor defined!$"):
        pair_analysis.Result()
    for name in ("radii", "number_of_classes", "domain", "new_name"):
        with pytest.raises(AttributeError):
            setattr(result.binding, name, 1)
