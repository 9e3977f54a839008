"""read_result, statistics and fit: the report's reading and computations,
under the keys of its summary for scripts."""
import json
import math
import subprocess

import numpy as np
import pytest

import quilmeran

FIELDS = [("id", 6), ("lat", 13), ("lon", 13), ("height", 11), ("difference", 8),
          ("observed", 8), ("interpolated", 8)]


def same(a, b):
    """Equal doubles; NaN (null in the JSON) equal to NaN."""
    if b is None:
        return isinstance(a, float) and math.isnan(a)
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b


def report_json(report_tool, path):
    out = subprocess.run([str(report_tool), str(path), "--fit", "all", "--json", "-", "--no-page"],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def test_read_result_on_the_example(examples):
    path = examples / "expected-result.txt"
    r = quilmeran.read_result(path)
    lines = path.read_text().splitlines()
    assert set(r) == {name for name, _ in FIELDS} | {"has_value"}
    assert r["id"].dtype == np.int32 and r["has_value"].dtype == np.bool_
    column = 0
    for name, width in FIELDS:
        texts = [line[column:column + width] for line in lines]
        expected = np.array([float(t) for t in texts])
        assert np.array_equal(r[name], expected), name
        column += width
    # No grid value: the interpolated value written as -999.990.
    assert np.array_equal(r["has_value"], [line[59:67] != "-999.990" for line in lines])
    assert (r["interpolated"][~r["has_value"]] == -999.99).all()


@pytest.mark.parametrize("content,text", [
    (None, "No such file or directory"),
    ("  2001  51.79619300  10.33268300   88.03400\r\n", ", line 1: the record has 43 characters, not 67"),
])
def test_read_result_failures(tmp_path, content, text):
    path = tmp_path / "r.txt"
    if content is not None:
        path.write_bytes(content.encode())
    with pytest.raises(quilmeran.Error) as caught:
        quilmeran.read_result(str(path))
    assert caught.value.code == 1
    assert caught.value.message.startswith(str(path))
    assert text in caught.value.message


def test_the_report_numbers(examples, report_tool, tmp_path, program, bench_inputs):
    # The example, and a run over the benchmark's small inputs.
    result = tmp_path / "small-result.txt"
    subprocess.run([str(program), "-q", str(bench_inputs / "grid-small.txt"),
                    str(bench_inputs / "points-small.txt"), str(result)],
                   check=True, capture_output=True)
    for path in (examples / "expected-result.txt", result):
        summary = report_json(report_tool, path)
        r = quilmeran.read_result(str(path))
        assert same(quilmeran.statistics(r["difference"], r["has_value"]), summary["statistics"])
        h = r["has_value"]
        for fitted in summary["fits"]:
            got = quilmeran.fit(r["lat"][h], r["lon"][h], r["difference"][h], model=fitted["model"])
            assert same(got, fitted), fitted["model"]


def test_statistics_of_arrays():
    d = np.array([[0.5, -0.25], [np.inf, 1.0]])
    flags = np.array([[True, False], [False, True]])
    s = quilmeran.statistics(d, flags)
    assert s["npnts"] == 2 and s["min"] == 0.5 and s["max"] == 1.0 and s["av"] == 0.75
    assert s["median"] == 0.75
    everything = quilmeran.statistics(d)
    assert everything["npnts"] == 4 and everything["max"] == math.inf
    assert everything["median"] == 0.5  # of the finite ones
    empty = quilmeran.statistics([])
    assert empty["npnts"] == 0 and all(math.isnan(v) for k, v in empty.items() if k != "npnts")
    with pytest.raises(ValueError, match="has_value must have the shape of difference"):
        quilmeran.statistics(d, flags[0])
    with pytest.raises(TypeError, match="has_value must hold truth values"):
        quilmeran.statistics(d, d)
    with pytest.raises(TypeError, match="difference must hold real numbers"):
        quilmeran.statistics(["x"])


def design(model, lat, lon):
    phi, lam = np.radians(lat), np.radians(lon)
    columns = [np.ones_like(phi)]
    if model == 3:
        columns += [phi - phi.mean(), (lam - lam.mean()) * np.cos(phi)]
    if model >= 4:
        columns += [np.cos(phi) * np.cos(lam), np.cos(phi) * np.sin(lam), np.sin(phi)]
    if model == 5:
        columns += [np.sin(phi) ** 2]
    return np.column_stack(columns)


@pytest.mark.parametrize("region", ["national", "global"])
@pytest.mark.parametrize("model", [1, 3, 4, 5])
def test_fit_against_numpy(region, model):
    rng = np.random.default_rng(5)
    n = 4000
    if region == "national":
        lat, lon = rng.uniform(47.0, 55.0, n), rng.uniform(5.0, 15.0, n)
    else:
        lat, lon = np.degrees(np.arcsin(rng.uniform(-1, 1, n))), rng.uniform(-180.0, 180.0, n)
    d = 0.02 + 0.001 * (lat - 50.0) - 0.0005 * (lon - 10.0) + rng.normal(0.0, 0.01, n)
    d[::97] = np.nan  # left out, as the report leaves them
    ok = np.isfinite(d)
    got = quilmeran.fit(lat, lon, d, model=model)
    if got["parameters"] is None:
        assert region == "national" and got["reason"]
        return
    a = design(model, lat[ok], lon[ok])
    x, residual, _, singular = np.linalg.lstsq(a, d[ok], rcond=None)
    u = a.shape[1]
    sigma0 = residual[0] / (ok.sum() - u)
    errors = np.sqrt(np.diag(sigma0 * np.linalg.inv(a.T @ a)))
    np.testing.assert_allclose(got["parameters"], x, rtol=1e-9, atol=1e-12 * np.abs(x).max())
    np.testing.assert_allclose(got["standard_errors"], errors, rtol=1e-7)
    np.testing.assert_allclose(got["condition"], singular[0] / singular[-1], rtol=1e-7)
    r = d[ok] - a @ x
    np.testing.assert_allclose(got["residuals"]["rms"], np.sqrt(np.mean(r * r)), rtol=1e-9)
    assert set(got) == {"model", "parameters", "standard_errors", "condition", "residuals"}
    assert set(got["residuals"]) == {"min", "max", "av", "sig", "rms"}


def test_fit_refusals():
    one = quilmeran.fit([50.0], [10.0], [0.1], model=3)
    assert one["parameters"] is None and one["model"] == 3 and one["reason"]
    meridian = quilmeran.fit([40.0, 45.0, 50.0, 55.0], [10.0] * 4, [0.1, 0.2, 0.1, 0.3], model=3)
    assert meridian["parameters"] is None
    with pytest.raises(ValueError, match="model takes 1, 3, 4 or 5, not 2"):
        quilmeran.fit([50.0], [10.0], [0.1], model=2)
    with pytest.raises(ValueError, match="do not broadcast"):
        quilmeran.fit([50.0, 51.0], [10.0, 11.0, 12.0], [0.1, 0.2])
