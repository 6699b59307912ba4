import csv

import numpy as np

from helpers import load_example, run_example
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


def test_example_refuses_bad_settings(tmp_path):
    for arguments in (["--seed", 0], ["--edge", -1], ["--bins", 0], []):
        completed = run_example(EXAMPLE, *([tmp_path] if arguments else []), *arguments)
        assert completed.returncode == 2 and "error:" in completed.stderr
