#!/usr/bin/python3
"""quilmeran-grid sample beside its peers, on the benchmark's grids.

Usage: bench/sample_peers.py BUILD_DIR DATA_DIR [--runs N] [--work DIR] [--no-peers]
                             [medium] [large]

DATA_DIR holds what bench_generate wrote (grid-SIZE.txt, points-SIZE.txt);
the points become `lon lat height` lines once, the grid a netCDF file (for
GMT grdtrack -nl), a GTX file (for PROJ's cct +proj=vgridshift) and a PGM
file (for GeoidEval -l) once, each by quilmeran-grid from-text or numpy.
Every command reads its points from a file and writes its output to a
file; each is timed end to end (the grid's load included), best of N runs,
with its peak memory. The floor is `cat` of the point file into a file;
the grid's load is `sample` with a point file of one line. `sample` on
all cores and on 4 runs twice: through -o (the output writer syncs the
file before it replaces OUT) and into OUT by the shell, as the floor and
the peers write; a second floor copies the points with a sync (dd
conv=fsync), as -o writes. Figures are ratios measured in this run.
"""
import os
import shutil
import subprocess
import sys
import time

import numpy as np


def run(argv, out_path, stdin_path=None, env=None):
    """Seconds of wall time and peak resident kB of one run, by GNU time."""
    stats = out_path + ".time"
    with open(out_path, "wb") as out, open(stdin_path or os.devnull, "rb") as inp:
        start = time.perf_counter()
        p = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", stats] + argv, stdout=out,
                           stdin=inp, stderr=subprocess.PIPE, env=env)
        seconds = time.perf_counter() - start
    if p.returncode != 0:
        raise SystemExit("failed: %s\n%s" % (" ".join(argv), p.stderr.decode(errors="replace")))
    with open(stats) as f:
        kb = int(f.read().split()[-1])
    return seconds, kb


def best(runs, argv, out_path, stdin_path=None, env=None):
    figures = [run(argv, out_path, stdin_path, env) for _ in range(runs)]
    return min(f[0] for f in figures), max(f[1] for f in figures)


def first_cores(n):
    cores = sorted(os.sched_getaffinity(0))
    return ",".join(str(c) for c in cores[:n])


def write_pgm(gtx, pgm):
    """The GTX grid as GeographicLib's PGM geoid: 16-bit big-endian codes
    of offset + scale * code, rows from 90 N to 90 S, columns from 0 E."""
    header = np.fromfile(gtx, dtype=">f8", count=4)
    rows, cols = np.fromfile(gtx, dtype=">i4", count=2, offset=32)
    values = np.fromfile(gtx, dtype=">f4", offset=40).astype(np.float64).reshape(rows, cols)
    south, west, dlat, dlon = header
    width = int(round(360.0 / dlon))
    height = int(round(180.0 / dlat)) + 1
    values = values[::-1, :width]  # north first, one column a meridian
    shift = int(round((0.0 - west) / dlon)) % width
    values = np.roll(values, -shift, axis=1)
    offset, scale = -200.0, 0.01
    codes = np.clip(np.rint((values - offset) / scale), 0, 65535).astype(">u2")
    with open(pgm, "wb") as f:
        f.write(b"P5\n# Offset %g\n# Scale %g\n# Origin 90N 0E\n%d %d\n65535\n"
                % (offset, scale, width, height))
        f.write(codes.tobytes())


NUMPY_BILINEAR = r'''
import sys
import numpy as np
gtx, points, out = sys.argv[1:4]
south, west, dlat, dlon = np.fromfile(gtx, dtype=">f8", count=4)
rows, cols = np.fromfile(gtx, dtype=">i4", count=2, offset=32)
grid = np.fromfile(gtx, dtype=">f4", offset=40).astype(np.float64).reshape(rows, cols)
with open(points, "rb") as f:
    p = np.fromstring(f.read(), sep=" ").reshape(-1, 3)
lon = np.mod(p[:, 0] - west, 360.0) + west
x = (lon - west) / dlon
y = (p[:, 1] - south) / dlat
j = np.clip(np.floor(x).astype(np.int64), 0, cols - 2)
k = np.clip(np.floor(y).astype(np.int64), 0, rows - 2)
t = x - j
u = y - k
v = ((1 - t) * (1 - u) * grid[k, j] + t * (1 - u) * grid[k, j + 1]
     + (1 - t) * u * grid[k + 1, j] + t * u * grid[k + 1, j + 1])
np.savetxt(out, np.column_stack((p, v)), fmt="%.8f %.8f %.3f %.6f")
'''


def main():
    args = sys.argv[1:]
    if len(args) < 2:
        raise SystemExit(__doc__)
    build, data = args[0], args[1]
    runs = 3
    work = None
    sizes = []
    peers_too = True
    rest = args[2:]
    while rest:
        a = rest.pop(0)
        if a == "--runs":
            runs = int(rest.pop(0))
        elif a == "--work":
            work = rest.pop(0)
        elif a == "--no-peers":
            peers_too = False
        else:
            sizes.append(a)
    sizes = sizes or ["medium", "large"]
    tool = os.path.join(build, "quilmeran-grid")
    work = work or os.path.join(build, "sample-bench")
    os.makedirs(work, exist_ok=True)
    env = dict(os.environ, PROJ_NETWORK="OFF")
    have_geoideval = shutil.which("GeoidEval") is not None
    cores = len(os.sched_getaffinity(0))
    print("quilmeran-grid sample and its peers, %d cores, best of %d runs" % (cores, runs))
    for size in sizes:
        grid = os.path.join(data, "grid-%s.txt" % size)
        classic = os.path.join(data, "points-%s.txt" % size)
        w = os.path.join(work, size)
        os.makedirs(w, exist_ok=True)
        points = os.path.join(w, "points.txt")
        latlon = os.path.join(w, "latlon.txt")
        one = os.path.join(w, "one.txt")
        nc, gtx, pgm = (os.path.join(w, "grid" + e) for e in (".nc", ".gtx", ".pgm"))
        if not os.path.exists(points):
            subprocess.run("awk '{print $3, $2, $4}' %s > %s" % (classic, points), shell=True,
                           check=True)
            subprocess.run("awk '{print $2, $3}' %s > %s" % (points, latlon), shell=True,
                           check=True)
            with open(one, "w") as f:
                f.write("10 50 0\n")
            for target in (nc, gtx):
                subprocess.run([tool, "from-text", grid, target], check=True,
                               stdout=subprocess.DEVNULL)
            write_pgm(gtx, pgm)
            with open(os.path.join(w, "bilinear.py"), "w") as f:
                f.write(NUMPY_BILINEAR)
        n = sum(1 for _ in open(points, "rb"))
        out = os.path.join(w, "out.txt")
        figures = {}
        figures["floor: cat POINTS > OUT"] = best(runs, ["cat", points], out)
        # What -o adds to the floor: the bytes on the disk before the command ends.
        figures["floor, synced: dd POINTS to OUT, fsync"] = best(
            runs, ["dd", "if=" + points, "of=" + out, "bs=4M", "conv=fsync", "status=none"],
            os.devnull)
        figures["grid load: sample GRID ONE-POINT -o OUT"] = best(
            runs, [tool, "sample", grid, one, "-o", out], os.devnull)
        ours_all = best(runs, [tool, "sample", grid, points, "-o", out], os.devnull)
        # The same into a file by the shell, as the floor writes: no sync
        # before the output is in place, and no rename over the last one.
        ours_plain = best(runs, [tool, "sample", grid, points], out)
        ours_4 = best(runs, ["taskset", "-c", first_cores(4), tool, "sample", grid, points,
                             "-o", out], os.devnull)
        ours_4_plain = best(runs, ["taskset", "-c", first_cores(4), tool, "sample", grid, points],
                            out)
        ours_1 = best(runs, ["taskset", "-c", first_cores(1), tool, "sample", grid, points,
                             "-o", out], os.devnull)
        peers = {}
        if peers_too:
            peers["gmt grdtrack -nl"] = best(
                runs, ["gmt", "grdtrack", points, "-G" + nc, "-nl"], out)
            peers["cct +proj=vgridshift"] = best(
                runs, ["cct", "-d", "6", "+proj=vgridshift", "+grids=" + gtx, "+multiplier=1",
                       points], out, env=env)
            if have_geoideval:
                peers["GeoidEval -l"] = best(
                    runs, ["GeoidEval", "-l", "-d", w, "-n", "grid", "--input-file", latlon], out)
            else:
                print("GeoidEval not installed (geographiclib-tools): skipped")
            peers["numpy bilinear"] = best(
                runs, [sys.executable, os.path.join(w, "bilinear.py"), gtx, points, out],
                os.devnull)
        with open(grid) as f:
            h = [float(v) for v in f.readline().split()]
        nodes = (int(round((h[1] - h[0]) / h[4])) + 1) * (int(round((h[3] - h[2]) / h[5])) + 1)
        print("\n%s: %d points, grid of %d nodes (%.1f MB of values)"
              % (size, n, nodes, nodes * 8 / 1e6))
        print("%-44s %8s %12s %9s" % ("command", "seconds", "points/s", "peak MB"))
        rows = list(figures.items()) + [
            ("sample, all %d cores" % cores, ours_all),
            ("sample, all %d cores, > OUT (no sync)" % cores, ours_plain), ("sample, 4 cores", ours_4),
            ("sample, 4 cores, > OUT (no sync)", ours_4_plain),
            ("sample, 1 core", ours_1)] + list(peers.items())
        for name, (s, kb) in rows:
            print("%-44s %8.3f %12.0f %9.1f" % (name, s, n / s, kb / 1e3))
        floor = figures["floor: cat POINTS > OUT"][0]
        load = figures["grid load: sample GRID ONE-POINT -o OUT"][0]
        if peers:
            fastest = min(peers.items(), key=lambda p: p[1][0])
            print("fastest peer: %s, %.3f s" % (fastest[0], fastest[1][0]))
            print("speed-up over it, writing into OUT by the shell as the peers do:"
                  " %.1fx on all cores (target 30), %.1fx on 4 cores (target 20)"
                  % (fastest[1][0] / ours_plain[0], fastest[1][0] / ours_4_plain[0]))
            print("speed-up over it with -o (synced, then put in place): %.1fx on all cores,"
                  " %.1fx on 4 cores" % (fastest[1][0] / ours_all[0], fastest[1][0] / ours_4[0]))
        synced = figures["floor, synced: dd POINTS to OUT, fsync"][0]
        print("all cores against floor + grid load (%.3f + %.3f s): %.2fx into OUT by the shell,"
              " %.2fx with -o (target at most 4); -o against the synced floor + grid load"
              " (%.3f + %.3f s): %.2fx"
              % (floor, load, ours_plain[0] / (floor + load), ours_all[0] / (floor + load),
                 synced, load, ours_all[0] / (synced + load)))
        start = best(runs, [tool, "--version"], out)
        start_mb = start[1] / 1e3
        print("start-up of quilmeran-grid (--version): %.3f s" % start[0])
        print("peak memory beyond the grid's values: %.1f MB (target at most 64), of which"
              " %.1f MB the process holds at its start (its libraries)"
              % (ours_all[1] / 1e3 - nodes * 8 / 1e6, start_mb))


if __name__ == "__main__":
    main()
