"""
            Polydisperse cubic domain (analytical) with unit handling performed in the pybind11 wrapper.

            This module exposes a native implementation of a cubic simulation domain containing a
            polydisperse population of spherical particles. The numerical core operates in
            base SI units (meters), while the Python interface accepts and returns Pint quantities.

            Key conventions
            ---------------
            - All lengths are stored internally in meters.
            - Radii arrays are returned as Pint quantities in meters.
            - Volumes are returned as Pint quantities in meter**3.
            - Number densities are returned as Pint quantities in 1/meter**3.
            - Fractions (number fractions and volume fractions) are dimensionless NumPy arrays.

            The domain is specified by:
            - size: cubic side length
            - radii: per bin particle radii
            - volume_fraction: total occupied volume fraction
            - number_fractions: per bin number fractions (normalized to sum to 1)

            The class provides deterministic conversion from fractional counts to integer
            particle counts using the configured rounding mode.
        
"""
from __future__ import annotations
import numpy
import numpy.typing
import typing
__all__: list[str] = ['PYDomain', 'RoundingMode']
class RoundingMode:
    """
                    Rounding mode used when converting expected (non integer) particle counts to integers.
    
                    Values
                    ------
                    floor
                        Always round down (equivalent to numpy.floor).
                    round
                        Round to nearest integer (halves are rounded away from zero, as llround does).
    
                    Notes
                    -----
                    This affects:
                    - number_of_particles_total
                    - number_of_particles_per_radius
                    - particle_densities_per_radius
                    - particle_density_total
                
    
    Members:
    
      floor
    
      round
    """
    __members__: typing.ClassVar[dict[str, RoundingMode]]
    floor: typing.ClassVar[RoundingMode]
    round: typing.ClassVar[RoundingMode]
    @typing.overload
    def __eq__(self, other: RoundingMode) -> bool:
        ...
    @typing.overload
    def __eq__(self, other: typing.Any) -> bool:
        ...
    def __getstate__(self) -> int:
        ...
    def __hash__(self) -> int:
        ...
    def __index__(self) -> int:
        ...
    def __init__(self, value: typing.SupportsInt | typing.SupportsIndex) -> None:
        ...
    def __int__(self) -> int:
        ...
    @typing.overload
    def __ne__(self, other: RoundingMode) -> bool:
        ...
    @typing.overload
    def __ne__(self, other: typing.Any) -> bool:
        ...
    def __repr__(self) -> str:
        ...
    def __setstate__(self, state: typing.SupportsInt | typing.SupportsIndex) -> None:
        ...
    def __str__(self) -> str:
        ...
    @property
    def name(self) -> str:
        ...
    @property
    def value(self) -> int:
        ...
class PYDomain:
    """
                Cubic simulation domain containing a polydisperse population of spherical particles.
    
                The numerical core stores all lengths in meters and all fractions as dimensionless
                floating point values. The wrapper converts Pint quantities to meters on input and
                reconstructs Pint quantities on output.
    
                Parameters
                ----------
                size : pint.Quantity
                    Side length of the cubic domain. Converted to meters internally.
                radii : pint.Quantity[ndarray]
                    One dimensional array of particle radii defining the bins. Converted to meters internally.
                volume_fraction : float
                    Total occupied volume fraction (dimensionless). Typical range is (0, 1].
                number_fractions : array_like of float
                    Number fractions per bin. Must be non negative and sum to a positive value. The
                    constructor normalizes them to sum to 1.
                rounding_mode : RoundingMode, default=floor
                    Rounding mode used when converting expected counts to integers.
    
                Notes
                -----
                - The model assumes a single specification mechanism: number fractions plus a total
                volume fraction. If you later support alternative specifications (densities, volume
                fractions), expose them explicitly as different constructors to avoid ambiguous states.
                - All returned arrays are NumPy arrays. Quantities are returned as Pint quantities with
                SI units (meter, meter**3, 1/meter**3).
                
    """
    def __init__(self, size: typing.Any, radii: typing.Any, volume_fraction: typing.Any, number_fractions: typing.Any, rounding_mode: RoundingMode = RoundingMode.floor) -> None:
        """
                        Create a polydisperse cubic domain.
        
                        All unit conversion is performed by the wrapper:
                        - `size` and `radii` must be Pint quantities convertible to meters.
                        - `volume_fraction` and `number_fractions` are dimensionless.
        
                        Returns
                        -------
                        PYDomain
                            A configured domain instance.
        """
    def bins_table(self, precision: typing.SupportsInt | typing.SupportsIndex = 6) -> str:
        """
                        Return the per bin table as a string.
        
                        Parameters
                        ----------
                        precision : int, default=6
                            Significant digits used for numeric formatting.
        
                        Returns
                        -------
                        str
                            Formatted table in base units.
        """
    def print_bins(self, precision: typing.SupportsInt | typing.SupportsIndex = 6) -> None:
        """
                        Print a per bin table describing the polydisperse population.
        
                        The table is printed in base units and includes:
                        - radius (m)
                        - per particle volume (m^3)
                        - number fraction (dimensionless)
                        - volume fraction (dimensionless)
                        - particle count (integer)
                        - number density (1/m^3)
        
                        Parameters
                        ----------
                        precision : int, default=6
                            Significant digits used for numeric formatting.
        
                        Returns
                        -------
                        None
        """
    def sample_radii(self, number_of_samples: typing.SupportsInt | typing.SupportsIndex, seed: typing.Any = None) -> typing.Any:
        """
                        Sample particle radii according to number_fractions.
        
                        Parameters
                        ----------
                        number_of_samples : int
                            Number of radii draws.
                        seed : Optional[int]
                            RNG seed. If None, a non deterministic seed is used.
        
                        Returns
                        -------
                        pint.Quantity[ndarray]
                            One dimensional Pint quantity array of sampled radii in meters.
        """
    @property
    def mean_particle_volume_number_weighted(self) -> typing.Any:
        """
                        Number weighted mean particle volume.
        
                        Returns
                        -------
                        pint.Quantity
                            Mean per particle volume in meter**3 computed using number_fractions as weights.
        """
    @property
    def number_fractions(self) -> numpy.typing.NDArray[numpy.float64]:
        """
                        Per bin number fractions.
        
                        Returns
                        -------
                        numpy.ndarray
                            One dimensional array of number fractions (dimensionless). Always normalized to sum to 1.
        """
    @property
    def number_of_particles_per_radius(self) -> numpy.typing.NDArray[numpy.int64]:
        """
                        Per bin integer particle counts.
        
                        Returns
                        -------
                        numpy.ndarray
                            One dimensional integer array of particle counts per radius bin.
        """
    @property
    def number_of_particles_total(self) -> int:
        """
                        Total inferred particle count.
        
                        This is computed from:
                        - total_particle_volume = volume_fraction * volume
                        - mean_particle_volume_number_weighted
                        and then rounded according to rounding_mode.
        
                        Returns
                        -------
                        int
                            Total integer particle count.
        """
    @property
    def particle_densities_per_radius(self) -> typing.Any:
        """
                        Per bin number densities.
        
                        Returns
                        -------
                        pint.Quantity[ndarray]
                            One dimensional array of number densities in 1/meter**3.
        """
    @property
    def particle_density_total(self) -> typing.Any:
        """
                        Total number density over all bins.
        
                        Returns
                        -------
                        pint.Quantity
                            Total number density in 1/meter**3.
        """
    @property
    def particle_volumes(self) -> typing.Any:
        """
                        Per bin particle volumes.
        
                        Returns
                        -------
                        pint.Quantity[ndarray]
                            One dimensional array of per particle volumes in meter**3 computed as (4/3)π r^3.
        """
    @property
    def radii(self) -> typing.Any:
        """
                        Particle radii bins.
        
                        Returns
                        -------
                        pint.Quantity[ndarray]
                            One dimensional Pint quantity array of radii in meters.
        """
    @property
    def size(self) -> typing.Any:
        """
                        PYDomain side length.
        
                        Returns
                        -------
                        pint.Quantity
                            The cubic side length as a Pint quantity in meters.
        """
    @property
    def total_particle_volume(self) -> typing.Any:
        """
                        Total occupied particle volume.
        
                        Returns
                        -------
                        pint.Quantity
                            Total occupied volume in meter**3 computed as volume_fraction * volume.
        """
    @property
    def volume(self) -> typing.Any:
        """
                        PYDomain volume.
        
                        Returns
                        -------
                        pint.Quantity
                            Total cubic volume in meter**3.
        """
    @property
    def volume_fraction(self) -> float:
        """
                        Total occupied volume fraction.
        
                        Returns
                        -------
                        float
                            Dimensionless occupied volume fraction used to infer total particle volume.
        """
    @property
    def volume_fraction_per_radius(self) -> numpy.typing.NDArray[numpy.float64]:
        """
                        Per bin occupied volume fractions.
        
                        Returns
                        -------
                        numpy.ndarray
                            One dimensional array of per bin volume fractions (dimensionless).
        """
