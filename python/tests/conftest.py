"""Shared fixtures: the commands of this build, the inputs of the benchmark
made in the build folder, and small grids written for a test."""
import os
import pathlib
import subprocess

import numpy as np
import pytest


def _path(variable):
    value = os.environ.get(variable)
    if not value:
        pytest.skip(f"{variable} is not set: run the tests through ctest")
    return pathlib.Path(value)


@pytest.fixture(scope="session")
def program():
    return _path("QUILMERAN_EXE")


@pytest.fixture(scope="session")
def grid_tool():
    return _path("QUILMERAN_GRID_EXE")


@pytest.fixture(scope="session")
def report_tool():
    return _path("QUILMERAN_REPORT_EXE")


@pytest.fixture(scope="session")
def examples():
    return _path("QUILMERAN_SOURCE_DIR") / "examples"


@pytest.fixture(scope="session")
def bench_inputs():
    """The benchmark's small and medium inputs, made by its generator."""
    folder = _path("QUILMERAN_PYTHON_TEST_DATA")
    folder.mkdir(parents=True, exist_ok=True)
    subprocess.run([str(_path("QUILMERAN_BENCH_GENERATE")), str(folder), "small", "medium"],
                   check=True, stdout=subprocess.DEVNULL)
    return folder


def write_grid(path, lat1, lat2, lon1, lon2, dlat, dlon, values):
    """A text grid: the header, then the rows from north to south."""
    rows = [" ".join(repr(float(v)) for v in row) for row in values]
    path.write_text(f"{lat1!r} {lat2!r} {lon1!r} {lon2!r} {dlat!r} {dlon!r}\n" + "\n".join(rows) + "\n")
    return path


@pytest.fixture
def small_grid(tmp_path):
    """5 rows x 6 columns at 1 degree from (10 N, 20 E), one missing node."""
    values = np.arange(30.0).reshape(5, 6) * 1.25 + 3.0
    values[1, 2] = -999.99
    return write_grid(tmp_path / "small.txt", 10.0, 14.0, 20.0, 25.0, 1.0, 1.0, values), values


@pytest.fixture
def global_grid(tmp_path):
    """A 360-degree grid of 30-degree cells, its columns from 0 to 330."""
    lat = np.arange(90.0, -91.0, -30.0)[:, None]
    lon = np.arange(0.0, 360.0, 30.0)[None, :]
    values = np.cos(np.radians(lat)) * np.sin(np.radians(lon)) * 10.0 + lat / 9.0
    return write_grid(tmp_path / "global.txt", -90.0, 90.0, 0.0, 330.0, 30.0, 30.0, values), values
