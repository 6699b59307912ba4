"""Everything a packing needs, ready after one line: ``import Velmora.packing``.

The import stores pint's application registry for every module of the package (``ureg``
below), imports the modules that give results and statistics their Python classes, and offers
the classes that make a run::

    import Velmora.packing as vp

    ureg = vp.ureg
    domain = vp.MCDomain(10 * ureg.um, 10 * ureg.um, 10 * ureg.um, periodic=True)
    sampler = vp.DiscreteRadiusSampler([0.5, 1.0] * ureg.um, [0.8, 0.2])
    options = vp.Options()
    options.random_seed = 1
    result = vp.Simulator(domain, sampler, options).run()
"""

import Velmora

# Imported in this order, every module finds the classes its signatures name already bound.
from Velmora.binary.rsa_inputs import (
    ConstantRadiusSampler,
    DiscreteRadiusSampler,
    MCDomain,
    RadiusSampler,
)
from Velmora.binary import run_report  # noqa: F401  (binds Statistics)
from Velmora.binary.rsa_engine import Options, Simulator, SphereConfiguration
from Velmora.binary import pair_analysis  # noqa: F401  (binds Result)

ureg = Velmora.units()

__all__ = [
    "ConstantRadiusSampler",
    "DiscreteRadiusSampler",
    "MCDomain",
    "Options",
    "RadiusSampler",
    "Simulator",
    "SphereConfiguration",
    "ureg",
]
