#!/bin/sh
# Regenerates the figures of doc/interpolation.md: converts the EGM96 15'
# model with quilmeran-grid to-text, runs bench_interpolation on it (the
# accuracy tables and the sampler's cost), then times the program itself on
# one core, each method on the same 30' grid and 1,000,000 points, against
# the default run measured beside it.
#
# Usage: bench/interpolation.sh BUILD_DIR [MODEL.gtx]
#   BUILD_DIR configured with -DQUILMERAN_BENCH=ON and GDAL found;
#   MODEL.gtx by default the EGM96 15' model of Debian's proj-data.
set -eu
build=$(cd "$1" && pwd)
model=${2:-/usr/share/proj/egm96_15.gtx}
runs=3  # the best of these is reported for each program run
one=$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target quilmeran quilmeran-grid bench_interpolation >/dev/null
"$build/quilmeran-grid" to-text "$model" "$work/grid-15.txt" 2>/dev/null
taskset -c "$one" "$build/bench/bench_interpolation" "$work/grid-15.txt" "$work"

# seconds RUN...: the best wall time of $runs runs of the command.
seconds() {
  best=
  for _ in $(seq "$runs"); do
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    best=$(echo "$start $end ${best:-1e9}" | awk '{t = $2 - $1; print (t < $3 ? t : $3)}')
  done
  echo "$best"
}

points=$(wc -l < "$work/points.txt")
run() {
  seconds taskset -c "$one" "$build/quilmeran" -q "$@" "$work/grid-30.txt" "$work/points.txt" \
    "$work/result.txt"
}
floor=$(run)
printf '\nThe program on one core, %s points, best of %s runs; floor: the default run, %.0f points/s\n\n' \
  "$points" "$runs" "$(echo "$points $floor" | awk '{print $1 / $2}')"
echo '| method | points/s | time / floor |'
echo '|---|---|---|'
for option in "nearest" "bilinear" "bilinear --missing-nodes renormalise" "biquadratic" "bicubic"; do
  # shellcheck disable=SC2086 # the option's words
  t=$(run --interpolation $option)
  echo "$points $t $floor" | awk -v m="$option" '{printf "| %s | %.0f | %.2f |\n", m, $1 / $2, $2 / $3}'
done
