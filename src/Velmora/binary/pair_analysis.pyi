"""
Result class containing particle configuration and correlation functions
"""
from __future__ import annotations
import Velmora.binary.rsa_engine
import Velmora.binary.rsa_inputs
import Velmora.binary.run_report
import numpy
import numpy.typing
import typing
__all__: list[str] = ['Result']
class Result:
    def compute_partial_pair_correlation_function(self, n_bins: typing.SupportsInt | typing.SupportsIndex, maximum_pairs: typing.SupportsInt | typing.SupportsIndex = 1000000) -> tuple[numpy.typing.NDArray[numpy.float64], numpy.typing.NDArray[numpy.float64]]:
        """
        Compute partial pair correlation function g_ij(r) and return (centers, g_ij).
        """
    def compute_partial_pair_distances(self, maximum_pairs: typing.SupportsInt | typing.SupportsIndex) -> tuple[numpy.typing.NDArray[numpy.float64], numpy.typing.NDArray[numpy.uint64], numpy.typing.NDArray[numpy.uint64]]:
        """
        Compute all pair distances along with their class indices.
        """
    @property
    def classes(self) -> numpy.typing.NDArray[numpy.int32]:
        """
        Particle class index per particle (shape = (N)).
        """
    @property
    def domain(self) -> Velmora.binary.rsa_inputs.MCDomain:
        """
        Simulation domain object.
        """
    @property
    def number_of_classes(self) -> int:
        """
        Number of radius classes used to compute partial correlations.
        """
    @property
    def partial_volume_fractions(self) -> list[float]:
        """
        Partial volume fractions per class.
        """
    @property
    def partial_volumes(self) -> list[float]:
        """
        Partial volumes per class.
        """
    @property
    def radii(self) -> numpy.typing.NDArray[numpy.float64]:
        """
        Particle radii as a NumPy array of shape (N).
        """
    @property
    def sphere_configuration(self) -> Velmora.binary.rsa_engine.SphereConfiguration:
        """
        Sphere configuration containing positions, radii, and classes.
        """
    @property
    def statistics(self) -> Velmora.binary.run_report.Statistics:
        """
        Statistics about the simulation.
        """
