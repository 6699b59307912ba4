"""Velmora: packings of hard spheres, their pair correlations, Percus-Yevick mixtures and
analytical polydisperse domains."""

from importlib import metadata as _metadata

# The version is written once, in pyproject.toml; the installed distribution carries it.
__version__ = _metadata.version("velmora")


def units():
    """Store pint's application registry in the unit registry module and return it."""
    import pint

    from Velmora.binary import unit_bridge

    registry = pint.get_application_registry()
    unit_bridge.set_ureg(registry)
    return registry
