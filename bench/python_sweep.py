"""corvane.sweep against separate induced_complex calls: 10^6 torus points (R 2, r 0.8, seed 1),
about 60 neighbours within epsilon, five deltas, on both distances and both orders. The sweep
makes the tree and the neighbour rows (or the search network) once; each of its complexes is
checked to be the separate call's, byte for byte. One run at a time, well under 4 GB.

    /usr/bin/python3 bench/python_sweep.py [BUILD_DIR]
"""

import resource
import sys
import time
from pathlib import Path

build = Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
sys.path.insert(0, str(build / "python"))
import corvane  # noqa: E402

COUNT = 1_000_000
EPSILON, DIM = 0.035, 3
DELTAS = [0.1, 0.125, 0.15, 0.2, 0.25]


def timed(run):
    start = time.perf_counter()
    result = run()
    return time.perf_counter() - start, result


def main():
    points = corvane.sample("torus-uniform", R=2, r=0.8, count=COUNT, seed=1)
    print(f"input: {len(points)} torus points, epsilon {EPSILON}, dim {DIM}, deltas {DELTAS}")
    print("| road | order | separate calls | sweep | speed-up |")
    print("|---|---|---|---|---|")
    for road, graph_distance in (("Euclidean", False), ("graph distance", True)):
        for order in ("draws", "priority"):
            options = dict(graph_distance=graph_distance, order=order)
            separate, singles = timed(lambda: [
                corvane.induced_complex(points, EPSILON, delta, DIM, **options)._complex_text()
                for delta in DELTAS])
            swept, complexes = timed(lambda: corvane.sweep(points, EPSILON, DELTAS, DIM,
                                                           **options))
            if [c._complex_text() for c in complexes] != singles:
                sys.exit(f"{road}, {order}: the sweep's complexes differ from the separate calls'")
            del complexes
            print(f"| {road} | {order} | {separate:.2f} s | {swept:.2f} s "
                  f"| {separate / swept:.2f} |")
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print(f"complexes: byte for byte the separate calls'; peak resident {peak:.0f} MB")


if __name__ == "__main__":
    main()
