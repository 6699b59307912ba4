"""Radius samplers written in Python that draw as a built-in one does. The tests pack with them
against the built-in samplers, and bench/bench_rsa_run_python.py (which imports this file by its
folder) times them against the built-in ones."""

from Velmora.binary.rsa_inputs import RadiusSampler


class PythonConstantRadius(RadiusSampler):
    """ConstantRadiusSampler written in Python: one canonical draw per radius, in metres."""

    def __init__(self, radius):
        super().__init__(1)
        self.radius = radius

    def sample_radius(self, generator):
        generator.canonical_uniform()
        return self.radius

    def max_radius_hint(self, largest_radius_drawn):
        return self.radius

    def class_index_for_radius(self, radius):
        return 0
