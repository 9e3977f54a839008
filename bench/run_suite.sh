#!/bin/sh
# Builds the program and the benchmarks in BUILD_DIR (Release), writes the
# inputs into DATA_DIR (default BUILD_DIR/bench-data; nothing goes into the
# source tree) and runs the suite on them.
#
# Usage: bench/run_suite.sh [BUILD_DIR] [--runs N] [--grid-only] [small|medium|large ...]
#        QUILMERAN_BENCH_DATA=DATA_DIR bench/run_suite.sh ...
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
[ $# -gt 0 ] && shift
data=${QUILMERAN_BENCH_DATA:-$build/bench-data}

# The sizes among the arguments, for the generator.
sizes=
skip=no
for arg in "$@"; do
  if [ "$skip" = yes ]; then skip=no; continue; fi
  case $arg in
    --runs) skip=yes ;;
    --*) ;;
    *) sizes="$sizes $arg" ;;
  esac
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILMERAN_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target quilmeran bench_generate bench_suite >/dev/null
# shellcheck disable=SC2086
"$build/bench/bench_generate" "$data" $sizes
exec "$build/bench/bench_suite" "$build/quilmeran" "$data" "$root/examples" "$@"
