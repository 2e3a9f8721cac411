#!/usr/bin/env bash
# Runs every fuzz target (or the ones named) in parallel for a number of seconds each.
# Usage: run.sh BUILD_DIR SECONDS [TARGET...]
# New inputs go to BUILD_DIR/corpus/<target>, so the seed corpus under tests/fuzz/corpus
# stays as committed; a finding is saved under BUILD_DIR/artifacts and fails the run.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build_dir="$(cd "$1" && pwd)"
seconds="$2"
shift 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(point_file npy_file weighted_graph adjacency_list colour_mapping complex_file command_line
    whole_run)
fi

extra_options() {
  case "$1" in
    command_line) echo "-dict=$here/command_line.dict" ;;
    whole_run) echo "-max_len=2048" ;;
  esac
}

# Scratch files on a memory file system make every execution several times faster.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
# The targets run side by side: two threads each still reach the parallel paths, and passive
# waiting keeps idle threads from spinning between the many short runs.
export OMP_NUM_THREADS="${OMP_NUM_THREADS:-2}" OMP_WAIT_POLICY="${OMP_WAIT_POLICY:-PASSIVE}"
export ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
mkdir -p "$build_dir/logs" "$build_dir/artifacts"
declare -A pids
for target in "${targets[@]}"; do
  mkdir -p "$build_dir/corpus/$target"
  # shellcheck disable=SC2046
  "$build_dir/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build_dir/artifacts/$target-" \
    $(extra_options "$target") "$build_dir/corpus/$target" "$here/corpus/$target" \
    >"$build_dir/logs/$target.log" 2>&1 &
  pids[$target]=$!
done

failed=()
for target in "${targets[@]}"; do
  if wait "${pids[$target]}"; then
    log="$build_dir/logs/$target.log"
    done_line="$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1)"
    echo "fuzz $target: ${done_line:-no final line}"
  else
    failed+=("$target")
    echo "fuzz $target: FAILED, log $build_dir/logs/$target.log"
    tail -40 "$build_dir/logs/$target.log"
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "fuzz findings in: ${failed[*]}"; exit 1; }
