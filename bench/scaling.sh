#!/usr/bin/env bash
# Thread scaling of the Euclidean road on the benchmark torus at 10^6 points (about 60
# neighbours, delta 3 epsilon, --dim 3): each stage of bench_pipeline and the corvane
# binary's whole run (from the text file of the benchmarks and from a float32 .npy file of
# bench/torus_npy.py) on one thread and on every core, each the fastest of three runs, with
# the ratios the goals are read from. Run it on an otherwise idle machine: a thread that the
# other work on the machine preempts holds up its whole team.
#   bash bench/scaling.sh [BUILD_DIR] [THREADS]     (BUILD_DIR built with -DCORVANE_BENCH=ON)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build-bench}
all_cores=${2:-$(nproc)}
work=bench/work/scaling
mkdir -p "$work"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DCORVANE_BENCH=ON -DCORVANE_TESTS=OFF \
  -DCORVANE_VIEW=OFF >/dev/null
cmake --build "$build_dir" -j "$all_cores" --target corvane bench_pipeline >/dev/null

count=1000000
text=$work/torus_$count.txt
npy=$work/torus_$count.npy
npy_epsilon=$(/usr/bin/python3 bench/torus_npy.py "$count" "$npy")

# bench_pipeline's stages, three runs: "stage NAME seconds S" lines (it writes the text file
# on its first run and prints the input line with epsilon and delta).
stages() {
  local threads=$1
  for _ in 1 2 3; do
    OMP_NUM_THREADS=$threads "$build_dir/bench/bench_pipeline" torus "$count" 60 "$work" euclidean
  done
}

# The whole run of the binary on INPUT with EPSILON, three runs: "whole_run seconds S" lines.
whole_runs() {
  local threads=$1 input=$2 epsilon=$3 delta
  delta=$(/usr/bin/python3 -c "import sys; print(repr(3 * float(sys.argv[1])))" "$epsilon")
  for _ in 1 2 3; do
    OMP_NUM_THREADS=$threads /usr/bin/time -f "whole_run seconds %e" "$build_dir/corvane" \
      -I "$input" --type 0 -g 0 --epsilon "$epsilon" --delta "$delta" --dim 3 -O "$work/run" \
      2>&1 >/dev/null | grep '^whole_run'
  done
}

for threads in 1 "$all_cores"; do
  stages "$threads" >"$work/stages_t$threads.log"
  text_epsilon=$(awk '/^input/ {print $6; exit}' "$work/stages_t$threads.log")
  whole_runs "$threads" "$text" "$text_epsilon" >"$work/text_t$threads.log"
  whole_runs "$threads" "$npy" "$npy_epsilon" >"$work/npy_t$threads.log"
done
rm -f "$work"/run_* "$npy"

# The fastest time of each measure at one thread and on every core, and their ratio.
awk -v cores="$all_cores" '
  function fastest(key, seconds) {
    if (!(key in seen)) { seen[key] = 1; order[++keys] = key }
    if (t[threads, key] == "" || seconds < t[threads, key]) t[threads, key] = seconds
  }
  FNR == 1 {
    threads = FILENAME; sub(/.*_t/, "", threads); sub(/\.log$/, "", threads)
    source = FILENAME; sub(/.*\//, "", source); sub(/_t[0-9]+\.log$/, "", source)
  }
  /^stage / { fastest("stage " $2, $4) }
  /^total_seconds/ { fastest("stages together", $2) }
  /^whole_run/ { fastest("whole run, " source, $3) }
  END {
    goal["stage kd_tree"] = 8; goal["whole run, text"] = 9; goal["whole run, npy"] = 9
    printf "%-24s %9s %9s %7s  %s\n", "torus 10^6, Euclidean", "1 thread", cores " threads", "ratio", "goal"
    for (k = 1; k <= keys; ++k) {
      key = order[k]; one = t[1, key]; all = t[cores, key]
      verdict = ""
      if (key in goal) verdict = sprintf(">= %d: %s", goal[key], one >= goal[key] * all ? "met" : "missed")
      printf "%-24s %9.3f %9.3f %7.2f  %s\n", key, one, all, (all > 0 ? one / all : 0), verdict
    }
  }' "$work"/stages_t1.log "$work/stages_t$all_cores.log" "$work"/text_t1.log \
  "$work/text_t$all_cores.log" "$work"/npy_t1.log "$work/npy_t$all_cores.log" |
  tee "$work/scaling.txt"
