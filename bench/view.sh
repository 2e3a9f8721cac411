#!/usr/bin/env bash
# make bench-view: how long corvane-view takes to write a page of a large complex (about 10^5
# landmarks and 10^6 triangles, bench/view_complex.py) and headless Chromium to open it, next
# to the page of the bundled torus sample as the reference, in the same browser.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BENCH_BUILD_DIR:-build-bench}
work=bench/work
mkdir -p "$work"

CORVANE_VIEW_DEPS=1 bash scripts/install-deps.sh
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF
cmake --build "$build_dir" -j 8 --target corvane corvane-view

"$build_dir/corvane" --type 0 -I data/torus.txt -O "$work/view_torus" \
  --epsilon 0.45 --delta 0.6 --dim 3 >/dev/null
/usr/bin/python3 bench/view_complex.py 47 "$work/view_grid_complex.txt"

TIMEFORMAT='corvane-view: %R s'
time "$build_dir/corvane-view" "$work/view_torus_complex.txt" -I data/torus.txt \
  -O "$work/view_torus.html" >/dev/null
time "$build_dir/corvane-view" "$work/view_grid_complex.txt" -O "$work/view_grid.html" >/dev/null

node bench/view_open.mjs 7 "$work/view_torus.html" "$work/view_grid.html"
