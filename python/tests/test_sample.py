"""Grid and Grid.sample: the values of `quilmeran-grid sample`, bit for bit,
and the handling of numpy's arrays."""
import gc
import subprocess

import numpy as np
import pytest

import quilmeran

METHODS = [("nearest", "none"), ("bilinear", "none"), ("bilinear", "renormalise"),
           ("biquadratic", "none"), ("bicubic", "none")]


def tool_values(grid_tool, grid, lon, lat, folder, method="bilinear", missing="none"):
    """The command's values at the points, read back from its shortest text."""
    points = folder / "points.txt"
    points.write_text("".join(f"{x!r} {y!r}\n" for x, y in zip(lon.tolist(), lat.tolist())))
    out = subprocess.run([str(grid_tool), "sample", str(grid), str(points), "--method", method,
                          "--missing-nodes", missing], check=True, capture_output=True).stdout
    return np.array([float(line.rsplit(None, 1)[1]) for line in out.splitlines()])


def assert_same_doubles(a, b):
    a, b = np.asarray(a, dtype=np.float64), np.asarray(b, dtype=np.float64)
    assert a.shape == b.shape
    assert np.array_equal(np.isnan(a), np.isnan(b))
    # Bit for bit where there is a value: -0 and 0 are told apart too.
    assert np.array_equal(a.view(np.int64)[~np.isnan(a)], b.view(np.int64)[~np.isnan(b)])


def points_over(grid, count, seed, margin):
    """Random points over a grid and beyond it, its nodes, edges and corners."""
    rng = np.random.default_rng(seed)
    south, north = grid.lat1, grid.lat1 + (grid.rows - 1) * grid.dlat
    west, east = grid.lon1, grid.lon1 + (grid.cols - 1) * grid.dlon
    lon = rng.uniform(west - margin, east + margin, count)
    lat = rng.uniform(south - margin, north + margin, count)
    k = np.arange(min(grid.rows, grid.cols))
    node_lon = np.concatenate([west + k * grid.dlon, [west, east, west, east, east]])
    node_lat = np.concatenate([south + k * grid.dlat, [south, south, north, north, 0.5 * (south + north)]])
    return np.concatenate([lon, node_lon]), np.concatenate([lat, node_lat])


@pytest.mark.parametrize("size,count,margin", [("small", 20000, 1.0), ("medium", 100000, 30.0)])
@pytest.mark.parametrize("method,missing", METHODS)
def test_the_command_values_bit_for_bit(bench_inputs, grid_tool, tmp_path, size, count, margin,
                                        method, missing):
    path = bench_inputs / f"grid-{size}.txt"
    grid = quilmeran.Grid(str(path))
    lon, lat = points_over(grid, count, 7, margin)
    if size == "medium":
        # The seam, both poles and beyond them.
        lon = np.concatenate([lon, [180.0, -180.0, 179.99, -179.99, 540.0, 0.0, 0.0, 10.0]])
        lat = np.concatenate([lat, [0.0, 0.0, 45.0, -45.0, 10.0, 90.0, -90.0, 90.5]])
    expected = tool_values(grid_tool, path, lon, lat, tmp_path, method, missing)
    got = grid.sample(lon, lat, method=method, missing_nodes=missing)
    assert got.dtype == np.float64
    assert_same_doubles(got, expected)
    assert_same_doubles(grid.sample(lon, lat, method=method, missing_nodes=missing, threads=1), got)


def test_a_raster_read_exactly(small_grid, grid_tool, tmp_path):
    path, values = small_grid
    gtx = tmp_path / "small.gtx"
    subprocess.run([str(grid_tool), "from-text", str(path), str(gtx)], check=True, capture_output=True)
    raster = quilmeran.Grid(str(gtx))
    # 32-bit floats widened exactly; no data as -999.99.
    expected = np.where(values == -999.99, -999.99, values.astype(np.float32).astype(np.float64))
    assert_same_doubles(raster.values, expected)
    lon, lat = points_over(raster, 500, 3, 0.5)
    for method, missing in METHODS:
        assert_same_doubles(raster.sample(lon, lat, method=method, missing_nodes=missing),
                            tool_values(grid_tool, gtx, lon, lat, tmp_path, method, missing))


def test_attributes_and_values(small_grid, global_grid):
    path, values = small_grid
    grid = quilmeran.Grid(path)  # a path object, as str and bytes
    assert grid.path == str(path) == quilmeran.Grid(bytes(path)).path
    assert (grid.lat1, grid.lat2, grid.lon1, grid.lon2, grid.dlat, grid.dlon) == (10, 14, 20, 25, 1, 1)
    assert (grid.rows, grid.cols, grid.periodic) == (5, 6, False)
    assert quilmeran.Grid(str(global_grid[0])).periodic
    v = grid.values
    assert v.shape == (5, 6) and v.dtype == np.float64
    assert_same_doubles(v, values)  # rows from north to south
    assert not v.flags.writeable and not v.flags.owndata
    with pytest.raises(ValueError):
        v[0, 0] = 1.0
    # No copy: every view is of the grid's own memory.
    assert grid.values.ctypes.data == v.ctypes.data
    del grid
    gc.collect()
    assert_same_doubles(v, values)  # the view keeps the grid alive


def test_where_there_is_no_value(small_grid):
    path, values = small_grid
    grid = quilmeran.Grid(str(path))
    # The missing node is row 1 (from the north), column 2: latitude 13, longitude 22.
    lon = np.array([22.0, 22.4, 22.1, 19.99, 25.01, 22.0, 22.0, 25.0, 20.0])
    lat = np.array([13.0, 13.4, 12.9, 12.0, 12.0, 9.99, 91.0, 14.0, 10.0])
    nan = np.nan
    for method, expected in [
        ("nearest", [nan, nan, nan, nan, nan, nan, nan, values[0, 5], values[4, 0]]),
        ("bilinear", [nan, nan, nan, nan, nan, nan, nan, values[0, 5], values[4, 0]]),
    ]:
        got = grid.sample(lon, lat, method=method)
        assert np.array_equal(np.isnan(got), np.isnan(expected)), method
        assert np.array_equal(got[~np.isnan(got)], np.array(expected)[~np.isnan(expected)])
    # Renormalised: three present corners of weight 0.75.
    assert not np.isnan(grid.sample(22.5, 13.5, missing_nodes="renormalise"))
    # Nearest takes its own node alone: next to the missing one it has a value.
    assert grid.sample(23.0, 13.0, method="nearest") == values[1, 3]
    # At every node, every method gives the node's value.
    rows, cols = np.nonzero(values != -999.99)
    node_lon, node_lat = 20.0 + cols, 14.0 - rows
    for method in ("nearest", "bilinear", "biquadratic"):
        got = grid.sample(node_lon, node_lat, method=method)
        ok = ~np.isnan(got)
        assert np.array_equal(got[ok], values[rows, cols][ok]), method


def test_across_the_seam(global_grid, grid_tool, tmp_path):
    path, _ = global_grid
    grid = quilmeran.Grid(str(path))
    lon = np.array([345.0, -15.0, 705.0, 359.999, 0.0, 330.0])
    lat = np.array([10.0, 10.0, 10.0, -89.0, 90.0, -90.0])
    got = grid.sample(lon, lat, method="bicubic")
    assert not np.isnan(got).any()
    assert got[0] == got[1] == got[2]
    assert_same_doubles(got, tool_values(grid_tool, path, lon, lat, tmp_path, "bicubic"))


def test_broadcasting_and_inputs(small_grid):
    grid = quilmeran.Grid(str(small_grid[0]))
    lon = np.linspace(19.5, 25.5, 13)
    lat = np.linspace(9.5, 14.5, 11)
    flat = grid.sample(np.repeat(lon, lat.size), np.tile(lat, lon.size)).reshape(lon.size, lat.size)
    assert_same_doubles(grid.sample(lon[:, None], lat), flat)
    assert_same_doubles(grid.sample(lon[:, None], lat[None, :]), flat)
    assert_same_doubles(grid.sample(lon[:, None].tolist(), lat.tolist()), flat)
    # A scalar against an array, and two scalars.
    assert_same_doubles(grid.sample(22.0, lat), flat[5])
    assert isinstance(grid.sample(24.0, 11.5), float)
    assert grid.sample(24.0, 11.5) == flat[9, 4]
    # Non-contiguous views, Fortran order and 32-bit floats are read as they are.
    big = np.linspace(19.5, 25.5, 3000)
    lats = np.asfortranarray(np.linspace(9.5, 14.5, 3000).reshape(60, 50))
    assert_same_doubles(grid.sample(big[::3], 12.0), grid.sample(big[::3].copy(), 12.0))
    block = lats[:20, :]  # Fortran order, and not contiguous
    assert not block.flags.c_contiguous and not block.flags.f_contiguous
    assert_same_doubles(grid.sample(big[::3].reshape(20, 50), block),
                        grid.sample(big[::3].reshape(20, 50).copy(), np.ascontiguousarray(block)))
    f32 = np.float32(lon)
    assert_same_doubles(grid.sample(f32, 12.25), grid.sample(f32.astype(np.float64), 12.25))
    assert_same_doubles(grid.sample(np.array([21, 22, 23]), np.array([11, 12, 13], dtype=np.int16)),
                        grid.sample([21.0, 22.0, 23.0], [11.0, 12.0, 13.0]))
    # Empty arrays give empty arrays.
    assert grid.sample(np.empty((0, 3)), 1.0).shape == (0, 3)


@pytest.mark.parametrize("call,error,text", [
    (lambda g: g.sample([1.0, 2.0, 3.0], [1.0, 2.0]), ValueError, "do not broadcast"),
    (lambda g: g.sample(np.ones((2, 3)), np.ones((3, 2))), ValueError, "do not broadcast"),
    (lambda g: g.sample(["a"], [1.0]), TypeError, "lon must hold real numbers"),
    (lambda g: g.sample([1.0], [1j]), TypeError, "lat must hold real numbers"),
    (lambda g: g.sample([True], [1.0]), TypeError, "lon must hold real numbers"),
    (lambda g: g.sample(None, [1.0]), TypeError, "lon must hold real numbers"),
    (lambda g: g.sample(1.0, 2.0, method="cubic"), ValueError, "method takes"),
    (lambda g: g.sample(1.0, 2.0, missing_nodes="drop"), ValueError, "missing_nodes takes"),
    (lambda g: g.sample(1.0, 2.0, method="bicubic", missing_nodes="renormalise"), ValueError,
     "with method=.bilinear. only"),
    (lambda g: g.sample(1.0, 2.0, threads=0), ValueError, "at least 1"),
    (lambda g: g.sample(1.0, 2.0, threads="4"), TypeError, "threads must be"),
    (lambda g: g.sample(1.0, 2.0, threads=2.0), TypeError, "threads must be"),
])
def test_wrong_arguments(small_grid, call, error, text):
    with pytest.raises(error, match=text):
        call(quilmeran.Grid(str(small_grid[0])))


@pytest.mark.parametrize("content,code,message", [
    (None, 29, "severe (29): file not found, unit 12, file "),
    ("1 2 3\n", 24, "severe (24): end-of-file during read, unit 12, file "),
])
def test_a_grid_that_cannot_be_loaded(tmp_path, content, code, message):
    path = tmp_path / "grid.txt"
    if content is not None:
        path.write_text(content)
    for _ in range(2):  # the second load meets the same failure: no unit left open
        with pytest.raises(quilmeran.Error) as caught:
            quilmeran.Grid(str(path))
        assert caught.value.code == code
        assert caught.value.message == message + str(path)
        assert str(caught.value) == caught.value.message
