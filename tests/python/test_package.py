"""The package as installed: its version and its typing stubs."""

import pathlib
import subprocess
import sys
import tomllib

import Velmora
import Velmora.binary
from helpers import REPOSITORY

COMMITTED_STUBS = REPOSITORY / "src" / "Velmora" / "binary"
REGENERATE = (
    "the stubs in src/Velmora/binary differ from the installed modules: after installing the "
    "package (tools/setup-venv test), run `.venv/bin/python tools/generate-stubs` and commit the "
    ".pyi files"
)


def test_version_is_that_of_pyproject():
    with (REPOSITORY / "pyproject.toml").open("rb") as stream:
        assert Velmora.__version__ == tomllib.load(stream)["project"]["version"]


def test_committed_stubs_match_the_installed_modules(tmp_path):
    completed = subprocess.run(
        [sys.executable, str(REPOSITORY / "tools" / "generate-stubs"), "--output", str(tmp_path)],
        capture_output=True,
        text=True,
        timeout=120,
    )
    assert completed.returncode == 0, completed.stderr
    generated = {path.name: path.read_text() for path in tmp_path.glob("*.pyi")}
    committed = {path.name: path.read_text() for path in COMMITTED_STUBS.glob("*.pyi")}
    assert sorted(generated) == sorted(committed), REGENERATE
    for name, text in generated.items():
        assert text == committed[name], f"{name}: {REGENERATE}"
        compile(text, name, "exec")  # a stub is valid Python


def test_every_module_has_its_stub_in_the_package():
    # An editable install keeps the stubs and the marker in the source folders, which are then on
    # the package's path too.
    folders = [pathlib.Path(folder) for folder in Velmora.binary.__path__]
    modules = {path.name.split(".")[0] for folder in folders for path in folder.glob("*.so")}
    assert {path.stem for folder in folders for path in folder.glob("*.pyi")} == modules
    assert {path.stem for path in COMMITTED_STUBS.glob("*.pyi")} == modules
    assert any((pathlib.Path(folder) / "py.typed").is_file() for folder in Velmora.__path__)
