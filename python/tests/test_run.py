"""quilmeran.run: the program's run in this process, the same bytes as
`quilmeran -q`, and its failures as the program reports them."""
import shutil
import subprocess

import numpy as np
import pytest

import quilmeran

OPTIONS = [
    ({}, []),
    ({"strict": True}, ["--strict"]),
    ({"wrap_longitudes": True}, ["--wrap-longitudes"]),
    ({"interpolation": "bicubic"}, ["--interpolation", "bicubic"]),
    ({"interpolation": "nearest", "strict": True}, ["--interpolation", "nearest", "--strict"]),
]


def program_run(program, folder, grid, points, result, flags):
    """The program's exit status, standard output and first report line."""
    done = subprocess.run([str(program), "-q", *flags, grid, points, result], cwd=folder,
                          capture_output=True, text=True)
    first = done.stderr.splitlines()[0] if done.stderr else ""
    return done.returncode, done.stdout, first.removeprefix("quilmeran: ")


@pytest.fixture
def inputs(tmp_path, examples, bench_inputs):
    for name in ("grid.txt", "points.txt"):
        shutil.copy(examples / name, tmp_path / name)
    for name in ("grid-small.txt", "points-small.txt"):
        shutil.copy(bench_inputs / name, tmp_path / name)
    return tmp_path


@pytest.mark.parametrize("keywords,flags", OPTIONS)
@pytest.mark.parametrize("grid,points", [("grid.txt", "points.txt"),
                                         ("grid-small.txt", "points-small.txt")])
def test_the_program_bytes(inputs, program, monkeypatch, keywords, flags, grid, points):
    monkeypatch.chdir(inputs)
    status, stdout, _ = program_run(program, inputs, grid, points, "expected.txt", flags)
    assert status == 0
    for _ in range(2):  # a second run in the same process is the same
        stats = quilmeran.run(inputs / grid, points, b"got.txt", **keywords)
        assert (inputs / "got.txt").read_bytes() == (inputs / "expected.txt").read_bytes()
    # The statistics as printed, and as the report computes them from the records.
    assert stats["npnts"] == int(stdout.splitlines()[2].split()[0])
    records = quilmeran.read_result("got.txt")
    again = quilmeran.statistics(records["difference"], records["has_value"])
    for key in ("npnts", "min", "max", "av", "sig", "rms"):
        assert stats[key] == again[key] or (np.isnan(stats[key]) and np.isnan(again[key]))


def test_failures_as_the_program_reports_them(inputs, program, monkeypatch):
    monkeypatch.chdir(inputs)
    (inputs / "bad.txt").write_text("1 50.0 10.0 100.0 45.0\nnot a point\n2 51.0 11.0 90.0 44.0\n")
    rows = [
        # a missing grid: the records are written all the same, without values
        ("missing.txt", "points.txt", "r.txt", {}, True),
        # strict skipped lines: 65 once the records are written
        ("grid.txt", "bad.txt", "r.txt", {"strict": True}, True),
        # a point file that cannot be opened: the run ends there
        ("grid.txt", "missing.txt", "r.txt", {}, False),
        # a result file that is the grid: refused before anything is written
        ("grid.txt", "points.txt", "grid.txt", {}, False),
        # a grid that is no grid
        ("bad.txt", "points.txt", "r.txt", {}, False),
    ]
    grid_bytes = (inputs / "grid.txt").read_bytes()
    for grid, points, result, keywords, has_statistics in rows:
        flags = ["--strict"] if keywords.get("strict") else []
        if result != "grid.txt":
            (inputs / result).unlink(missing_ok=True)
        status, _, first = program_run(program, inputs, grid, points, result, flags)
        expected = (inputs / result).read_bytes() if (inputs / result).exists() else None
        if result != "grid.txt":
            (inputs / result).unlink(missing_ok=True)
        with pytest.raises(quilmeran.Error) as caught:
            quilmeran.run(grid, points, result, **keywords)
        e = caught.value
        assert isinstance(e, Exception)
        assert (e.code, e.message) == (status, first), (grid, points, result)
        assert str(e) == e.message
        assert (e.statistics is not None) == has_statistics
        if expected is None:
            assert not (inputs / result).exists()
        else:
            assert (inputs / result).read_bytes() == expected
        assert (inputs / "grid.txt").read_bytes() == grid_bytes
        # Nothing of the failure is left: the next run is as the program's.
        quilmeran.run("grid.txt", "points.txt", "after.txt")
        program_run(program, inputs, "grid.txt", "points.txt", "after-program.txt", [])
        assert (inputs / "after.txt").read_bytes() == (inputs / "after-program.txt").read_bytes()
    assert caught.value.code != 0


def test_the_grid_of_a_run_before_is_no_file_of_the_next(inputs, program, monkeypatch):
    monkeypatch.chdir(inputs)
    shutil.copy("grid.txt", "old.txt")
    status, _, first = program_run(program, inputs, "missing.txt", "points.txt", "old.txt", [])
    expected = (inputs / "old.txt").read_bytes()
    shutil.copy("grid.txt", "old.txt")
    quilmeran.run("old.txt", "points.txt", "r.txt")
    # As a new process would: the file is written, without grid values.
    with pytest.raises(quilmeran.Error) as caught:
        quilmeran.run("missing.txt", "points.txt", "old.txt")
    assert (caught.value.code, caught.value.message) == (status, first) == (
        29, "cannot open grid file 'missing.txt': No such file or directory")
    assert (inputs / "old.txt").read_bytes() == expected


def test_the_strict_statistics_raised_with_the_error(inputs, monkeypatch):
    monkeypatch.chdir(inputs)
    text = (inputs / "points.txt").read_text()
    (inputs / "header.txt").write_text("id lat lon height observed\n" + text)
    with pytest.raises(quilmeran.Error) as caught:
        quilmeran.run("grid.txt", "header.txt", "r.txt", strict=True)
    assert caught.value.code == 65
    assert caught.value.statistics == quilmeran.run("grid.txt", "points.txt", "r2.txt")


def test_wrong_arguments(inputs):
    with pytest.raises(ValueError, match="interpolation takes"):
        quilmeran.run("grid.txt", "points.txt", "r.txt", interpolation="cubic")
    with pytest.raises(TypeError):
        quilmeran.run("grid.txt", "points.txt", "r.txt", True)  # the options are keywords
