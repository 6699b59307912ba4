from __future__ import annotations
import pint.registry
import typing
__all__: list[str] = ['get_ureg', 'set_ureg']
def get_ureg() -> typing.Any:
    ...
def set_ureg(ureg_object: typing.Any) -> None:
    ...
_ureg: pint.registry.ApplicationRegistry
