"""Cycles through native code: a radius sampler written in Python that holds the simulator it
feeds is kept alive by that simulator's native side, and the collector frees both. Each case runs
in a fresh interpreter, where a leak shows in weak references and in the resident size, and where
a crash fails the test instead of the test run."""

import gc
import json
import textwrap

import pytest

from helpers import run_fresh
from sampler_twins import PythonConstantRadius

CLEARED = "Simulator.{} cannot be called after the garbage collector cleared the simulator."
REFUSING = ("run", "reset", "_cpp_attempt_single_insertion")


class ConstantDraws(PythonConstantRadius):
    """The draws of ConstantRadiusSampler(0.5 um), in Python; `collect_every` > 0 runs the
    collector inside every so many draws, while the simulator runs."""

    def __init__(self, collect_every=0):
        super().__init__(0.5e-6)
        self.collect_every, self.draws = collect_every, 0

    def sample_radius(self, generator):
        radius = super().sample_radius(generator)
        self.draws += 1
        if self.collect_every and self.draws % self.collect_every == 0:
            gc.collect()
        return radius


# What a fresh interpreter starts with: simulator(sampler, edge_um, spheres) on a periodic cube,
# seed 1; tp_clear(object) calls the collector's clear function of the object's type.
PRELUDE = """
    import ctypes, gc, json, weakref
    import Velmora.packing as vp
    from test_collected_cycles import ConstantDraws

    def simulator(sampler, edge_um=12, spheres=300, cls=vp.Simulator):
        edge = edge_um * vp.ureg.um
        options = vp.Options()
        options.random_seed, options.maximum_spheres = 1, spheres
        return cls(vp.MCDomain(edge, edge, edge, True), sampler, options)

    get_slot = ctypes.pythonapi.PyType_GetSlot
    get_slot.restype, get_slot.argtypes = ctypes.c_void_p, [ctypes.py_object, ctypes.c_int]

    def tp_clear(instance):
        Py_tp_clear = 51
        clear = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.py_object)(get_slot(type(instance), Py_tp_clear))
        assert clear(instance) == 0
    """


def fresh(code):
    """The JSON value printed last by the prelude and code run in a fresh interpreter."""
    return json.loads(run_fresh(textwrap.dedent(PRELUDE) + textwrap.dedent(code)).splitlines()[-1])


# Ways in which a sampler holds its simulator.
CYCLES = {
    "attribute": """
        sampler = ConstantDraws()
        made = simulator(sampler)
        sampler.simulator = made
        """,
    "bound method": """
        sampler = ConstantDraws()
        made = simulator(sampler)
        sampler.run = made.run
        """,
    "subclass of Simulator holding its sampler": """
        class Holding(vp.Simulator):
            pass

        sampler = ConstantDraws()
        made = simulator(sampler, cls=Holding)
        made.sampler, sampler.simulator = sampler, made
        """,
    "statistics view": """
        sampler = ConstantDraws()
        made = simulator(sampler)
        sampler.statistics = made._cpp_statistics
        """,
    "result and simulator": """
        sampler = ConstantDraws()
        made = simulator(sampler)
        sampler.simulator, sampler.result = made, made.run()
        """,
}


@pytest.mark.parametrize("cycle", CYCLES.values(), ids=CYCLES.keys())
def test_samplers_holding_their_simulators_are_collected(cycle):
    alive = fresh(
        """
        references = []
        for _ in range(5):
        """
        + "\n".join("    " + line for line in cycle.splitlines())
        + """
            made.run()
            references += [weakref.ref(sampler), weakref.ref(made)]
            del sampler, made
        gc.collect()
        print(json.dumps(sum(reference() is not None for reference in references)))
        """
    )
    assert alive == 0


def test_the_resident_size_stays_flat_over_thirty_collected_simulators():
    # Each simulator holds 20 000 spheres and their grid, about 3 MB; uncollected, thirty of them
    # grow the process by some 90 MB.
    grown_kb = fresh("""
        import resource

        def run_one():
            sampler = ConstantDraws()
            sampler.simulator = simulator(sampler, edge_um=60, spheres=20000)
            assert sampler.simulator.run().statistics.sphere_count == 20000
            del sampler
            gc.collect()

        def peak_kb():
            return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss

        for _ in range(3):
            run_one()
        before = peak_kb()
        for _ in range(27):
            run_one()
        print(json.dumps(peak_kb() - before))
        """)
    assert grown_kb < 10_000


def test_runs_collecting_inside_their_sampler_keep_their_bits():
    # The collector visits the simulator while it runs (from inside its own sampler): the packing
    # stays that of the built-in sampler with the same draws.
    same, count = fresh("""
        from Velmora.binary.rsa_inputs import ConstantRadiusSampler

        def packing(sampler):
            made = simulator(sampler, spheres=400)
            if isinstance(sampler, ConstantDraws):
                sampler.simulator = made
            made.run()
            configuration = made.sphere_configuration
            return (
                configuration.positions.magnitude.tobytes(),
                configuration.radii.magnitude.tobytes(),
                configuration.classes_index,
            )

        native = packing(ConstantRadiusSampler(0.5 * vp.ureg.um))
        collecting = packing(ConstantDraws(collect_every=25))
        print(json.dumps([native == collecting, len(native[2])]))
        """)
    assert same and count == 400


# Samplers of a simulator whose clear function is called: only a Python sampler that this
# simulator alone holds is dropped (and freed); a native sampler (whose Python object nothing
# holds) and a Python one shared with another simulator stay, and the simulator works on.
SAMPLERS = {
    "python, held alone": ("ConstantDraws()", True, False),
    "native": ("vp.ConstantRadiusSampler(0.5 * vp.ureg.um)", False, False),
    "python, shared": ("shared", False, True),
}


@pytest.mark.parametrize("sampler, dropped, sampler_alive", SAMPLERS.values(), ids=SAMPLERS.keys())
def test_a_cleared_simulator_refuses_what_needs_its_sampler(sampler, dropped, sampler_alive):
    outcome = fresh(
        f"""
        shared = ConstantDraws()
        other = simulator(shared)
        sampler = {sampler}
        watched = weakref.ref(sampler)
        made = simulator(sampler)
        assert made._cpp_attempt_single_insertion()
        del sampler
        tp_clear(made)
        outcome = {{"sampler alive": watched() is not None}}
        for method in {REFUSING!r}:
            try:
                getattr(made, method)()
            except RuntimeError as error:
                outcome[method] = str(error)
            else:
                outcome[method] = None
        outcome["count"] = made.sphere_configuration.count
        outcome["attempts"] = made._cpp_statistics.attempted_insertions
        other.run()
        del made
        gc.collect()
        print(json.dumps(outcome))
        """
    )
    # A refused simulator keeps the sphere and the trial made before the clear; one that works
    # on has run, reset and made one trial into the empty box since.
    assert outcome == {
        "sampler alive": sampler_alive,
        **{method: CLEARED.format(method) if dropped else None for method in REFUSING},
        "count": 1,
        "attempts": 1,
    }


def test_a_cleared_statistics_view_lets_its_simulator_go_and_refuses_reads():
    outcome = fresh("""
        made = simulator(ConstantDraws())
        made.run()
        view = made._cpp_statistics
        tp_clear(view)
        fresh_view = made._cpp_statistics
        outcome = [fresh_view is not view, fresh_view.sphere_count]
        try:
            view.sphere_count
        except TypeError as error:
            outcome.append(str(error))
        watched = weakref.ref(made)
        del made, fresh_view
        outcome.append(watched() is None)
        print(json.dumps(outcome))
        """)
    assert outcome == [True, 300, "Statistics object is not initialized.", True]


def test_a_shared_sampler_is_collected_once_one_simulator_holds_it():
    # While two simulators share one reference to the sampler, neither may report it; once the
    # other simulator is gone, the cycle is collected.
    alive = fresh("""
        sampler = ConstantDraws()
        keeper, held = simulator(sampler), simulator(sampler)
        sampler.simulator = held
        references = [weakref.ref(sampler), weakref.ref(held)]
        del sampler, held
        gc.collect()
        assert keeper.run().statistics.sphere_count == 300
        del keeper
        gc.collect()
        print(json.dumps([reference() is not None for reference in references]))
        """)
    assert alive == [False, False]


def test_a_reachable_sampler_keeps_the_simulators_that_share_it():
    # Only a local variable, which the collector does not see, holds the sampler; the two
    # simulators that share its one reference are reached through it alone. Were each to report
    # that reference, the collector would count it twice, take the sampler for garbage and clear
    # it and its simulators.
    outcome = fresh("""
        def run_both():
            sampler = ConstantDraws()
            sampler.simulators = [simulator(sampler), simulator(sampler)]
            gc.collect()
            return [made.run().statistics.sphere_count for made in sampler.simulators]

        print(json.dumps(run_both()))
        """)
    assert outcome == [300, 300]
