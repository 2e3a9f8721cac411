#!/usr/bin/env bash
# make bench: builds the benchmarks, times every stage of every road on generated inputs,
# runs the scipy neighbour-search reference on the same points, and prints the report.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BENCH_BUILD_DIR:-build-bench}
work=bench/work
mkdir -p "$work"

CORVANE_BENCH_DEPS=1 bash scripts/install-deps.sh

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DCORVANE_BENCH=ON -DCORVANE_TESTS=OFF
cmake --build "$build_dir" -j "$(nproc)"

runs=(
  "torus 100000 euclidean"
  "torus 100000 graph-distance"
  "torus 100000 graph-road"
  "torus 1000000 euclidean"
  "torus 1000000 graph-distance"
  "torus 1000000 graph-road"
  "cube8 100000 euclidean"
  "cube8 100000 graph-distance"
)
for run in "${runs[@]}"; do
  set -- $run
  log="$work/$1_$2_$3.log"
  echo "== $run"
  "$build_dir/bench/bench_pipeline" "$1" "$2" "$work" "$3" | tee "$log"
  if [ "$3" = euclidean ]; then
    epsilon=$(awk '/^input/ {print $6}' "$log")
    /usr/bin/python3 bench/query_pairs.py "$work/$1_$2.txt" "$epsilon" | tee "$work/$1_$2_query_pairs.log"
  fi
done
"$build_dir/bench/bench_point_read" | tee "$work/point_read.log"
/usr/bin/python3 bench/report.py "$work"
