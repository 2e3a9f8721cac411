#!/usr/bin/env bash
# Reading 10^7 3-D points (or the count given) on every core: the point file reader on a text
# file and on float32 and float64 .npy files of the same points, each the fastest of three
# reads from the page cache, beside references in the same run: `cat FILE > /dev/null` (the
# bytes alone) and numpy.load (the array alone). The files (about 300 MB of text and 120 +
# 240 MB of .npy) are written under /tmp and removed at the end.
#   bash bench/read_points.sh [BUILD_DIR] [COUNT]      (BUILD_DIR built with -DCORVANE_BENCH=ON)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build-bench}
count=${2:-10000000}
work=$(mktemp -d /tmp/corvane-read-points.XXXXXX)
trap 'rm -rf "$work"' EXIT
text=$work/points.txt npy32=$work/points32.npy npy64=$work/points64.npy
"$build_dir/bench/bench_point_read" --write "$count" "$text" "$npy32" "$npy64"

# The fastest of three runs of a command, in seconds.
fastest() {
  local best="" start end seconds
  for _ in 1 2 3; do
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    best=$(awk -v a="$start" -v b="$end" -v best="$best" \
      'BEGIN { s = b - a; print (best == "" || s < best) ? s : best }')
  done
  printf '%.3f\n' "$best"
}
cat_file() { cat "$1" >/dev/null; }
numpy_load() { /usr/bin/python3 -c "import numpy, sys, time
best = min((lambda t: (numpy.load(sys.argv[1]), time.perf_counter() - t)[1])(time.perf_counter())
           for _ in range(3))
print(best)" "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "reading $count 3-D points, $(nproc) cores, OMP_NUM_THREADS=${OMP_NUM_THREADS:-all}"
printf '%-22s %10s %10s %12s %8s\n' input bytes "reader s" "reference s" ratio
for input in text npy32 npy64; do
  file=${!input}
  reader=$("$build_dir/bench/bench_point_read" --read "$file")
  if [ "$input" = text ]; then
    reference=$(fastest cat_file "$file") name="cat"
  else
    reference=$(printf '%.3f' "$(numpy_load "$file")") name="numpy.load"
  fi
  printf '%-22s %10s %10.3f %12s %8s\n' "$input (ref. $name)" "$(stat -c %s "$file")" "$reader" \
    "$reference" "$(ratio "$reader" "$reference")"
done
