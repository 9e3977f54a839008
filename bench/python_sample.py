#!/usr/bin/python3
"""quilmeran.Grid.sample beside numpy and pyproj, in one process.

Usage: bench/python_sample.py BUILD_DIR DATA_DIR [--runs N] [--work DIR]

DATA_DIR holds what bench_generate wrote (grid-medium.txt, empty.txt). The
module is imported from BUILD_DIR/python. Random points all over the globe
(1,000,000 and 10,000,000, longitudes -180 to 180) are sampled by:
- Grid.sample, bilinear, on one thread, on 4 cores (the process held to its
  first 4 processors) and on every core;
- a vectorised floor-based numpy bilinear over the same values (the floor
  of what a script does; one thread, as numpy's indexing is);
- pyproj's Transformer with +proj=vgridshift over the grid as GTX (made once
  by quilmeran-grid from-text), where pyproj is installed.
Each is the best of N runs in this process. The grid's load is timed
against the program's own (quilmeran -q GRID EMPTY RESULT, best of N); the
memory of the load against the grid's values, and `values` is checked to
be the grid's own memory. Figures are ratios measured in this run.
"""
import os
import subprocess
import sys
import time

import numpy as np


def best(runs, call):
    times = []
    value = None
    for _ in range(runs):
        start = time.perf_counter()
        value = call()
        times.append(time.perf_counter() - start)
    return min(times), value


def resident_kb():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def numpy_bilinear(values, south, west, dlat, dlon, lon, lat):
    """The classic vectorised bilinear: floor, clip, four gathers."""
    rows, cols = values.shape
    lon = np.mod(lon - west, 360.0) + west
    x = (lon - west) / dlon
    y = (lat - south) / dlat
    j = np.clip(np.floor(x).astype(np.int64), 0, cols - 2)
    k = np.clip(np.floor(y).astype(np.int64), 0, rows - 2)
    t = x - j
    u = y - k
    north = rows - 1 - k  # the values' rows run from the north
    return ((1 - t) * (1 - u) * values[north, j] + t * (1 - u) * values[north, j + 1]
            + (1 - t) * u * values[north - 1, j] + t * u * values[north - 1, j + 1])


def main():
    args = sys.argv[1:]
    if len(args) < 2:
        raise SystemExit(__doc__)
    build, data = args[0], args[1]
    runs, work = 3, None
    rest = args[2:]
    while rest:
        a = rest.pop(0)
        if a == "--runs":
            runs = int(rest.pop(0))
        elif a == "--work":
            work = rest.pop(0)
    work = work or os.path.join(build, "python-bench")
    os.makedirs(work, exist_ok=True)
    sys.path.insert(0, os.path.join(build, "python"))
    import quilmeran

    grid_path = os.path.join(data, "grid-medium.txt")
    all_cores = sorted(os.sched_getaffinity(0))
    print("quilmeran.Grid.sample, the medium grid, %d cores, best of %d runs" % (len(all_cores), runs))

    # The load, beside the program's.
    before = resident_kb()
    load, grid = best(1, lambda: quilmeran.Grid(grid_path))
    grown = resident_kb() - before
    del grid
    load, grid = best(runs, lambda: quilmeran.Grid(grid_path))
    result = os.path.join(work, "result.txt")
    program = os.path.join(build, "quilmeran")
    empty = os.path.join(data, "empty.txt")
    program_load, _ = best(runs, lambda: subprocess.run(
        [program, "-q", grid_path, empty, result], check=True, stdout=subprocess.DEVNULL))
    def peak_kb(argv):
        stats = os.path.join(work, "time.txt")
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", stats] + argv, check=True,
                       stdout=subprocess.DEVNULL)
        with open(stats) as f:
            return int(f.read().split()[-1])

    program_grown = (peak_kb([program, "-q", grid_path, empty, result])
                     - peak_kb([program, "--version"]))
    values_bytes = grid.rows * grid.cols * 8
    v = grid.values
    same_memory = v.ctypes.data == grid.values.ctypes.data and not v.flags.owndata
    print("load: Grid %.3f s, quilmeran -q with no points %.3f s: %.2f x the program's"
          % (load, program_load, load / program_load))
    print("memory of the load: %.1f MB (the program's: %.1f MB) for %.1f MB of values; "
          "values is the grid's own memory: %s"
          % (grown / 1024, program_grown / 1024, values_bytes / 2**20, same_memory))

    gtx = os.path.join(work, "grid.gtx")
    if not os.path.exists(gtx):
        subprocess.run([os.path.join(build, "quilmeran-grid"), "from-text", grid_path, gtx],
                       check=True, stdout=subprocess.DEVNULL)
    try:
        os.environ["PROJ_NETWORK"] = "OFF"
        import pyproj
        transformer = pyproj.Transformer.from_pipeline(
            "+proj=vgridshift +grids=%s +multiplier=1" % gtx)
    except ImportError:
        transformer = None

    rng = np.random.default_rng(1)
    south, west, dlat, dlon = grid.lat1, grid.lon1, grid.dlat, grid.dlon
    for n in (1_000_000, 10_000_000):
        lon = rng.uniform(-180.0, 180.0, n)
        lat = rng.uniform(-90.0, 90.0, n)
        figures = {}
        figures["numpy bilinear"], expected = best(
            runs, lambda: numpy_bilinear(v, south, west, dlat, dlon, lon, lat))
        figures["Grid.sample, 1 thread"], got = best(runs, lambda: grid.sample(lon, lat, threads=1))
        os.sched_setaffinity(0, all_cores[:4])
        figures["Grid.sample, 4 cores"], _ = best(runs, lambda: grid.sample(lon, lat, threads=4))
        os.sched_setaffinity(0, all_cores)
        figures["Grid.sample, %d cores" % len(all_cores)], _ = best(
            runs, lambda: grid.sample(lon, lat))
        if transformer is not None:
            zeros = np.zeros(n)
            figures["pyproj vgridshift (GTX)"], _ = best(
                runs, lambda: transformer.transform(lon, lat, zeros))
        agree = np.nanmax(np.abs(got - expected))
        print("\n%d points (numpy's bilinear and Grid.sample differ by %.1e at most)" % (n, agree))
        floor = figures["numpy bilinear"]
        print("| %-28s | %9s | %12s | %9s |" % ("", "seconds", "points/s", "x numpy"))
        print("|%s|%s|%s|%s|" % ("-" * 30, "-" * 11, "-" * 14, "-" * 11))
        for name, seconds in figures.items():
            print("| %-28s | %9.4f | %12s | %9.2f |"
                  % (name, seconds, "{:,.0f}".format(n / seconds), floor / seconds))


if __name__ == "__main__":
    main()
