"""
Boxes and radius samplers for the random sequential addition simulator
"""
from __future__ import annotations
import numpy
import numpy.typing
import typing
__all__: list[str] = ['ConstantRadiusSampler', 'DiscreteRadiusSampler', 'GeneratorHandle', 'MCDomain', 'RadiusSampler']
class MCDomain:
    """
    Rectangular box [0, length_x) x [0, length_y) x [0, length_z), periodic or walled.
    """
    def __init__(self, length_x: typing.Any, length_y: typing.Any, length_z: typing.Any, periodic: bool) -> None:
        """
        Box with the given edges (pint lengths); periodic boundaries when periodic is True, hard walls when False.
        """
    @property
    def length_x(self) -> typing.Any:
        """
        Edge along x.
        """
    @property
    def length_y(self) -> typing.Any:
        """
        Edge along y.
        """
    @property
    def length_z(self) -> typing.Any:
        """
        Edge along z.
        """
    @property
    def periodic(self) -> bool:
        """
        True for periodic boundaries, False for hard walls.
        """
    @property
    def volume(self) -> typing.Any:
        """
        Volume of the box, the product of its edges.
        """
class RadiusSampler:
    """
    Radius source of a Simulator: one of the built-in samplers, or a Python subclass that calls RadiusSampler.__init__(self, number_of_classes) and defines sample_radius(self, generator), the next radius as a float in metres (a pint quantity is refused), drawn with generator.canonical_uniform() so that the run is reproducible from its seed (the generator is valid only during the call); max_radius_hint(self, largest_radius_drawn), a radius in metres that the neighbour grid shall accommodate; and class_index_for_radius(self, radius), the class in [0, number_of_classes) of a placed sphere of that radius in metres. The built-in samplers cannot be subclassed.
    """
    @classmethod
    def __init_subclass__(cls: type) -> None:
        ...
    def __init__(self, number_of_classes: typing.SupportsInt | typing.SupportsIndex) -> None:
        """
        Sampler of a Python subclass, with 1 to 2147483648 classes.
        """
    @property
    def number_of_classes(self) -> int:
        """
        Number of radius classes the sampler assigns.
        """
class ConstantRadiusSampler(RadiusSampler):
    """
    Every sphere has the same radius; one class, 0.
    """
    def __init__(self, radius: typing.Any) -> None:
        """
        Sampler of one radius (a pint length).
        """
    @property
    def radius(self) -> typing.Any:
        """
        The radius of every sphere.
        """
class DiscreteRadiusSampler(RadiusSampler):
    """
    Radius bins drawn by number fraction; the spheres of bin i are of class i.
    """
    def __init__(self, radii: typing.Any, number_fractions: typing.Any) -> None:
        """
        Sampler of distinct radii (pint lengths), each drawn with its number fraction; the fractions are divided by their sum.
        """
    @property
    def number_fractions(self) -> numpy.typing.NDArray[numpy.float64]:
        """
        The number fraction of each bin, normalised to sum 1.
        """
    @property
    def radii(self) -> typing.Any:
        """
        The radius of each bin.
        """
class GeneratorHandle:
    """
    The simulator's own generator, passed to the sample_radius of a Python RadiusSampler and valid only during that call; only the simulator makes them.
    """
    def canonical_uniform(self) -> float:
        """
        Uniform float in [0, 1) from one 64-bit output of the generator: the output rounded to the nearest double times 2**-64, 1 replaced by the largest float below 1; the draw of the built-in samplers.
        """
