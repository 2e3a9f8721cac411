"""Starts a multiprocessing pool after a threaded call and prints whether the workers' runs,
threaded too, give the parent's bytes. Run as: pool_after_threads.py START_METHOD WHERE, where
WHERE is "main" (the threaded call on the main thread) or "thread" (on another thread)."""

import multiprocessing
import os
import sys
import tempfile
import threading

import corvane


def complex_files(seed):
    points = corvane.sample("torus-uniform", R=2, r=0.8, count=4000, seed=seed)
    run = corvane.induced_complex(points, 0.3, 0.4, 2, threads=4)
    with tempfile.TemporaryDirectory() as folder:
        prefix = os.path.join(folder, "run")
        run.write(prefix)
        return [open(prefix + end, "rb").read() for end in ("_stat.txt", "_complex.txt")]


def main(method, where):
    seeds = [1, 2, 3]
    if where == "thread":
        results = {}
        worker = threading.Thread(target=lambda: results.update(parent=complex_files(1)))
        worker.start()
        worker.join()
    expected = [complex_files(seed) for seed in seeds]
    with multiprocessing.get_context(method).Pool(2) as pool:
        got = pool.map(complex_files, seeds)
    # The parent's team, ended before the forks, starts again.
    again = complex_files(1)
    print("same" if got == expected and again == expected[0] else "different")


if __name__ == "__main__":
    main(*sys.argv[1:])
