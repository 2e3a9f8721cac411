"""The priority order on a local Dask cluster against the single-machine core.

Usage: python3 bench/dask_priority.py N [WORKERS] [BLOCKS]
Writes N uniform torus points (R = 1, r = 0.3) to bench/work as .npy parts and as raw
float32, runs build-bench/bench/bench_priority on them (every core), then the cluster of
WORKERS processes (one thread each), checks that landmarks and colours agree, and prints
time, rounds and each worker's peak resident memory.
"""

import os
import pathlib
import resource
import subprocess
import sys
import time

import numpy as np

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "build" / "python"))
os.environ["PYTHONPATH"] = str(ROOT / "build" / "python")

DELTA, EPSILON, SEED = 0.05, 0.02, 0


def torus(count, seed=1):
    rng = np.random.default_rng(seed)
    u, v = rng.random(count) * 2 * np.pi, rng.random(count) * 2 * np.pi
    ring = 1 + 0.3 * np.cos(v)
    return np.stack([ring * np.cos(u), ring * np.sin(u), 0.3 * np.sin(v)], axis=1).astype(np.float32)


def peak_bytes():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def main():
    count = int(sys.argv[1])
    workers = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    blocks = int(sys.argv[3]) if len(sys.argv) > 3 else 4 * workers
    work = ROOT / "bench" / "work"
    work.mkdir(parents=True, exist_ok=True)
    points = torus(count)
    raw = work / f"torus{count}.f32"
    points.tofile(raw)
    paths = []
    for k, part in enumerate(np.array_split(points, 4 * workers)):
        paths.append(str(work / f"torus{count}_part{k}.npy"))
        np.save(paths[-1], part)
    del points

    prefix = str(work / f"torus{count}")
    single = subprocess.run(
        [str(ROOT / "build-bench" / "bench" / "bench_priority"), str(raw), "3", str(DELTA),
         str(SEED), prefix],
        check=True, capture_output=True, text=True).stdout.split()
    print("single machine:", " ".join(single))

    from distributed import Client, LocalCluster

    from corvane import dask as cdask

    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                      host="127.0.0.1", dashboard_address=None,
                      memory_limit=0) as cluster, Client(cluster) as client:
        start = time.perf_counter()
        landmarks, colours, rounds = cdask.priority_net(paths, EPSILON, DELTA, SEED, blocks, client)
        seconds = time.perf_counter() - start
        peaks = client.run(peak_bytes)
    same = (np.array_equal(landmarks, np.fromfile(prefix + "_landmarks.i64", np.int64))
            and np.array_equal(colours, np.fromfile(prefix + "_colours.i64", np.int64)))
    print(f"cluster: workers {workers} blocks {blocks} landmarks {len(landmarks)} rounds {rounds}"
          f" seconds {seconds:.1f} identical {same}")
    print("worker peak MB:", " ".join(f"{p / 2**20:.0f}" for p in sorted(peaks.values())))


if __name__ == "__main__":
    main()
