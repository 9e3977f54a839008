"""Grid.sample from eight Python threads at once: the same values as one
thread alone. Also run under the thread sanitizer (.ci/run)."""
import threading

import quilmeran
from test_sample import assert_same_doubles, points_over


def test_eight_threads_at_once(bench_inputs):
    grid = quilmeran.Grid(str(bench_inputs / "grid-medium.txt"))
    lon, lat = points_over(grid, 400000, 11, 10.0)
    expected = {m: grid.sample(lon, lat, method=m, threads=1) for m in ("bilinear", "bicubic")}
    results = [None] * 8
    start = threading.Barrier(8)

    def sample(k):
        start.wait()
        method = ("bilinear", "bicubic")[k % 2]
        results[k] = (method, [grid.sample(lon, lat, method=method) for _ in range(3)])

    threads = [threading.Thread(target=sample, args=(k,)) for k in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for method, values in results:
        for v in values:
            assert_same_doubles(v, expected[method])
