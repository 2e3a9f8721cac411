#!/usr/bin/env bash
# The weighted-graph road at 10^6 vertices against scipy's query_pairs in one run: the torus of
# `make bench` (about 60 neighbours) and its Rips graph as a weighted-graph file (about 740 MB),
# the binary's whole run on every core and on one thread, each the fastest of three, and
# query_pairs (bench/query_pairs.py) on the same points. With BASELINE=BINARY, that binary runs
# beside this build's, run for run, and both must write the same files. The work directory
# (about 770 MB) is removed at the end unless one is given.
#   bash bench/graph_road.sh [BUILD_DIR] [WORK_DIR]      (BUILD_DIR built with -DCORVANE_BENCH=ON)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build-bench}
work=${2:-}
if [ -z "$work" ]; then
  work=$(mktemp -d /tmp/corvane-graph-road.XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"
info=$("$build_dir/bench/bench_pipeline" torus 1000000 60 "$work" graph-road | grep '^input')
graph=$(awk '{print $2}' <<<"$info")
epsilon=$(awk '{print $6}' <<<"$info")
delta=$(awk '{print $8}' <<<"$info")
binaries=("$build_dir/corvane")
if [ -n "${BASELINE:-}" ]; then binaries=("$BASELINE" "$build_dir/corvane"); fi

# One whole run of binary $1 on $2 threads writing $work/run$3_*: "seconds peak_MB".
whole_run() {
  OMP_NUM_THREADS=$2 /usr/bin/time -f "%e %M" "$1" -I "$graph" --type 1 --delta "$delta" \
    --dim 3 -O "$work/run$3" 2>&1 >/dev/null | tail -1 | awk '{ printf "%s %.0f\n", $1, $2 / 1024 }'
}

reference=$(/usr/bin/python3 bench/query_pairs.py "$work/torus_1000000.txt" "$epsilon")
echo "$reference"
pairs_seconds=$(awk '{print $7}' <<<"$reference")
printf '%-40s %8s %10s %8s %18s\n' binary threads "whole s" "peak MB" "run / query_pairs"
for threads in "$(nproc)" 1; do
  best=() peak=()
  # The binaries take turns, so that a busy moment of the machine falls on both.
  for _ in 1 2 3; do
    for k in "${!binaries[@]}"; do
      read -r seconds megabytes <<<"$(whole_run "${binaries[$k]}" "$threads" "$k")"
      best[k]=$(awk -v s="$seconds" -v b="${best[k]:-}" 'BEGIN { print (b == "" || s < b) ? s : b }')
      peak[k]=$(( megabytes > ${peak[k]:-0} ? megabytes : ${peak[k]:-0} ))
    done
  done
  for k in "${!binaries[@]}"; do
    printf '%-40s %8s %10s %8s %18s\n' "${binaries[$k]}" "$threads" "${best[k]}" "${peak[k]}" \
      "$(awk -v a="${best[k]}" -v b="$pairs_seconds" 'BEGIN { printf "%.2f", a / b }')"
  done
  if [ -n "${BASELINE:-}" ]; then
    cmp "$work/run0_complex.txt" "$work/run1_complex.txt"
    cmp "$work/run0_stat.txt" "$work/run1_stat.txt"
  fi
done
