#!/usr/bin/env bash
# make bench-huge: the torus of the benchmarks (about 60 neighbours, delta 3 epsilon, --dim 3)
# at 10^7 and 10^8 points from float32 .npy files, Euclidean road (and -g 1 at 10^7): wall time
# and peak resident memory of the corvane binary, the ratios the scale goals are read from, and
# the Betti numbers of each complex. Needs about 16 GB of memory and 1.5 GB of disk; run it alone.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BENCH_BUILD_DIR:-build-bench}
work=bench/work/huge
rm -rf "$work"
mkdir -p "$work"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DCORVANE_BENCH=ON -DCORVANE_TESTS=OFF \
  -DCORVANE_VIEW=OFF >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target corvane corvane-betti >/dev/null

# Prints "seconds peak_kb" of one run and its Betti numbers on one line.
run() {
  local name=$1 count=$2 distance=$3 epsilon delta
  epsilon=$(/usr/bin/python3 bench/torus_npy.py "$count" "$work/torus_$count.npy")
  delta=$(/usr/bin/python3 -c "import sys; print(repr(3 * float(sys.argv[1])))" "$epsilon")
  /usr/bin/time -o "$work/$name.time" -f "%e %M" "$build_dir/corvane" -I "$work/torus_$count.npy" \
    --type 0 -g "$distance" --epsilon "$epsilon" --delta "$delta" --dim 3 -O "$work/$name" >/dev/null
  echo "$name $(cat "$work/$name.time") $("$build_dir/corvane-betti" "$work/${name}_complex.txt" | tr '\n' ' ')"
}

{
  run euclidean_7 10000000 0
  run graph_distance_7 10000000 1
  rm -f "$work/torus_10000000.npy"
  run euclidean_8 100000000 0
  rm -f "$work/torus_100000000.npy"
} | tee "$work/runs.log"

awk '{ seconds[$1] = $2; peak[$1] = $3 / 1024 }
  END {
    printf "10^7 Euclidean peak MB %.0f (goal <= 1500)\n", peak["euclidean_7"]
    printf "10^7 -g 1 / Euclidean peak %.2f (goal <= 1.5)\n", peak["graph_distance_7"] / peak["euclidean_7"]
    printf "10^8 Euclidean peak MB %.0f (goal <= 16384)\n", peak["euclidean_8"]
    printf "10^8 / 10^7 Euclidean time %.2f (goal <= 11)\n", seconds["euclidean_8"] / seconds["euclidean_7"]
  }' "$work/runs.log"
