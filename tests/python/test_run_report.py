import pytest

from Velmora.binary import run_report

COUNTERS = [
    "attempted_insertions",
    "accepted_insertions",
    "rejected_insertions",
    "consecutive_rejections",
    "sphere_count",
]
VALUES = [
    "packing_fraction_geometry",
    "packing_fraction_simulator",
    "radius_min",
    "radius_max",
    "radius_mean",
    "radius_median",
    "radius_std",
    "total_runtime_seconds",
]


@pytest.fixture
def packed(vp, ureg, cube, simulate):
    simulator = simulate(cube(10), vp.ConstantRadiusSampler(1 * ureg.um), maximum_spheres=20)
    return simulator, simulator.run()


def test_module_surface():
    cls = run_report.Statistics
    assert run_report.__doc__ is None and cls.__doc__ is None
    assert [name for name in vars(run_report) if not name.startswith(("__", "_pybind11_"))] == [
        "Statistics"
    ]
    assert [
        name for name in vars(cls) if not name.startswith(("__", "_pybind11_"))
    ] == COUNTERS + VALUES + ["print"]
    for name in COUNTERS + VALUES:
        prop = getattr(cls, name)
        assert prop.__doc__ == "" and prop.fset is None and prop.fdel is None
    assert cls.print.__doc__ == "print(self: Velmora.binary.run_report.Statistics) -> None\n"


def test_values_are_ints_and_floats(packed):
    simulator, result = packed
    for statistics in (simulator._cpp_statistics, result.statistics):
        assert all(type(getattr(statistics, name)) is int for name in COUNTERS)
        assert all(type(getattr(statistics, name)) is float for name in VALUES)
        assert statistics.sphere_count == 20 and statistics.radius_median == 1e-6
        # The running mean of equal radii may end one unit in the last place off.
        assert 0.0 <= statistics.radius_std < 1e-15 * 1e-6
        assert statistics.total_runtime_seconds >= 0.0


def test_a_fresh_view_reads_zero(vp, ureg, cube, simulate):
    statistics = simulate(cube(10), vp.ConstantRadiusSampler(1 * ureg.um))._cpp_statistics
    assert [getattr(statistics, name) for name in COUNTERS] == [0] * 5
    assert [getattr(statistics, name) for name in VALUES] == [0.0] * 8


def test_simulator_view_follows_the_run_and_result_view_does_not(packed):
    simulator, result = packed
    live, frozen = simulator._cpp_statistics, result.statistics
    simulator.reset()
    assert live.sphere_count == 0 and frozen.sphere_count == 20


def test_print_writes_the_table_once(packed, capfd):
    _, result = packed
    assert result.statistics.print() is None
    lines = capfd.readouterr().out.splitlines()
    border = "+" + "-" * 32 + "+" + "-" * 17 + "+"
    assert lines[0] == lines[14] == border and lines[15] == "" and len(lines) == 16
    assert lines[1] == "| sphere count" + " " * 18 + " | " + " " * 13 + "20 |"
    with pytest.raises(TypeError):
        result.statistics.print(1)


def test_statistics_have_no_constructor_and_are_read_only(packed):
    _, result = packed
    with pytest.raises(TypeError, match="No constructor defined!$"):
        run_report.Statistics()
    for name in ("sphere_count", "radius_min", "benchmark_start_seconds"):
        with pytest.raises(AttributeError):
            setattr(result.statistics, name, 1)
    with pytest.raises(AttributeError):
        result.statistics.benchmark_start_seconds
