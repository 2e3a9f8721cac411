#!/usr/bin/env bash
# make bench: builds the benchmarks, times every stage of every road on generated inputs at all
# cores and at one thread, times the corvane binary's whole run and peak memory on the same
# inputs, runs the scipy neighbour-search reference on the same points, measures --persistence
# against Debian's ripser (bench/persistence.py), runs corvane-topology on its development set
# of shapes, own and npm meshes (bench/topology.py), checks corvane-suggest's estimates
# (bench/suggest_estimates.py), times reading 10^7 points (bench/read_points.sh), and prints
# the report.
# BENCH_LARGE=1 adds the 10^7-point torus (several GB; about ten minutes).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BENCH_BUILD_DIR:-build-bench}
work=bench/work
rm -rf "$work"
mkdir -p "$work"

CORVANE_BENCH_DEPS=1 bash scripts/install-deps.sh

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DCORVANE_BENCH=ON -DCORVANE_TESTS=OFF \
  -DCORVANE_VIEW=OFF
cmake --build "$build_dir" -j "$(nproc)"

all_cores=$(nproc)
# SHAPE COUNT NEIGHBOURS ROADS THREAD-COUNTS
runs=(
  "torus 1000000 60 neighbours,euclidean,graph-distance,graph-road $all_cores,1"
  "torus 1000000 20 neighbours,euclidean,graph-distance,graph-road $all_cores,1"
  "ellipsoid 1000000 60 neighbours,euclidean,graph-distance,graph-road $all_cores,1"
  "cube8 100000 60 neighbours,euclidean,graph-distance $all_cores,1"
  "cube8 100000 20 neighbours,euclidean,graph-distance $all_cores"
)
if [ "${BENCH_LARGE:-0}" = 1 ]; then
  runs+=("torus 10000000 60 neighbours,euclidean,graph-distance $all_cores")
fi

# The whole run of the binary: wall time and peak resident memory; the rows the goals are read
# from run three times, and the report takes the fastest time and the largest peak.
whole_run() {
  local threads=$1 log=$2 road=$3 input epsilon delta
  input=$(awk '/^input/ {print $2; exit}' "$log")
  epsilon=$(awk '/^input/ {print $6; exit}' "$log")
  delta=$(awk '/^input/ {print $8; exit}' "$log")
  local args=(-I "$input" --delta "$delta" --dim 3 -O "$work/whole")
  case $road in
    euclidean) args+=(--type 0 -g 0 --epsilon "$epsilon") ;;
    graph-distance) args+=(--type 0 -g 1 --epsilon "$epsilon") ;;
    graph-road) args+=(--type 1) ;;
  esac
  local repeats=1
  case $log in */torus_1000000_k60_* | */torus_10000000_k60_*) repeats=3 ;; esac
  for _ in $(seq "$repeats"); do
    OMP_NUM_THREADS=$threads /usr/bin/time -f "whole_run seconds %e peak_kb %M" \
      "$build_dir/corvane" "${args[@]}" 2>>"$log" >/dev/null
    tail -1 "$log"
  done
}

for run in "${runs[@]}"; do
  read -r shape count neighbours roads thread_counts <<<"$run"
  for road in ${roads//,/ }; do
    for threads in ${thread_counts//,/ }; do
      log="$work/${shape}_${count}_k${neighbours}_${road}_t${threads}.log"
      echo "== $shape $count, $neighbours neighbours, $road, $threads threads"
      # The neighbour stage is the whole measure of its road: three runs, the fastest counts.
      repeats=1
      if [ "$road" = neighbours ] && [ "$count" -le 1000000 ]; then repeats=3; fi
      : >"$log"
      for _ in $(seq "$repeats"); do
        OMP_NUM_THREADS=$threads "$build_dir/bench/bench_pipeline" "$shape" "$count" \
          "$neighbours" "$work" "$road" | tee -a "$log"
      done
      if [ "$road" != neighbours ]; then whole_run "$threads" "$log" "$road"; fi
    done
  done
  epsilon=$(awk '/^input/ {print $6; exit}' "$work/${shape}_${count}_k${neighbours}_neighbours_t${all_cores}.log")
  if [ "$count" -le 1000000 ]; then
    /usr/bin/python3 bench/query_pairs.py "$work/${shape}_${count}.txt" "$epsilon" |
      tee "$work/${shape}_${count}_k${neighbours}_query_pairs.log"
  fi
  rm -f "$work"/*_graph.txt
done
# Persistence on the 10^6-point torus with the binary and module of this build.
/usr/bin/python3 bench/persistence.py "$build_dir" "$work/persistence" | tee "$work/persistence.log"
# corvane-topology on the development set of shapes at 10^5 and 10^6 points.
/usr/bin/python3 bench/topology.py "$build_dir" 100000 1000000 | tee "$work/topology.log"
# corvane-suggest's memory and work estimates against plain runs at the values it suggests.
/usr/bin/python3 bench/suggest_estimates.py "$build_dir" 100000 1000000 |
  tee "$work/suggest_estimates.log"
"$build_dir/bench/bench_point_read" | tee "$work/point_read.log"
# Reading 10^7 points: text and .npy against cat and numpy.load (files under /tmp, removed).
bash bench/read_points.sh "$build_dir" | tee "$work/read_points.log"
/usr/bin/python3 bench/report.py "$work"
