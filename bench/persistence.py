"""Persistence across scales on the torus of 10^6 points at about 60 neighbours, --dim 3, all
cores: corvane with and without --persistence (wall time and peak memory, the fastest time and
largest peak of REPEATS runs each), the persistence reduction alone (the Python module's
Complex.persistence on the same run), and Debian's ripser in dimension 2 on the run's landmarks
and on a farthest-point subsample of the same size, with the diagrams each finds.

    /usr/bin/python3 bench/persistence.py BUILD_DIR WORK_DIR [REPEATS]

BUILD_DIR must hold corvane, corvane-sample and the Python module (make build); the run needs
about 0.5 GB, ripser on 4000 points at threshold 1 about 0.3 GB and 20 s."""

import math
import os
import re
import subprocess
import sys
import time
from pathlib import Path

import numpy as np

COUNT = 1_000_000
NEIGHBOURS = 60
R, r = 2.0, 0.8
# Ripser's largest scale: beyond the tube's radius, so that the torus's classes are born and
# the loops die within it.
RIPSER_THRESHOLD = 1.0


def timed(command):
    """(seconds, peak KB) of one run of `command`, as /usr/bin/time measures them."""
    result = subprocess.run(["/usr/bin/time", "-f", "%e %M", *command], check=True,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    seconds, peak = result.stderr.strip().splitlines()[-1].split()
    return float(seconds), int(peak)


def best_of(command, repeats):
    runs = [timed(command) for _ in range(repeats)]
    return min(s for s, _ in runs), max(p for _, p in runs)


def lifetimes(pairs, end):
    """The lifetimes of (birth, death) pairs, longest first; a class that never dies lives to
    `end`, where the filtration stops."""
    return sorted((min(death, end) - birth for birth, death in pairs), reverse=True)


def summary(diagram, end):
    return "; ".join(
        f"H{d}: {len(pairs)} classes, longest {', '.join(f'{x:.4g}' for x in lifetimes(pairs, end)[:3])}"
        for d, pairs in enumerate(diagram))


def ripser(points, work, name):
    path = work / f"{name}.csv"
    np.savetxt(path, points, delimiter=",", fmt="%.9g")
    start = time.time()
    result = subprocess.run(["/usr/bin/time", "-f", "%M", "ripser", "--format", "point-cloud",
                             "--dim", "2", "--threshold", str(RIPSER_THRESHOLD), str(path)],
                            check=True, capture_output=True, text=True)
    seconds = time.time() - start
    peak = int(result.stderr.strip().splitlines()[-1])
    diagram, dim = [], None
    for line in result.stdout.splitlines():
        header = re.match(r"persistence intervals in dim (\d+)", line)
        if header:
            diagram.append([])
            continue
        interval = re.match(r"\s*\[([^,]*),\s*([^)]*)\)", line)
        if interval and diagram:
            death = float(interval.group(2)) if interval.group(2).strip() else math.inf
            diagram[-1].append((float(interval.group(1)), death))
    return seconds, peak, diagram


def farthest_points(points, count, first=0):
    """The greedy farthest-point subsample of `count` points, from point `first`."""
    chosen = [first]
    distance = np.linalg.norm(points - points[first], axis=1)
    for _ in range(count - 1):
        chosen.append(int(np.argmax(distance)))
        distance = np.minimum(distance, np.linalg.norm(points - points[chosen[-1]], axis=1))
    return points[chosen]


def main():
    build, work = Path(sys.argv[1]), Path(sys.argv[2])
    repeats = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    work.mkdir(parents=True, exist_ok=True)
    sys.path.insert(0, str(build / "python"))
    import corvane

    points_file = work / "torus_persistence.txt"
    subprocess.run([str(build / "corvane-sample"), "torus-uniform", "--R", str(R), "--r", str(r),
                    "--count", str(COUNT), "--seed", "1", "-O", str(points_file)], check=True,
                   stdout=subprocess.DEVNULL)
    area = 4 * math.pi ** 2 * R * r
    epsilon = math.sqrt(NEIGHBOURS * area / (math.pi * COUNT))
    delta = 3 * epsilon
    run = [str(build / "corvane"), "--type", "0", "-I", str(points_file), "--epsilon",
           f"{epsilon:.7g}", "--delta", f"{delta:.7g}", "--dim", "3", "-O", str(work / "run")]
    plain = best_of(run, repeats)
    with_births = best_of(run + ["--persistence"], repeats)
    print(f"input torus {COUNT} points, {NEIGHBOURS} neighbours: epsilon {epsilon:.7g} "
          f"delta {delta:.7g} dim 3, {os.cpu_count()} cores")
    print(f"whole run without --persistence: {plain[0]:.2f} s, peak {plain[1] / 1024:.0f} MB")
    print(f"whole run with --persistence: {with_births[0]:.2f} s, peak {with_births[1] / 1024:.0f} MB")
    print(f"ratio: time {with_births[0] / plain[0]:.3f}, peak {with_births[1] / plain[1]:.3f} "
          "(goals: at most 1.25 each)")

    points = corvane.read_points(points_file)
    complex_ = corvane.induced_complex(points, epsilon, delta, 3, persistence=True)
    start = time.time()
    diagram = complex_.persistence()
    reduction = time.time() - start
    print(f"persistence reduction alone: {reduction:.3f} s, {reduction / with_births[0]:.3f} of "
          "the whole run (goal: at most 0.2)")
    print(f"corvane diagram up to epsilon: {summary([d.tolist() for d in diagram], epsilon)}")

    landmarks = points[complex_.landmarks]
    for name, subsample in [("landmarks", landmarks),
                            ("farthest points", farthest_points(points, len(landmarks)))]:
        seconds, peak, found = ripser(subsample, work, name.replace(" ", "_"))
        print(f"ripser --dim 2 --threshold {RIPSER_THRESHOLD} on {len(subsample)} {name}: "
              f"{seconds:.2f} s, peak {peak / 1024:.0f} MB; {summary(found, RIPSER_THRESHOLD)}")


if __name__ == "__main__":
    main()
