import csv
import os
import shutil
import subprocess
import sys

import numpy as np
import pytest

from helpers import EXAMPLES, REPOSITORY, load_example, run_example, run_fresh
from packing_checks import assert_valid_packing

EXAMPLE = "pack_spheres.py"


def test_example_writes_the_table_and_the_plot(tmp_path):
    outdir = tmp_path / "new" / "folder"
    completed = run_example(EXAMPLE, outdir, "--seed", 5, "--edge", 9, "--bins", 30)
    assert completed.returncode == 0, completed.stderr
    lines = completed.stdout.splitlines()
    assert lines[0].startswith("+---") and lines[1].startswith("| sphere count")
    assert any(line.startswith("class 1 (radius 1.0 µm): ") for line in lines)
    with (outdir / "pair_correlation.csv").open() as stream:
        rows = list(csv.reader(stream))
    assert rows[0] == ["r_m", "g_00", "g_01", "g_11"]
    assert len(rows) == 31
    assert all(len(row) == 4 and all(float(v) >= 0 for v in row) for row in rows[1:])
    assert (outdir / "pair_correlation.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    # The example's packing, made again in this process from the same seed: valid, and the
    # source of the table.
    example = load_example(EXAMPLE)
    result = example.pack(5, 9.0)
    assert assert_valid_packing(result.sphere_configuration, result.domain) > 0
    _, g = result.compute_partial_pair_correlation_function(30, maximum_pairs=0)
    table = np.array([[float(v) for v in row[1:]] for row in rows[1:]])
    assert np.array_equal(table, np.stack([g[0, 0], g[0, 1], g[1, 1]], axis=1))
    # The same seed gives the same table.
    again = tmp_path / "again"
    assert run_example(EXAMPLE, again, "--seed", 5, "--edge", 9, "--bins", 30).returncode == 0
    assert (again / "pair_correlation.csv").read_text() == (
        outdir / "pair_correlation.csv"
    ).read_text()


# Settings that cannot give a result, each with the message of its usage error; OUTDIR is a new
# folder unless the row names another ("file": an existing file, "in file": a folder inside it,
# None: no OUTDIR at all).
EDGE_TOO_SMALL = (
    "--edge must be at least 2.38 µm, so that a second sphere of radius 1.0 µm finds room beside "
    "the first (g_ij(r) needs two spheres)"
)
EDGE_TOO_LARGE = (
    "--edge must be at most 210 µm: a larger cube is not saturated within the 2000000 spheres "
    "that a run places at most"
)
SEED_NOT_POSITIVE = "--seed must be a positive integer (0 would draw a seed at random)"
SEED_TOO_LARGE = (
    "--seed must be at most 2^64 - 1 = 18446744073709551615, the largest seed of the generator"
)
BINS_NOT_POSITIVE = "--bins must be a positive integer"
BINS_BEYOND_MEMORY = (
    "--bins must be at most {largest_bins}: each bin takes about 200 bytes, and the machine has "
    "{memory_gb:.1f} GB of memory"
)
BAD_SETTINGS = [
    # A cube that holds a single sphere: the pair analysis would fail after the packing.
    ("new", ["--edge", 1], EDGE_TOO_SMALL),
    # Just below the bound, where two spheres of 1 µm fit, but the second one finds its room
    # only rarely within the trials that the stop rule allows.
    ("new", ["--edge", 2.37], EDGE_TOO_SMALL),
    ("new", ["--edge", -1], EDGE_TOO_SMALL),
    ("new", ["--edge", "nan"], EDGE_TOO_SMALL),
    ("new", ["--edge", 211], EDGE_TOO_LARGE),
    ("new", ["--edge", "inf"], EDGE_TOO_LARGE),
    ("new", ["--seed", 0], SEED_NOT_POSITIVE),
    ("new", ["--seed", -3], SEED_NOT_POSITIVE),
    ("new", ["--seed", 2**64], SEED_TOO_LARGE),
    ("new", ["--bins", 0], BINS_NOT_POSITIVE),
    ("new", ["--bins", 2**62], BINS_BEYOND_MEMORY),
    ("new", ["--bins", 2**64], BINS_BEYOND_MEMORY),
    ("new", ["--edge", "wide"], "argument --edge: invalid float value: 'wide'"),
    ("file", [], "OUTDIR {outdir} is not a folder: name a new folder or an existing one"),
    ("in file", [], "OUTDIR {outdir} cannot be made: {file} is not a folder"),
    (None, [], "the following arguments are required: OUTDIR"),
]


@pytest.mark.parametrize(("outdir", "arguments", "message"), BAD_SETTINGS)
def test_example_refuses_a_setting_that_gives_no_result(tmp_path, outdir, arguments, message):
    file = tmp_path / "file"
    file.write_text("")
    folders = {"new": tmp_path / "new", "file": file, "in file": file / "folder", None: None}
    folder = folders[outdir]
    completed = run_example(EXAMPLE, *([folder] if folder else []), *arguments)
    memory = os.sysconf("SC_PHYS_PAGES") * os.sysconf("SC_PAGE_SIZE")
    expected = message.format(
        outdir=folder, file=file, largest_bins=memory // 200, memory_gb=memory / 1e9
    )
    assert completed.returncode == 2 and completed.stdout == ""
    lines = completed.stderr.splitlines()
    assert lines[0].startswith("usage: pack_spheres.py [-h]")
    assert lines[-1] == f"pack_spheres.py: error: {expected}"
    # Refused before anything was made.
    assert list(tmp_path.iterdir()) == [file]


def test_example_packs_the_smallest_cube_it_accepts():
    # Seed 22 draws two spheres of 1 µm first, the pair for which such a cube is the tightest.
    example = load_example(EXAMPLE)
    assert example.smallest_edge_um() == 2.38
    result = example.pack(22, 2.38)
    assert result.classes[:2].tolist() == [1, 1]
    assert result.sphere_configuration.count >= 2
    _, g = result.compute_partial_pair_correlation_function(10, maximum_pairs=0)
    assert g.shape == (2, 2, 10)


def test_example_help_gives_every_default_and_what_is_fixed():
    completed = run_example(EXAMPLE, "--help")
    assert completed.returncode == 0 and completed.stderr == ""
    text = " ".join(completed.stdout.split())
    for phrase in (
        "usage: pack_spheres.py [-h] [--seed N] [--edge MICROMETRES] [--bins N] OUTDIR",
        "OUTDIR folder for the CSV table and the plot, made if missing",
        "--seed N seed of the run, 1 to 2^64 - 1; the same seed gives the same packing "
        "(default: 2024)",
        "--edge MICROMETRES edge of the cube, 2.38 µm to 210 µm (default: 25, done in about a "
        "second; 100 µm take a minute, 210 µm an hour)",
        "--bins N number of distance bins of g_ij(r), from 0 to half the edge (default: 120)",
        "Fixed: radii 0.5 µm and 1.0 µm in number fractions 0.8 and 0.2; a periodic cube; the run "
        "stops, saturated, after 200000 rejected trials in a row.",
    ):
        assert phrase in text


def test_example_answers_help_and_refusals_without_loading_the_package():
    # NumPy, pint and matplotlib take half a second to load, the whole start of a refusal.
    loaded = run_fresh(
        f"""
        import contextlib, importlib.util, io, sys

        spec = importlib.util.spec_from_file_location("example", {str(EXAMPLES / EXAMPLE)!r})
        example = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(example)
        for argv in (["--help"], ["out", "--edge", "1"]):
            with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(io.StringIO()):
                try:
                    example.parse_arguments(argv)
                except SystemExit:
                    pass
        print(sorted({{"numpy", "pint", "matplotlib", "Velmora"}} & set(sys.modules)))
        """
    )
    assert loaded == "[]\n"


# A stand-in for the venv's python: it logs each pip command instead of running it (and fails it
# when FAIL_PIP is set), and hands everything else to the interpreter of the tests.
FAKE_VENV_PYTHON = """#!/bin/sh
if [ "$1" = -m ] && [ "$2" = pip ]; then
  echo "$*" >>"$PIP_LOG"
  [ -z "$FAIL_PIP" ]
  exit
fi
exec {python} "$@"
"""
# A stand-in for python3.11, whose only use is `python3.11 -m venv .venv`.
FAKE_PYTHON311 = """#!/bin/sh
mkdir -p .venv/bin && cp {venv_python} .venv/bin/python
"""
FIRST_SET_UP = (
    "Setting up .venv: Velmora's dependencies and build tools, then a build of its C++ modules "
    "(about a minute, once)"
)
REINSTALL = "Installing Velmora into .venv, as {} (a few seconds to a minute)"
SOURCES_CHANGED = REINSTALL.format("its tracked files changed since the last install")
TEST_EXTRA_NEW = REINSTALL.format("the extras test are new")
# The calls of setup-venv in turn: what is done to the checkout first, the extras asked for, the
# install expected (None: skipped) and the line printed ("fail": the change is made, and every pip
# command of that call fails).
SETUP_STEPS = [
    (None, "plot", ".[plot]", FIRST_SET_UP),
    (None, "plot", None, None),
    (None, "", None, None),
    (None, "test,plot", ".[test,plot]", TEST_EXTRA_NEW),
    (None, "plot,test", None, None),
    (None, "test", None, None),
    ("edit", "plot", ".[plot]", SOURCES_CHANGED),
    # An extra installed before the change is installed again, from the new sources.
    (None, "test", ".[test]", TEST_EXTRA_NEW),
    ("commit", "test,plot", None, None),
    ("untracked", "plot", None, None),
    ("delete", "plot", ".[plot]", SOURCES_CHANGED),
    ("fail", "plot", None, SOURCES_CHANGED),
    # Back at the sources of the last install, whose package the failed one may have removed.
    ("delete", "plot", ".[plot]", REINSTALL.format("no earlier install is recorded")),
]


def write_script(path, text):
    path.write_text(text)
    path.chmod(0o755)


def test_setup_venv_installs_only_for_changed_sources_or_new_extras(tmp_path):
    checkout = tmp_path / "checkout"
    (checkout / "tools").mkdir(parents=True)
    shutil.copy2(REPOSITORY / "tools" / "setup-venv", checkout / "tools")
    (checkout / "pyproject.toml").write_text('[build-system]\nrequires = ["pybind11"]\n')
    (checkout / "README.md").write_text("A package.\n")
    (checkout / ".gitignore").write_text("/.venv/\n")
    fakes = tmp_path / "bin"
    fakes.mkdir()
    venv_python = tmp_path / "venv-python"
    write_script(venv_python, FAKE_VENV_PYTHON.format(python=sys.executable))
    write_script(fakes / "python3.11", FAKE_PYTHON311.format(venv_python=venv_python))

    def git(*arguments):
        identity = ["-c", "user.name=Tester", "-c", "user.email=tester@example.org"]
        subprocess.run(
            ["git", *identity, *arguments], cwd=checkout, check=True, capture_output=True
        )

    git("init", "-q")
    git("add", ".")
    git("commit", "-q", "-m", "start")
    actions = {
        "edit": lambda: (checkout / "README.md").write_text("A package, changed.\n"),
        "commit": lambda: git("commit", "-q", "-a", "-m", "change"),
        "untracked": lambda: (checkout / "notes.txt").write_text("not tracked\n"),
        "delete": lambda: (checkout / "README.md").unlink(),
        "fail": lambda: (checkout / "README.md").write_text("A package, back.\n"),
    }
    log = tmp_path / "pip.log"
    for step, (action, extras, install, line) in enumerate(SETUP_STEPS):
        if action:
            actions[action]()
        env = {**os.environ, "PATH": f"{fakes}:{os.environ['PATH']}", "PIP_LOG": str(log)}
        env["FAIL_PIP"] = "1" if action == "fail" else ""
        completed = subprocess.run(
            [checkout / "tools" / "setup-venv", extras],
            capture_output=True,
            text=True,
            env=env,
            timeout=60,
        )
        commands = log.read_text().splitlines() if log.exists() else []
        log.unlink(missing_ok=True)
        installs = [
            command.split()[-1] for command in commands if "--no-build-isolation" in command
        ]
        assert (completed.returncode != 0, installs, completed.stderr) == (
            action == "fail",
            [install] if install else [],
            f"{line}\n" if line else "",
        ), step
