import gc

import numpy as np
import pytest

from helpers import BIDISPERSE_FRACTIONS, BIDISPERSE_RADII_UM, FOUR_THIRDS_PI, NOT_INITIALIZED
from packing_checks import assert_valid_packing
from Velmora.binary import rsa_engine
from Velmora.binary.rsa_engine import Options, SphereConfiguration

OPTION_DEFAULTS = {
    "random_seed": 0,
    "maximum_attempts": 2000000,
    "maximum_spheres": 0,
    "maximum_consecutive_rejections": 200000,
    "target_packing_fraction": 0.0,
    "minimum_center_separation_addition": 0.0,
    "containment_padding": 0.0,
    "spatial_grid_cell_size": 0.0,
    "enforce_radii_distribution": True,
}


def members(cls):
    return [name for name in vars(cls) if not name.startswith(("__", "_pybind11_"))]


def test_module_classes_members_and_docstrings(vp):
    assert rsa_engine.__doc__ == "Random sequential addition of non overlapping spheres in a 3D box"
    assert members(rsa_engine) == ["SphereConfiguration", "Options", "Simulator"]
    assert members(SphereConfiguration) == [
        "count",
        "total_sphere_volume",
        "classes_index",
        "positions",
        "radii",
        "number_of_classes",
    ]
    assert members(Options) == list(OPTION_DEFAULTS)
    assert members(vp.Simulator) == [
        "reset",
        "run",
        "_cpp_attempt_single_insertion",
        "_cpp_statistics",
        "sphere_configuration",
    ]
    property_docs = {
        "count": "Number of spheres in the configuration.",
        "classes_index": "Integer class index for each sphere",
        "positions": "List of sphere center positions",
        "radii": "List of sphere radii",
        "number_of_classes": "Number of distinct particle radius classes",
    }
    for name, doc in property_docs.items():
        assert getattr(SphereConfiguration, name).__doc__ == doc
    assert SphereConfiguration.total_sphere_volume.__doc__ == (
        "total_sphere_volume(self: Velmora.binary.rsa_engine.SphereConfiguration) -> object\n\n"
        "Compute the total volume occupied by the spheres.\n"
    )
    assert all(getattr(Options, name).__doc__ == "" for name in OPTION_DEFAULTS)
    assert vp.Simulator.__doc__ is None and SphereConfiguration.__doc__ is None
    assert Options.__doc__ is None
    assert vp.Simulator._cpp_statistics.__doc__ == "Simulation statistics"
    assert vp.Simulator.sphere_configuration.__doc__ == "Current sphere configuration"
    assert vp.Simulator.run.__doc__ == "run(self: Velmora.binary.rsa_engine.Simulator) -> object\n"
    assert vp.Simulator.reset.__doc__.endswith("\n\nReset the simulation to its initial state.\n")
    assert vp.Simulator._cpp_attempt_single_insertion.__doc__ == (
        "_cpp_attempt_single_insertion(self: Velmora.binary.rsa_engine.Simulator) -> bool\n\n"
        "Attempt to insert a single sphere into the simulation.\n"
    )


def test_options_defaults():
    options = Options()
    for name, default in OPTION_DEFAULTS.items():
        value = getattr(options, name)
        assert value == default and type(value) is type(default), name


@pytest.mark.parametrize(
    "name, value, stored",
    [
        ("random_seed", 2**64 - 1, 2**64 - 1),
        ("maximum_attempts", np.int64(5), 5),
        ("maximum_spheres", True, 1),
        ("target_packing_fraction", 1, 1.0),
        ("containment_padding", np.float32(0.5), 0.5),
        ("spatial_grid_cell_size", -2.5, -2.5),
        ("enforce_radii_distribution", np.bool_(False), False),
        ("enforce_radii_distribution", None, False),
        ("enforce_radii_distribution", 2, True),
        ("enforce_radii_distribution", 0.0, False),
    ],
)
def test_options_convert_what_they_take(name, value, stored):
    options = Options()
    setattr(options, name, value)
    assert getattr(options, name) == stored
    assert type(getattr(options, name)) is type(OPTION_DEFAULTS[name])


@pytest.mark.parametrize(
    "name, value",
    [
        ("maximum_attempts", -1),
        ("maximum_attempts", 2.0),
        ("maximum_attempts", None),
        ("maximum_attempts", np.float64(3.0)),
        ("random_seed", 2**64),
        ("target_packing_fraction", None),
        ("target_packing_fraction", "0.5"),
        ("enforce_radii_distribution", "yes"),
        ("enforce_radii_distribution", []),
    ],
)
def test_options_refuse_and_keep_the_field(name, value):
    options = Options()
    with pytest.raises(TypeError):
        setattr(options, name, value)
    assert getattr(options, name) == OPTION_DEFAULTS[name]


def test_options_take_no_arguments_and_no_new_attributes():
    with pytest.raises(TypeError):
        Options(1)
    with pytest.raises(AttributeError):
        Options().maximum_attemps = 5


def test_configuration_of_a_new_simulator_is_empty(vp, ureg, cube, simulate):
    configuration = simulate(cube(10), vp.ConstantRadiusSampler(1 * ureg.um)).sphere_configuration
    assert configuration.count == 0
    assert configuration.number_of_classes == 0
    assert configuration.classes_index == []
    positions, radii = configuration.positions, configuration.radii
    assert positions.units == ureg.meter and radii.units == ureg.meter
    assert positions.magnitude.shape == (0, 3) and positions.magnitude.dtype == np.float64
    assert radii.magnitude.shape == (0,) and radii.magnitude.dtype == np.float64
    volume = configuration.total_sphere_volume()
    assert volume.units == ureg.meter**3
    assert volume.magnitude == 0.0 and type(volume.magnitude) is float


def test_configuration_of_a_bidisperse_packing(vp, ureg, cube, simulate):
    # Bin 2 is never drawn: the configuration counts the classes present, the sampler all three.
    sampler = vp.DiscreteRadiusSampler([0.5, 1.0, 2.0] * ureg.um, [0.7, 0.3, 0.0])
    simulator = simulate(cube(12), sampler, maximum_spheres=150)
    result = simulator.run()
    configuration = simulator.sphere_configuration
    assert configuration.count == 150
    assert sorted(set(configuration.classes_index)) == [0, 1]
    assert all(type(c) is int for c in configuration.classes_index)
    assert configuration.number_of_classes == 2 and result.number_of_classes == 3
    radii = configuration.radii.magnitude
    assert radii.tolist() == [[0.5e-6, 1e-6][c] for c in configuration.classes_index]
    total = 0.0
    for r in radii.tolist():
        total = total + ((r * FOUR_THIRDS_PI) * r) * r
    assert configuration.total_sphere_volume().magnitude == total
    # Every read is a fresh copy.
    first = configuration.positions.magnitude
    second = configuration.positions.magnitude
    assert first is not second and np.array_equal(first, second)
    first[:] = -1.0
    assert np.array_equal(configuration.positions.magnitude, second)


def test_configuration_without_a_registry(vp, ureg, cube, simulate, registry_slot):
    simulator = simulate(cube(10), vp.ConstantRadiusSampler(1 * ureg.um), maximum_spheres=3)
    simulator.run()
    configuration = simulator.sphere_configuration
    del registry_slot._ureg
    assert configuration.count == 3 and configuration.classes_index == [0, 0, 0]
    assert configuration.number_of_classes == 1
    for read in (
        lambda: configuration.radii,
        lambda: configuration.positions,
        configuration.total_sphere_volume,
    ):
        with pytest.raises(RuntimeError, match=f"^{NOT_INITIALIZED}$"):
            read()


def test_configuration_has_no_constructor_and_is_read_only(vp, ureg, cube, simulate):
    with pytest.raises(TypeError, match="No constructor defined!$"):
        SphereConfiguration()
    configuration = simulate(cube(10), vp.ConstantRadiusSampler(1 * ureg.um)).sphere_configuration
    for name in ("count", "classes_index", "radii", "number_of_classes", "new_name"):
        with pytest.raises(AttributeError):
            setattr(configuration, name, 1)


def test_simulator_arguments(vp, ureg, cube, simulate):
    domain, sampler = cube(10), vp.ConstantRadiusSampler(0.5 * ureg.um)
    by_position = simulate(domain, sampler, random_seed=7, maximum_spheres=20)
    options = Options()
    options.random_seed, options.maximum_spheres = 7, 20
    by_keyword = vp.Simulator(options=options, radius_sampler=sampler, domain=domain)
    by_position.run()
    by_keyword.run()
    assert_valid_packing(by_keyword.sphere_configuration, domain)
    assert np.array_equal(
        by_position.sphere_configuration.positions.magnitude,
        by_keyword.sphere_configuration.positions.magnitude,
    )
    with pytest.raises(ValueError, match=r"^radius_sampler must be valid\.$"):
        vp.Simulator(domain, None, options)
    with pytest.raises(TypeError):
        vp.Simulator(domain, "a sampler", options)
    with pytest.raises(TypeError):
        vp.Simulator(sampler, domain, options)
    with pytest.raises(AttributeError):
        by_keyword.something = 1


def test_the_same_seed_gives_the_same_packing(vp, ureg, cube, simulate):
    sampler = vp.DiscreteRadiusSampler(list(BIDISPERSE_RADII_UM) * ureg.um, BIDISPERSE_FRACTIONS)
    packings = []
    for seed in (3, 3, 4):
        simulator = simulate(
            cube(10), sampler, random_seed=seed, maximum_consecutive_rejections=5000
        )
        simulator.run()
        configuration = simulator.sphere_configuration
        packings.append((configuration.positions.magnitude, configuration.classes_index))
    assert np.array_equal(packings[0][0], packings[1][0]) and packings[0][1] == packings[1][1]
    assert packings[0][0].shape != packings[2][0].shape or not np.array_equal(
        packings[0][0], packings[2][0]
    )


def test_a_one_bin_sampler_packs_as_the_constant_one(vp, ureg, cube, simulate):
    constant = simulate(cube(8), vp.ConstantRadiusSampler(0.7 * ureg.um), maximum_spheres=60)
    one_bin = simulate(cube(8), vp.DiscreteRadiusSampler([0.7] * ureg.um, [1]), maximum_spheres=60)
    constant.run()
    one_bin.run()
    assert np.array_equal(
        constant.sphere_configuration.positions.magnitude,
        one_bin.sphere_configuration.positions.magnitude,
    )


@pytest.mark.parametrize(
    "periodic, settings",
    [
        (True, {}),
        (False, {}),
        (False, {"containment_padding": 0.2e-6}),
        # The grid lists neighbours one cell away only: with a gap its cells must span the
        # contact distance plus the gap.
        (True, {"minimum_center_separation_addition": 0.1e-6, "spatial_grid_cell_size": 2.2e-6}),
        (True, {"enforce_radii_distribution": False}),
        (False, {"spatial_grid_cell_size": 2.5e-6}),
    ],
)
def test_packings_to_saturation_are_valid(vp, ureg, cube, simulate, periodic, settings):
    domain = cube(9, periodic)
    sampler = vp.DiscreteRadiusSampler([0.4, 1.0] * ureg.um, [0.75, 0.25])
    simulator = simulate(domain, sampler, maximum_consecutive_rejections=20000, **settings)
    result = simulator.run()
    statistics = result.statistics
    assert statistics.sphere_count == simulator.sphere_configuration.count > 50
    assert statistics.packing_fraction_geometry == statistics.packing_fraction_simulator
    if not periodic and "containment_padding" in settings:
        positions = simulator.sphere_configuration.positions.magnitude
        radii = simulator.sphere_configuration.radii.magnitude[:, None]
        assert (positions >= radii + 0.2e-6).all() and (positions <= 9e-6 - radii - 0.2e-6).all()
    gap = settings.get("minimum_center_separation_addition", 0.0)
    assert_valid_packing(result.sphere_configuration, domain, gap)


def test_single_trials_and_the_live_statistics(vp, ureg, cube, simulate):
    simulator = simulate(cube(5), vp.ConstantRadiusSampler(1 * ureg.um))
    statistics = simulator._cpp_statistics
    assert statistics is simulator._cpp_statistics
    assert statistics.attempted_insertions == 0
    outcomes = [simulator._cpp_attempt_single_insertion() for _ in range(200)]
    assert all(type(placed) is bool for placed in outcomes)
    assert statistics.attempted_insertions == 200
    assert statistics.accepted_insertions == sum(outcomes) == simulator.sphere_configuration.count
    assert statistics.rejected_insertions == 200 - sum(outcomes)


def test_reset_starts_a_new_configuration_and_zeroes_the_statistics(vp, ureg, cube, simulate):
    simulator = simulate(cube(10), vp.ConstantRadiusSampler(1 * ureg.um), maximum_spheres=10)
    statistics = simulator._cpp_statistics
    simulator.run()
    before = simulator.sphere_configuration
    assert before is simulator.sphere_configuration
    assert before.count == 10 and statistics.sphere_count == 10
    assert simulator.reset() is None
    assert before.count == 10
    assert simulator.sphere_configuration.count == 0
    assert statistics.sphere_count == 0 and statistics.attempted_insertions == 0
    simulator.run()
    # The random stream goes on: the new packing differs from the first.
    assert not np.array_equal(
        before.positions.magnitude, simulator.sphere_configuration.positions.magnitude
    )


def test_statistics_keep_a_deleted_simulator_alive(vp, ureg, cube):
    options = Options()
    options.random_seed, options.maximum_spheres = 5, 4
    simulator_domain = cube(10)
    simulator = vp.Simulator(simulator_domain, vp.ConstantRadiusSampler(1 * ureg.um), options)
    simulator.run()
    assert_valid_packing(simulator.sphere_configuration, simulator_domain)
    statistics = simulator._cpp_statistics
    del simulator
    gc.collect()
    assert statistics.sphere_count == 4 and statistics.radius_max == 1e-6


def test_options_changed_between_runs_are_seen(vp, ureg, cube, simulate):
    options = Options()
    options.maximum_spheres = 5
    simulator = simulate(cube(10), vp.ConstantRadiusSampler(0.5 * ureg.um), options=options)
    simulator.run()
    assert simulator.sphere_configuration.count == 5
    options.maximum_spheres = 12
    simulator.run()
    assert simulator.sphere_configuration.count == 12


def test_run_errors_propagate_and_keep_the_simulator_usable(vp, ureg, cube, simulate):
    # A walled box of edge 1 um has no room for a sphere of radius 0.6 um.
    simulator = simulate(cube(1, periodic=False), vp.ConstantRadiusSampler(0.6 * ureg.um))
    with pytest.raises(ValueError, match=r"^Margin is too large for the domain size\.$"):
        simulator.run()
    with pytest.raises(ValueError, match=r"^Margin is too large for the domain size\.$"):
        simulator._cpp_attempt_single_insertion()
    assert simulator._cpp_statistics.attempted_insertions == 2
    assert simulator.sphere_configuration.count == 0
