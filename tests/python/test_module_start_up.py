"""Start-up of the extension modules outside the main interpreter."""

import pytest

from helpers import PACKAGE_MODULES, run_fresh

# The probe is defined as the package's modules are; run_fresh puts its folder on the path.
MODULE_PATHS = [(f"Velmora.binary.{name}", name) for name in PACKAGE_MODULES]
MODULE_PATHS.append(("_velmora_probe", "_velmora_probe"))


@pytest.mark.parametrize("path, name", MODULE_PATHS, ids=[name for _, name in MODULE_PATHS])
def test_sub_interpreter_import_fails_at_once_and_main_interpreter_still_imports(path, name):
    # A module that waited for the interpreter lock would hang here until the child's timeout.
    out = run_fresh(
        f"""
        import importlib
        import _xxsubinterpreters as interpreters

        interpreter = interpreters.create()
        try:
            interpreters.run_string(interpreter, "import {path}")
        except interpreters.RunFailedError as error:
            print(error)
        interpreters.destroy(interpreter)
        print(importlib.import_module("{path}").__name__)
        """
    )
    assert out == f"<class 'ImportError'>: {name} supports only the main interpreter.\n{path}\n"
