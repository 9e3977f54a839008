#!/usr/bin/python3
"""The agreement of quilmeran-grid sample with the classic program and PROJ.

Usage: bench/sample_agreement.py BUILD_DIR GRID.txt [--work DIR] [--points N]

- bilinear on the text grid GRID.txt: the value printed with 3 decimals by
  `sample --decimals 3` against the interpolated field of the program's
  result records, at N random points (where the program gives a value);
- /usr/share/proj/egm96_15.gtx read directly: against `cct -d 12
  +proj=vgridshift +multiplier=1` at N random points with the seam and both
  poles, where both give a value.
"""
import os
import random
import subprocess
import sys

EGM96 = "/usr/share/proj/egm96_15.gtx"


def main():
    args = sys.argv[1:]
    if len(args) < 2:
        raise SystemExit(__doc__)
    build, grid = args[0], os.path.abspath(args[1])
    work = os.path.join(build, "sample-agreement")
    n = 100000
    rest = args[2:]
    while rest:
        a = rest.pop(0)
        if a == "--work":
            work = rest.pop(0)
        elif a == "--points":
            n = int(rest.pop(0))
    os.makedirs(work, exist_ok=True)
    tool = os.path.abspath(os.path.join(build, "quilmeran-grid"))
    program = os.path.abspath(os.path.join(build, "quilmeran"))
    rng = random.Random(2026)

    # The classic program and sample on the same text grid.
    with open(grid) as f:
        lat1, lat2, lon1, lon2 = (float(v) for v in f.readline().split()[:4])
    points = [(rng.uniform(lat1, lat2), rng.uniform(lon1, lon2)) for _ in range(n)]
    with open(os.path.join(work, "classic.txt"), "w") as f:
        for k, (lat, lon) in enumerate(points):
            f.write("%d %.8f %.8f 0 0\n" % (k + 1, lat, lon))
    with open(os.path.join(work, "lonlat.txt"), "w") as f:
        for lat, lon in points:
            f.write("%.8f %.8f\n" % (lon, lat))
    subprocess.run([program, grid, "classic.txt", "result.txt"], cwd=work, check=True,
                   stdout=subprocess.DEVNULL)
    ours = subprocess.run([tool, "sample", grid, "lonlat.txt", "--decimals", "3"], cwd=work,
                          check=True, capture_output=True, text=True).stdout.splitlines()
    with open(os.path.join(work, "result.txt")) as f:
        records = f.read().splitlines()
    same = differ = without = 0
    for record, line in zip(records, ours):
        classic = record[59:67].strip()
        if classic == "-999.990":
            without += 1
            continue
        if classic == line.split()[-1]:
            same += 1
        else:
            differ += 1
            if differ <= 5:
                print("differs:", record, "|", line)
    print("classic against sample --decimals 3 on %s, %d points: %d the same, %d different,"
          " %d without a classic value" % (os.path.basename(grid), n, same, differ, without))

    # EGM96 read directly, against PROJ.
    if not os.path.exists(EGM96):
        print("%s absent (proj-data): skipped" % EGM96)
        return
    pts = [(rng.uniform(-180.0, 180.0), rng.uniform(-90.0, 90.0)) for _ in range(n)]
    for lat in (-90.0, -89.999999, -89.875, 0.0, 89.875, 89.999999, 90.0):
        for lon in (-180.0, -179.999999, -179.875, 0.0, 179.75, 179.875, 179.999999, 180.0):
            pts.append((lon, lat))
    with open(os.path.join(work, "egm.txt"), "w") as f:
        for lon, lat in pts:
            f.write("%.9f %.9f 0 0\n" % (lon, lat))
    ours = subprocess.run([tool, "sample", EGM96, "egm.txt"], cwd=work, check=True,
                          capture_output=True, text=True).stdout.splitlines()
    env = dict(os.environ, PROJ_NETWORK="OFF")
    theirs = subprocess.run(["cct", "-d", "12", "+proj=vgridshift", "+grids=egm96_15.gtx",
                             "+multiplier=1", "egm.txt"], cwd=work, check=True, env=env,
                            capture_output=True, text=True).stdout.splitlines()
    largest = 0.0
    compared = only_ours = only_theirs = 0
    for a, b in zip(ours, theirs):
        va = a.split()[-1]
        vb = float(b.split()[2])
        has_b = abs(vb) < 1e6
        if va == "NaN" or not has_b:
            only_ours += va != "NaN"
            only_theirs += has_b and va == "NaN"
            continue
        compared += 1
        largest = max(largest, abs(float(va) - vb))
    print("egm96_15.gtx against cct -d 12 at %d points (the seam and both poles included):"
          " %d compared, largest difference %.3g m; a value from sample alone: %d, from PROJ"
          " alone: %d" % (len(pts), compared, largest, only_ours, only_theirs))


if __name__ == "__main__":
    main()
