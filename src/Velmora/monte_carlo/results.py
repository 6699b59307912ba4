"""Receives the result of every simulator run.

``Simulator.run()`` calls :class:`Result` with the native result as the keyword ``binding`` and
returns what it makes. The native result is an instance of ``Velmora.binary.pair_analysis.Result``.
"""


class Result:
    """A finished packing: keeps the native result and offers its members.

    ``radii``, ``classes``, ``statistics``, ``sphere_configuration``, ``domain``,
    ``number_of_classes``, ``partial_volumes``, ``partial_volume_fractions``,
    ``compute_partial_pair_distances`` and ``compute_partial_pair_correlation_function`` are
    those of ``binding``.
    """

    __slots__ = ("binding",)

    def __init__(self, *, binding):
        self.binding = binding

    def __getattr__(self, name):
        # Only names that the object itself lacks come here; `binding` is one of them while
        # the object is still being made.
        if name == "binding":
            raise AttributeError(name)
        return getattr(self.binding, name)

    def __dir__(self):
        return sorted(set(object.__dir__(self)) | set(dir(self.binding)))

    def __repr__(self):
        return (
            f"<Result: {self.binding.sphere_configuration.count} spheres, "
            f"{self.binding.number_of_classes} classes>"
        )
