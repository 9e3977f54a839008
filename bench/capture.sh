#!/bin/sh
# Runs the three commands of BUILD_DIR on the examples and the benchmark
# inputs and keeps, case by case, the result files, standard output,
# standard error and exit status in OUT_DIR, for `diff -r` against the
# capture of another build: a change not meant to change behaviour leaves
# them byte for byte as they were, on one core and on many.
#
# Usage: bench/capture.sh BUILD_DIR DATA_DIR OUT_DIR
#   DATA_DIR holds what bench_generate wrote (small, medium and large).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
data=$(cd "$2" && pwd)
mkdir -p "$3"
out=$(cd "$3" && pwd)
one=$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')

# case NAME CORES DIR COMMAND...: runs COMMAND in DIR, standard input from
# the file named by $stdin (default: an empty file).
run_case() {
  name=$1 cores=$2 dir=$3
  shift 3
  mkdir -p "$out/$name"
  if [ "$cores" = one ]; then set -- taskset -c "$one" "$@"; fi
  status=0
  (cd "$dir" && "$@" < "${stdin:-$out/.empty}" > "$out/$name/stdout" 2> "$out/$name/stderr") || status=$?
  echo "$status" > "$out/$name/status"
}

: > "$out/.empty"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for cores in one many; do
  ex=$work/examples-$cores
  cp -r "$root/examples" "$ex"
  stdin=$ex/answers.txt run_case "example-dialogue-$cores" $cores "$ex" "$build/quilmeran"
  cp "$ex/example-result.txt" "$out/example-dialogue-$cores/result"
  run_case "example-operands-$cores" $cores "$ex" "$build/quilmeran" grid.txt points.txt r1.txt
  cp "$ex/r1.txt" "$out/example-operands-$cores/result"
  run_case "example-quiet-$cores" $cores "$ex" "$build/quilmeran" -q grid.txt points.txt r2.txt
  cp "$ex/r2.txt" "$out/example-quiet-$cores/result"
  run_case "missing-grid-$cores" $cores "$ex" "$build/quilmeran" -q nogrid.txt points.txt r3.txt
  [ ! -f "$ex/r3.txt" ] || cp "$ex/r3.txt" "$out/missing-grid-$cores/result"
  run_case "missing-points-$cores" $cores "$ex" "$build/quilmeran" -q grid.txt nopoints.txt r4.txt
  [ ! -f "$ex/r4.txt" ] || cp "$ex/r4.txt" "$out/missing-points-$cores/result"
  run_case "empty-points-$cores" $cores "$ex" "$build/quilmeran" -q grid.txt "$data/empty.txt" r5.txt
  [ ! -f "$ex/r5.txt" ] || cp "$ex/r5.txt" "$out/empty-points-$cores/result"
  for size in small medium large; do
    run_case "$size-$cores" $cores "$work" "$build/quilmeran" -q "$data/grid-$size.txt" \
      "$data/points-$size.txt" "r-$size-$cores.txt"
    (cd "$work" && sha256sum "r-$size-$cores.txt" | sed 's/ .*//') > "$out/$size-$cores/result.sha256"
    rm -f "$work/r-$size-$cores.txt"
  done
  run_case "grid-only-$cores" $cores "$work" "$build/quilmeran" -q "$data/grid-medium.txt" \
    "$data/empty.txt" "r-grid-only.txt"
done

if [ -x "$build/quilmeran-report" ]; then
  ex=$work/examples-one
  run_case report one "$ex" "$build/quilmeran-report" example-result.txt -o page.html --grid grid.txt
  # The page says when it was made: that line is masked.
  sed 's/<p>Made [^<]* UTC by/<p>Made (time) UTC by/' "$ex/page.html" > "$out/report/page.html" 2>/dev/null || true
fi
if [ -x "$build/quilmeran-grid" ]; then
  ex=$work/examples-one
  run_case grid-info one "$ex" "$build/quilmeran-grid" info grid.txt
  run_case grid-from-text one "$ex" "$build/quilmeran-grid" from-text grid.txt grid.gtx
  run_case grid-to-text one "$ex" "$build/quilmeran-grid" to-text grid.gtx back.txt
  cp "$ex/grid.gtx" "$ex/back.txt" "$out/grid-to-text/" 2>/dev/null || true
  run_case grid-info-gtx one "$ex" "$build/quilmeran-grid" info grid.gtx
  # sample: the example's points (latitude and longitude in columns 2 and 3)
  # on the text grid and the GTX; the benchmark's as lon lat height lines,
  # each method, on one core and on many, the large outputs by checksum.
  run_case sample-example one "$ex" "$build/quilmeran-grid" sample grid.txt points.txt -c 3,2
  run_case sample-example-gtx one "$ex" "$build/quilmeran-grid" sample grid.gtx points.txt -c 3,2 \
    --decimals 4
  for size in medium large; do
    awk '{print $3, $2, $4}' "$data/points-$size.txt" > "$work/lonlat-$size.txt"
  done
  for cores in one many; do
    for method in bilinear nearest bicubic; do
      run_case "sample-medium-$method-$cores" $cores "$work" "$build/quilmeran-grid" sample \
        "$data/grid-medium.txt" "lonlat-medium.txt" --method "$method" -o "s-medium.txt"
      (cd "$work" && sha256sum s-medium.txt | sed 's/ .*//') > "$out/sample-medium-$method-$cores/result.sha256"
    done
    run_case "sample-large-$cores" $cores "$work" "$build/quilmeran-grid" sample \
      "$data/grid-large.txt" "lonlat-large.txt" -o "s-large.txt"
    (cd "$work" && sha256sum s-large.txt | sed 's/ .*//') > "$out/sample-large-$cores/result.sha256"
    rm -f "$work/s-medium.txt" "$work/s-large.txt"
  done
fi
echo "captured into $out"
