"""
Percus-Yevick mixture solver whose numerical core is native code, with pint units handled in the wrapper.
"""
from __future__ import annotations
import numpy
import numpy.typing
import typing
__all__: list[str] = ['Result', 'Solver']
class Result:
    @property
    def A_i(self) -> numpy.typing.NDArray[numpy.float64]:
        ...
    @property
    def B_i(self) -> typing.Any:
        ...
    @property
    def Cpy(self) -> numpy.typing.NDArray[numpy.float64]:
        ...
    @property
    def D_ij(self) -> typing.Any:
        ...
    @property
    def H(self) -> numpy.typing.NDArray[numpy.float64]:
        ...
    @property
    def R_ij(self) -> typing.Any:
        ...
    @property
    def S_ij(self) -> typing.Any:
        ...
    @property
    def densities(self) -> typing.Any:
        ...
    @property
    def distances(self) -> typing.Any:
        ...
    @property
    def epsilons(self) -> numpy.typing.NDArray[numpy.float64]:
        ...
    @property
    def g(self) -> numpy.typing.NDArray[numpy.float64]:
        ...
    @property
    def h(self) -> numpy.typing.NDArray[numpy.float64]:
        ...
    @property
    def p(self) -> typing.Any:
        ...
    @property
    def radii(self) -> typing.Any:
        ...
class Solver:
    def __init__(self, densities: typing.Any, radii: typing.Any, p: typing.Any) -> None:
        ...
    def compute(self, distances: typing.Any) -> Result:
        ...
