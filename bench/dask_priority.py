"""corvane.dask on a local cluster against the single-machine priority run.

Usage: python3 bench/dask_priority.py N [WORKERS] [BLOCKS]   (after make build)
Writes N uniform torus points (R = 1, r = 0.3) to bench/work as .npy parts, runs
corvane.induced_complex(order="priority") in a process of its own on WORKERS threads, then
corvane.dask.induced_complex on a cluster of WORKERS processes of one thread each, checks
that the two write the same files, and prints time, rounds, the halo's share of the points
and the peak resident memory of the single process and of each worker. epsilon keeps about
20 neighbours a point at every N, delta = 4 epsilon, dim = 2.
"""

import inspect
import os
import pathlib
import subprocess
import sys
import time

import numpy as np

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "build" / "python"))
os.environ["PYTHONPATH"] = str(ROOT / "build" / "python")
SEED, DIM = 0, 2


def peak_bytes():
    """The kernel's high-water mark of this process's own memory. getrusage's ru_maxrss would
    also count what the process it was forked from held before the exec: every worker and the
    single process would show at least the client's memory."""
    with open("/proc/self/status") as status:
        line = next(line for line in status if line.startswith("VmHWM:"))
    return int(line.split()[1]) * 1024


SINGLE = inspect.getsource(peak_bytes) + """
import sys, time
import numpy as np
import corvane
paths, epsilon, delta, threads, prefix = sys.argv[1:-4], *map(float, sys.argv[-4:-2]), int(sys.argv[-2]), sys.argv[-1]
points = np.concatenate([np.load(p) for p in paths])
start = time.perf_counter()
c = corvane.induced_complex(points, epsilon, delta, %d, threads=threads, seed=%d, order="priority")
seconds = time.perf_counter() - start
c.write(prefix)
print(seconds, len(c.landmarks), peak_bytes())
""" % (DIM, SEED)


def torus(count, seed=1):
    rng = np.random.default_rng(seed)
    u, v = rng.random(count) * 2 * np.pi, rng.random(count) * 2 * np.pi
    ring = 1 + 0.3 * np.cos(v)
    return np.stack([ring * np.cos(u), ring * np.sin(u), 0.3 * np.sin(v)], axis=1).astype(np.float32)


def halo_share(points, blocks, radius):
    from corvane import dask as cdask

    plan = cdask.BlockPlan(cdask._sample_of(points), blocks)
    held = sum(int(plan.near(points, b, radius).sum()) for b in range(blocks))
    return held / len(points) - 1


def main():
    count = int(sys.argv[1])
    workers = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    blocks = int(sys.argv[3]) if len(sys.argv) > 3 else 4 * workers
    epsilon = float(np.float32(np.sqrt(75.4 / count)))
    delta = float(np.float32(4 * epsilon))
    work = ROOT / "bench" / "work"
    work.mkdir(parents=True, exist_ok=True)
    points = torus(count)
    paths = []
    for k, part in enumerate(np.array_split(points, 4 * workers)):
        paths.append(str(work / f"torus{count}_part{k}.npy"))
        np.save(paths[-1], part)
    share = halo_share(points, blocks, max(delta, DIM * epsilon))
    del points

    single = subprocess.run(
        [sys.executable, "-c", SINGLE, *paths, str(epsilon), str(delta), str(workers),
         str(work / "single")], check=True, capture_output=True, text=True).stdout.split()
    single_seconds, landmarks, single_peak = float(single[0]), int(single[1]), int(single[2])
    print(f"points {count} epsilon {epsilon:.5f} delta {delta:.5f} dim {DIM} landmarks {landmarks}")
    print(f"single process, {workers} threads: {single_seconds:.1f} s, peak {single_peak / 2**20:.0f} MB")

    from distributed import Client, LocalCluster

    from corvane import dask as cdask

    rounds = []
    # One OpenMP thread in each worker, beside its one Dask thread.
    os.environ["OMP_NUM_THREADS"] = "1"
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                      host="127.0.0.1", dashboard_address=None,
                      memory_limit=0) as cluster, Client(cluster) as client:
        start = time.perf_counter()
        c = cdask.induced_complex(paths, epsilon, delta, DIM, seed=SEED, blocks=blocks,
                                  client=client, _on_round=rounds.append)
        seconds = time.perf_counter() - start
        peaks = client.run(peak_bytes)
    c.write(str(work / "spread"))
    same = all((work / f"spread{end}").read_bytes() == (work / f"single{end}").read_bytes()
               for end in ("_stat.txt", "_complex.txt"))
    print(f"cluster, {workers} workers x 1 thread, {blocks} blocks: {seconds:.1f} s, "
          f"{len(rounds)} rounds, halo {100 * share:.1f}% of the points, same files: {same}")
    print("worker peaks MB:", " ".join(f"{p / 2**20:.0f}" for p in sorted(peaks.values())))


if __name__ == "__main__":
    main()
