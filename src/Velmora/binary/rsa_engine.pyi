"""
Random sequential addition of non overlapping spheres in a 3D box
"""
from __future__ import annotations
import Velmora.binary.rsa_inputs
import Velmora.binary.run_report
import typing
__all__: list[str] = ['Options', 'Simulator', 'SphereConfiguration']
class SphereConfiguration:
    def total_sphere_volume(self) -> typing.Any:
        """
        Compute the total volume occupied by the spheres.
        """
    @property
    def classes_index(self) -> list[int]:
        """
        Integer class index for each sphere
        """
    @property
    def count(self) -> int:
        """
        Number of spheres in the configuration.
        """
    @property
    def number_of_classes(self) -> int:
        """
        Number of distinct particle radius classes
        """
    @property
    def positions(self) -> typing.Any:
        """
        List of sphere center positions
        """
    @property
    def radii(self) -> typing.Any:
        """
        List of sphere radii
        """
class Options:
    enforce_radii_distribution: bool
    def __init__(self) -> None:
        ...
    @property
    def containment_padding(self) -> float:
        ...
    @containment_padding.setter
    def containment_padding(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> None:
        ...
    @property
    def maximum_attempts(self) -> int:
        ...
    @maximum_attempts.setter
    def maximum_attempts(self, arg0: typing.SupportsInt | typing.SupportsIndex) -> None:
        ...
    @property
    def maximum_consecutive_rejections(self) -> int:
        ...
    @maximum_consecutive_rejections.setter
    def maximum_consecutive_rejections(self, arg0: typing.SupportsInt | typing.SupportsIndex) -> None:
        ...
    @property
    def maximum_spheres(self) -> int:
        ...
    @maximum_spheres.setter
    def maximum_spheres(self, arg0: typing.SupportsInt | typing.SupportsIndex) -> None:
        ...
    @property
    def minimum_center_separation_addition(self) -> float:
        ...
    @minimum_center_separation_addition.setter
    def minimum_center_separation_addition(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> None:
        ...
    @property
    def random_seed(self) -> int:
        ...
    @random_seed.setter
    def random_seed(self, arg0: typing.SupportsInt | typing.SupportsIndex) -> None:
        ...
    @property
    def spatial_grid_cell_size(self) -> float:
        ...
    @spatial_grid_cell_size.setter
    def spatial_grid_cell_size(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> None:
        ...
    @property
    def target_packing_fraction(self) -> float:
        ...
    @target_packing_fraction.setter
    def target_packing_fraction(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> None:
        ...
class Simulator:
    def __init__(self, domain: Velmora.binary.rsa_inputs.MCDomain, radius_sampler: Velmora.binary.rsa_inputs.RadiusSampler, options: Options) -> None:
        ...
    def _cpp_attempt_single_insertion(self) -> bool:
        """
        Attempt to insert a single sphere into the simulation.
        """
    def reset(self) -> None:
        """
        Reset the simulation to its initial state.
        """
    def run(self) -> typing.Any:
        ...
    @property
    def _cpp_statistics(self) -> Velmora.binary.run_report.Statistics:
        """
        Simulation statistics
        """
    @property
    def sphere_configuration(self) -> SphereConfiguration:
        """
        Current sphere configuration
        """
