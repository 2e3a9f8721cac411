#!/usr/bin/env bash
# Runs corvane on the bundled torus sample and shows the result next to the torus's known homology.
set -euo pipefail
build_dir=${1:-build}
out_dir=${2:-demo-out}
mkdir -p "$out_dir"

"$build_dir/corvane" --type 0 -I data/torus.txt -O "$out_dir/torus" \
  --epsilon 0.45 --delta 0.6 --dim 3

echo "Statistics ($out_dir/torus_stat.txt):"
cat "$out_dir/torus_stat.txt"
echo
echo "Betti numbers of the complex ($out_dir/torus_complex.txt):"
"$build_dir/corvane-betti" "$out_dir/torus_complex.txt"
echo "A torus has betti[0] = 1, betti[1] = 2, betti[2] = 1 (betti[3] is not meaningful at --dim 3)."
echo
"$build_dir/corvane-view" "$out_dir/torus_complex.txt" -I data/torus.txt -O "$out_dir/torus.html"
echo
echo "Output files: $out_dir/torus_stat.txt and $out_dir/torus_complex.txt"
echo "The complex in 3-D over its input points: open $out_dir/torus.html in a browser"
