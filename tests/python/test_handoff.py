"""How a finished run reaches Python: import orders in fresh interpreters, and the results
module's part in the hand-off."""

import sys

import pytest

from helpers import run_fresh

CONVERT_ERROR = (
    "Unable to convert call argument 'binding' to Python object "
    "(#define PYBIND11_DETAILED_ERROR_MESSAGES or compile in debug mode for details)"
)

# A fresh interpreter's start: Velmora, the named modules of Velmora.binary in their order, the
# input and engine classes, and pack(edge_um, maximum_spheres) for a simulator of a bidisperse
# mixture in a periodic cube.
PACKING_START = """
        import Velmora
        from Velmora.binary import {modules}
        from Velmora.binary.rsa_inputs import DiscreteRadiusSampler, MCDomain
        from Velmora.binary.rsa_engine import Options, Simulator
        from helpers import BIDISPERSE_FRACTIONS, BIDISPERSE_RADII_UM
        from packing_checks import assert_valid_packing

        def pack(edge_um, maximum_spheres):
            ureg = Velmora.units()
            edge = edge_um * ureg.um
            domain = MCDomain(edge, edge, edge, periodic=True)
            radii = list(BIDISPERSE_RADII_UM) * ureg.um
            sampler = DiscreteRadiusSampler(radii, BIDISPERSE_FRACTIONS)
            options = Options()
            options.random_seed = 9
            options.maximum_spheres = maximum_spheres
            return domain, Simulator(domain, sampler, options)
"""


def run_packing_fresh(modules, code):
    """The output of code run in a fresh interpreter after PACKING_START with the modules."""
    return run_fresh(PACKING_START.format(modules=", ".join(modules)) + code)


def test_one_import_makes_the_package_ready():
    out = run_fresh(
        """
        import sys
        import pint
        import Velmora.packing as vp
        from Velmora.binary import unit_bridge
        print(unit_bridge.get_ureg() is pint.get_application_registry() is vp.ureg)
        print(all(f"Velmora.binary.{m}" in sys.modules for m in ("pair_analysis", "run_report")))
        ureg = vp.ureg
        domain = vp.MCDomain(8 * ureg.um, 8 * ureg.um, 8 * ureg.um, periodic=False)
        options = vp.Options()
        options.random_seed = 2
        options.maximum_spheres = 30
        result = vp.Simulator(domain, vp.ConstantRadiusSampler(0.6 * ureg.um), options).run()
        from packing_checks import assert_valid_packing
        print(assert_valid_packing(result.sphere_configuration, domain))
        print(result.statistics.sphere_count, type(result).__module__)
        """
    )
    assert out.splitlines() == ["True", "True", "30", "30 Velmora.monte_carlo.results"]


def test_after_the_one_import_signatures_name_every_class():
    out = run_fresh(
        """
        import Velmora.packing as vp
        from Velmora.binary import pair_analysis
        print(vp.Simulator.__init__.__doc__, end="")
        print(vp.Simulator._cpp_statistics.fget.__doc__, end="")
        for name in ("statistics", "sphere_configuration", "domain"):
            print(getattr(pair_analysis.Result, name).fget.__doc__, end="")
        """
    )
    assert out.splitlines() == [
        "__init__(self: Velmora.binary.rsa_engine.Simulator, "
        "domain: Velmora.binary.rsa_inputs.MCDomain, "
        "radius_sampler: Velmora.binary.rsa_inputs.RadiusSampler, "
        "options: Velmora.binary.rsa_engine.Options) -> None",
        "(self: Velmora.binary.rsa_engine.Simulator) -> Velmora.binary.run_report.Statistics",
        "(self: Velmora.binary.pair_analysis.Result) -> Velmora.binary.run_report.Statistics",
        "(self: Velmora.binary.pair_analysis.Result) -> "
        "Velmora.binary.rsa_engine.SphereConfiguration",
        "(self: Velmora.binary.pair_analysis.Result) -> Velmora.binary.rsa_inputs.MCDomain",
    ]


def test_pair_analysis_before_run_report():
    out = run_packing_fresh(
        ("pair_analysis",),
        """
        domain, simulator = pack(10, 40)
        result = simulator.run()
        print(assert_valid_packing(result.sphere_configuration, domain))
        try:
            result.statistics
        except TypeError as error:
            print("TypeError", "Statistics" in str(error))
        try:
            simulator._cpp_statistics
        except TypeError:
            print("TypeError")
        print(result.radii.shape, result.number_of_classes)
        from Velmora.binary import run_report
        print(result.statistics.sphere_count, simulator._cpp_statistics.sphere_count)
        """,
    )
    assert out.splitlines() == ["40", "TypeError True", "TypeError", "(40,) 2", "40 40"]


def test_run_without_pair_analysis_keeps_the_spheres():
    out = run_packing_fresh(
        ("run_report",),
        """
        import sys
        domain, simulator = pack(10, 25)
        try:
            simulator.run()
        except RuntimeError as error:
            print(error)
        print("Velmora.monte_carlo.results" in sys.modules)
        statistics = simulator._cpp_statistics
        print(assert_valid_packing(simulator.sphere_configuration, domain), statistics.sphere_count)
        print(statistics.packing_fraction_geometry == statistics.packing_fraction_simulator > 0)
        from Velmora.binary import pair_analysis
        result = simulator.run()
        print(result.sphere_configuration.count, type(result.binding).__name__)
        """,
    )
    assert out.splitlines() == [CONVERT_ERROR, "True", "25 25", "True", "25 Result"]


def test_a_large_packing_reads_whole_and_lives_until_its_last_holder():
    # Enough spheres that every sequence of the configuration has outgrown small blocks.
    out = run_packing_fresh(
        ("pair_analysis", "run_report"),
        """
        domain, simulator = pack(80, 40000)
        result = simulator.run()
        configuration = result.sphere_configuration
        radii = configuration.radii.magnitude
        classes = configuration.classes_index
        print(configuration.count, len(classes), configuration.positions.magnitude.shape)
        print(radii.tolist() == result.radii.tolist(), classes == result.classes.tolist())
        print(configuration.number_of_classes, sorted(set(classes)))
        ordered = sorted(radii.tolist())
        middle = (ordered[20000] + ordered[19999]) * 0.5
        print(result.statistics.radius_median == middle)
        del result
        simulator.reset()
        del simulator
        print(configuration.count, configuration.radii.magnitude.tolist() == radii.tolist())
        del configuration
        """,
    )
    assert out.splitlines() == [
        "40000 40000 (40000, 3)",
        "True True",
        "2 [0, 1]",
        "True",
        "40000 True",
    ]


@pytest.fixture
def small_run(vp, ureg, cube, simulate):
    return simulate(cube(8), vp.ConstantRadiusSampler(0.5 * ureg.um), maximum_spheres=10)


def test_run_calls_the_results_module_with_the_keyword_binding(small_run, monkeypatch):
    from Velmora.binary import pair_analysis
    from Velmora.monte_carlo import results

    calls = []
    answer = object()

    def receive(*args, **kwargs):
        calls.append((args, kwargs))
        return answer

    monkeypatch.setattr(results, "Result", receive)
    assert small_run.run() is answer
    ((args, kwargs),) = calls
    assert args == () and list(kwargs) == ["binding"]
    assert type(kwargs["binding"]) is pair_analysis.Result
    assert kwargs["binding"].sphere_configuration is small_run.sphere_configuration


def test_errors_of_the_results_module_propagate_after_the_run(small_run, monkeypatch):
    from Velmora.monte_carlo import results

    monkeypatch.setitem(sys.modules, "Velmora.monte_carlo.results", None)
    with pytest.raises(ImportError):
        small_run.run()
    assert small_run.sphere_configuration.count == 10
    monkeypatch.setitem(sys.modules, "Velmora.monte_carlo.results", results)
    monkeypatch.delattr(results, "Result")
    with pytest.raises(AttributeError):
        small_run.run()

    def refuse(binding):
        raise KeyError("refused")

    monkeypatch.setattr(results, "Result", refuse, raising=False)
    with pytest.raises(KeyError, match="refused"):
        small_run.run()
    assert small_run._cpp_statistics.sphere_count == 10
