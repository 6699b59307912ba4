"""Radius samplers written in Python: subclasses of RadiusSampler driven by the simulator."""

import bisect
import json
import math

import numpy as np
import pytest

from helpers import run_fresh
from sampler_twins import PythonConstantRadius
from Velmora.binary.rsa_inputs import (
    ConstantRadiusSampler,
    DiscreteRadiusSampler,
    GeneratorHandle,
    RadiusSampler,
)

INVALID_RADIUS = r"^radius_sampler returned an invalid radius\.$"
LENT_ONLY = "The generator is valid only during the sample_radius call it was passed to."
COUNTERS = (
    "attempted_insertions",
    "accepted_insertions",
    "rejected_insertions",
    "sphere_count",
    "packing_fraction_simulator",
    "packing_fraction_geometry",
    "radius_mean",
    "radius_median",
    "radius_std",
)


class PythonConstant(PythonConstantRadius):
    """The twin of a ConstantRadiusSampler: its radius, drawn in Python."""

    def __init__(self, built_in):
        super().__init__(built_in.radius.to("m").magnitude)


class PythonDiscrete(RadiusSampler):
    """The draws of DiscreteRadiusSampler, in Python: the running sums of the normalised
    fractions, 1.0 from the last bin that can be drawn on, and the first sum above the draw."""

    def __init__(self, built_in):
        self.radii = built_in.radii.magnitude.tolist()
        fractions = built_in.number_fractions.tolist()
        super().__init__(len(self.radii))
        self.cumulative, running = [], 0.0
        for fraction in fractions:
            running += fraction
            self.cumulative.append(running)
        drawable = [i for i, fraction in enumerate(fractions) if fraction > 0]
        self.cumulative[drawable[-1] :] = [1.0] * (len(fractions) - drawable[-1])
        self.largest = max(self.radii[i] for i in drawable)

    def sample_radius(self, generator):
        return self.radii[bisect.bisect_right(self.cumulative, generator.canonical_uniform())]

    def max_radius_hint(self, largest_radius_drawn):
        return self.largest

    def class_index_for_radius(self, radius):
        return self.radii.index(radius)


class UniformRadius(RadiusSampler):
    """Radii uniform in [low, high) metres; class 0 below the middle, 1 above."""

    def __init__(self, low=0.3e-6, high=0.9e-6, **overrides):
        super().__init__(2)
        self.low, self.high = low, high
        self.__dict__.update(overrides)

    def sample_radius(self, generator):
        return self.low + (self.high - self.low) * generator.canonical_uniform()

    def max_radius_hint(self, largest_radius_drawn):
        return self.high

    def class_index_for_radius(self, radius):
        return 0 if radius < 0.5 * (self.low + self.high) else 1


def packing(simulator):
    configuration = simulator.sphere_configuration
    return (
        configuration.positions.magnitude,
        configuration.radii.magnitude,
        configuration.classes_index,
    )


def assert_same_packing(first, second):
    (positions_a, radii_a, classes_a), (positions_b, radii_b, classes_b) = first, second
    assert np.array_equal(positions_a, positions_b)
    assert np.array_equal(radii_a, radii_b) and classes_a == classes_b


def assert_equal_lengths(configuration, count):
    assert configuration.count == count
    assert len(configuration.positions.magnitude) == len(configuration.radii.magnitude) == count
    assert len(configuration.classes_index) == count


@pytest.mark.parametrize(
    "built_in, twin",
    [
        (lambda ureg: ConstantRadiusSampler(0.6 * ureg.um), PythonConstant),
        (
            lambda ureg: DiscreteRadiusSampler([0.4, 0.3, 1.0, 0.7] * ureg.um, [3, 0, 1, 0.5]),
            PythonDiscrete,
        ),
        (lambda ureg: DiscreteRadiusSampler([0.5, 0.9] * ureg.um, [1, 0]), PythonDiscrete),
    ],
)
@pytest.mark.parametrize("enforce", [True, False])
def test_python_samplers_with_the_same_draws_pack_bit_for_bit_as_the_built_in_ones(
    vp, ureg, cube, simulate, built_in, twin, enforce
):
    sampler = built_in(ureg)
    runs = []
    for radius_sampler in (sampler, twin(sampler)):
        simulator = simulate(
            cube(9),
            radius_sampler,
            random_seed=11,
            maximum_consecutive_rejections=3000,
            enforce_radii_distribution=enforce,
        )
        result = simulator.run()
        runs.append((packing(simulator), result))
    (native, native_result), (python, python_result) = runs
    assert native_result.statistics.sphere_count > 50
    assert_same_packing(native, python)
    for name in COUNTERS:
        assert getattr(native_result.statistics, name) == getattr(python_result.statistics, name)
    assert native_result.number_of_classes == python_result.number_of_classes
    assert native_result.partial_volumes == python_result.partial_volumes


def test_a_python_sampler_packs_reproducibly_from_its_seed(vp, ureg, cube, simulate):
    packings = []
    for seed in (5, 5, 6):
        simulator = simulate(cube(12), UniformRadius(), random_seed=seed, maximum_spheres=150)
        result = simulator.run()
        assert result.number_of_classes == 2 and len(result.partial_volumes) == 2
        statistics = result.statistics
        assert statistics.packing_fraction_geometry == statistics.packing_fraction_simulator
        packings.append(packing(simulator))
    assert_same_packing(packings[0], packings[1])
    assert not np.array_equal(packings[0][1], packings[2][1])
    radii = packings[0][1]
    assert len(radii) == 150 and (radii >= 0.3e-6).all() and (radii < 0.9e-6).all()
    assert set(packings[0][2]) == {0, 1}


def test_a_sampler_made_in_the_call_lives_as_long_as_the_simulator():
    # In a fresh interpreter: a sampler freed under the simulator would crash the process.
    out = run_fresh("""
        import gc, weakref
        import Velmora.packing as vp
        from test_python_samplers import UniformRadius

        alive = []

        class Tracked(UniformRadius):
            def __init__(self):
                super().__init__()
                alive.append(weakref.ref(self))

        ureg = vp.ureg
        options = vp.Options()
        options.random_seed, options.maximum_spheres = 2, 40
        edge = 8 * ureg.um
        simulator = vp.Simulator(vp.MCDomain(edge, edge, edge, True), Tracked(), options)
        gc.collect()
        print(alive[0]() is not None)
        simulator.run()
        print(simulator.sphere_configuration.count, alive[0]().number_of_classes)
        del simulator
        gc.collect()
        print(alive[0]() is None)
        """)
    assert out.split() == ["True", "40", "2", "True"]


def test_the_generator_handle_is_valid_only_during_its_call(vp, ureg, cube, simulate):
    lent = []

    class Keeper(UniformRadius):
        def sample_radius(self, generator):
            lent.append(generator)
            if self.use_an_old_handle and len(lent) > 1:
                lent[0].canonical_uniform()
            return super().sample_radius(generator)

    sampler = Keeper(use_an_old_handle=False)
    simulate(cube(8), sampler, maximum_spheres=3).run()
    assert len(lent) == 3 and len({id(handle) for handle in lent}) == 3
    assert all(type(handle) is GeneratorHandle for handle in lent)
    for handle in lent:
        with pytest.raises(RuntimeError) as error:
            handle.canonical_uniform()
        assert str(error.value) == LENT_ONLY
    sampler.use_an_old_handle = True
    lent.clear()
    with pytest.raises(RuntimeError) as error:
        simulate(cube(8), sampler).run()
    assert str(error.value) == LENT_ONLY
    no_constructor = "^Velmora.binary.rsa_inputs.GeneratorHandle: No constructor defined!$"
    with pytest.raises(TypeError, match=no_constructor):
        GeneratorHandle()


@pytest.mark.parametrize("radius", [math.nan, 0.0, -0.0, -1e-6, math.inf, -math.inf])
@pytest.mark.parametrize(
    "trial, enforce",
    [("run", True), ("run", False), ("_cpp_attempt_single_insertion", True)],
)
def test_an_invalid_radius_is_refused_with_the_attempt_counted(
    vp, ureg, cube, simulate, radius, trial, enforce
):
    sampler = UniformRadius(low=radius, high=radius)
    simulator = simulate(cube(8), sampler, enforce_radii_distribution=enforce)
    with pytest.raises(ValueError, match=INVALID_RADIUS):
        getattr(simulator, trial)()
    statistics = simulator._cpp_statistics
    assert statistics.attempted_insertions == 1
    assert statistics.accepted_insertions == statistics.rejected_insertions == 0
    assert_equal_lengths(simulator.sphere_configuration, 0)


class Refusal(Exception):
    pass


def test_a_failing_class_index_places_nothing_and_passes_out_unchanged(vp, ureg, cube, simulate):
    raised = Refusal("no class for this radius")

    class Failing(UniformRadius):
        def class_index_for_radius(self, radius):
            self.asked += 1
            if self.asked == self.failing_call:
                raise raised
            return super().class_index_for_radius(radius)

    sampler = Failing(asked=0, failing_call=3)
    domain = cube(8)
    simulator = simulate(domain, sampler, maximum_spheres=60)
    with pytest.raises(Refusal) as error:
        simulator.run()
    assert error.value is raised and str(error.value) == "no class for this radius"
    assert_equal_lengths(simulator.sphere_configuration, 2)
    assert simulator._cpp_statistics.sphere_count == 2
    # The simulator stays usable; the fixture checks the finished packing for overlaps.
    result = simulator.run()
    assert_equal_lengths(simulator.sphere_configuration, 60)
    statistics = result.statistics
    assert statistics.packing_fraction_geometry == statistics.packing_fraction_simulator


def returns(method, value):
    """A UniformRadius whose `method` returns `value`."""
    return type("Returning", (UniformRadius,), {method: lambda self, *args: value})()


@pytest.mark.parametrize(
    "sampler, error, message",
    [
        (
            lambda ureg: returns("sample_radius", 0.5 * ureg.um),
            TypeError,
            "sample_radius must return a float in metres, not Quantity.",
        ),
        (
            lambda ureg: returns("sample_radius", "0.5e-6"),
            TypeError,
            "sample_radius must return a float in metres, not str.",
        ),
        (
            lambda ureg: returns("max_radius_hint", 1 * ureg.um),
            TypeError,
            "max_radius_hint must return a float in metres, not Quantity.",
        ),
        (
            lambda ureg: returns("max_radius_hint", None),
            TypeError,
            "max_radius_hint must return a float in metres, not NoneType.",
        ),
        (
            lambda ureg: returns("class_index_for_radius", 1.0),
            TypeError,
            "class_index_for_radius must return an int, not float.",
        ),
        (
            lambda ureg: returns("class_index_for_radius", 2),
            ValueError,
            "class_index_for_radius returned 2, not a class in [0, number_of_classes).",
        ),
        (
            lambda ureg: returns("class_index_for_radius", -1),
            ValueError,
            "class_index_for_radius returned -1, not a class in [0, number_of_classes).",
        ),
        (
            lambda ureg: returns("class_index_for_radius", 2**70),
            ValueError,
            f"class_index_for_radius returned {2**70}, not a class in [0, number_of_classes).",
        ),
        (
            lambda ureg: type("Bare", (RadiusSampler,), {})(1),
            TypeError,
            "A RadiusSampler subclass must implement sample_radius.",
        ),
        (
            lambda ureg: type("NoHint", (RadiusSampler,), {"sample_radius": lambda s, g: 1e-6})(1),
            TypeError,
            "A RadiusSampler subclass must implement max_radius_hint.",
        ),
    ],
)
def test_what_the_python_methods_return_is_checked(
    vp, ureg, cube, simulate, sampler, error, message
):
    simulator = simulate(cube(8), sampler(ureg))
    with pytest.raises(error) as raised:
        simulator.run()
    assert str(raised.value) == message
    assert_equal_lengths(simulator.sphere_configuration, 0)


def test_plain_numbers_of_other_kinds_are_taken(vp, ureg, cube, simulate):
    sampler = type(
        "Numbers",
        (UniformRadius,),
        {
            "max_radius_hint": lambda self, largest: 1,
            "class_index_for_radius": lambda self, radius: np.int64(1),
            "sample_radius": lambda self, generator: np.float64(0.5e-6),
        },
    )()
    simulator = simulate(cube(8), sampler, maximum_spheres=5)
    simulator.run()
    assert simulator.sphere_configuration.classes_index == [1] * 5


def test_what_subclasses_may_and_may_not_do(vp, ureg):
    for built_in in (ConstantRadiusSampler, DiscreteRadiusSampler):
        with pytest.raises(TypeError, match="is not an acceptable base type$"):
            type("Derived", (built_in,), {"sample_radius": lambda self, generator: 1e-6})
    for own_count in (3, property(lambda self: 3)):
        with pytest.raises(TypeError) as error:
            type("OwnCount", (UniformRadius,), {"number_of_classes": own_count})
        assert str(error.value) == (
            "number_of_classes is set by RadiusSampler.__init__(self, number_of_classes), "
            "not defined on a subclass."
        )
    for count in (0, 2**31 + 1):
        with pytest.raises(ValueError, match=r"^number_of_classes must be between 1 and "):
            type("Counted", (RadiusSampler,), {})(count)
    with pytest.raises(TypeError):
        type("Counted", (RadiusSampler,), {})(-1)
    assert type("Counted", (RadiusSampler,), {})(2**31).number_of_classes == 2**31
    with pytest.raises(TypeError, match=r"__init__\(\) must be called when overriding __init__"):
        type("Forgetful", (UniformRadius,), {"__init__": lambda self: None})()
    sampler = UniformRadius()
    sampler.extra = 1
    with pytest.raises(AttributeError):
        sampler.number_of_classes = 3
    assert isinstance(sampler, RadiusSampler) and sampler.number_of_classes == 2


def test_a_sampler_cannot_reset_or_rerun_its_simulator_inside_a_trial():
    # In a fresh interpreter: a reset from inside a trial would pull the configuration and the
    # grid away from under it and crash the process.
    out = run_fresh("""
        import json
        import Velmora.packing as vp
        from test_python_samplers import UniformRadius

        ureg = vp.ureg
        outcomes = []
        for hook in ("sample_radius", "max_radius_hint", "class_index_for_radius"):
            for call in ("reset", "run", "_cpp_attempt_single_insertion"):

                def reaching(self, *arguments, hook=hook, call=call):
                    getattr(simulator, call)()
                    return getattr(UniformRadius, hook)(self, *arguments)

                sampler = type("Reaching", (UniformRadius,), {hook: reaching})()
                options = vp.Options()
                options.random_seed, options.maximum_spheres = 1, 10
                edge = 8 * ureg.um
                simulator = vp.Simulator(vp.MCDomain(edge, edge, edge, True), sampler, options)
                try:
                    simulator.run()
                except RuntimeError as error:
                    configuration = simulator.sphere_configuration
                    lengths = {len(configuration.radii.magnitude), len(configuration.classes_index),
                               len(configuration.positions.magnitude), configuration.count}
                    outcomes.append([hook, call, str(error), sorted(lengths)])
        print(json.dumps(outcomes))
        """)
    outcomes = json.loads(out.splitlines()[-1])
    assert len(outcomes) == 9
    for hook, call, message, lengths in outcomes:
        assert message == f"Simulator.{call} cannot be called while the simulator runs.", hook
        assert lengths == [0], hook
