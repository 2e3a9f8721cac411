"""The Python module against the command line on the same run: 10^6 torus points, both point
roads, in one script. The executable's time has its reading of the text file taken out (the
same reader, timed through read_points); the module's run starts from the points in memory
and ends with its two files written, as the executable's does.

    /usr/bin/python3 bench/python_module.py [BUILD_DIR] [WORK_DIR]
"""

import subprocess
import sys
import time
from pathlib import Path

build = Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
work = Path(sys.argv[2] if len(sys.argv) > 2 else "bench/work").resolve()
sys.path.insert(0, str(build / "python"))
import corvane  # noqa: E402

REPEATS = 3
COUNT = 1_000_000
# About 60 expected neighbours within epsilon on this torus, delta about 3 epsilon.
EPSILON, DELTA, DIM = 0.035, 0.1, 3


def best_of(run):
    """The least wall time of REPEATS runs, and the last run's result."""
    times, result = [], None
    for _ in range(REPEATS):
        start = time.perf_counter()
        result = run()
        times.append(time.perf_counter() - start)
    return min(times), result


def files(prefix):
    return (Path(f"{prefix}_stat.txt").read_bytes(), Path(f"{prefix}_complex.txt").read_bytes())


def main():
    work.mkdir(parents=True, exist_ok=True)
    source = work / "python_torus_1e6.txt"
    if not source.exists():
        subprocess.run([str(build / "corvane-sample"), "torus-uniform", "--R", "2", "--r", "0.8",
                        "--count", str(COUNT), "--seed", "1", "-O", str(source)], check=True,
                       stdout=subprocess.DEVNULL)
    reading, points = best_of(lambda: corvane.read_points(source))
    as_doubles = points.astype("float64")
    print(f"input: {len(points)} torus points, epsilon {EPSILON}, delta {DELTA}, dim {DIM}; "
          f"best of {REPEATS}")
    print(f"reading the point file: {reading:.3f} s")
    print("| road | executable | executable less reading | module (float32) | ratio "
          "| module (float64) | ratio |")
    print("|---|---|---|---|---|---|---|")
    for road, options in (("Euclidean", []), ("-g 1", ["-g", "1"])):
        cli_prefix, module_prefix = work / "python_cli", work / "python_module"
        command = [str(build / "corvane"), "--type", "0", "-I", str(source), "-O", str(cli_prefix),
                   "--epsilon", str(EPSILON), "--delta", str(DELTA), "--dim", str(DIM), *options]
        executable, _ = best_of(lambda: subprocess.run(command, check=True,
                                                       stdout=subprocess.DEVNULL))
        graph_distance = bool(options)

        def module_run(array):
            def run():
                corvane.induced_complex(array, EPSILON, DELTA, DIM,
                                        graph_distance=graph_distance).write(module_prefix)
            return run

        module, _ = best_of(module_run(points))
        same = files(module_prefix) == files(cli_prefix)
        module_doubles, _ = best_of(module_run(as_doubles))
        same = same and files(module_prefix) == files(cli_prefix)
        if not same:
            sys.exit(f"{road}: the module's files differ from the executable's")
        computing = executable - reading
        print(f"| {road} | {executable:.2f} s | {computing:.2f} s | {module:.2f} s "
              f"| {module / computing:.3f} | {module_doubles:.2f} s | "
              f"{module_doubles / computing:.3f} |")
    print("files: byte for byte the executable's on both roads")


main()
