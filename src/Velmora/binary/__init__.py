"""The native extension modules of Velmora."""
