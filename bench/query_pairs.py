"""Reference neighbour search: scipy's cKDTree.query_pairs on the same points and radius.

usage: query_pairs.py POINT_FILE EPSILON
Prints the tree build time, the query time and the number of pairs, single-threaded: the
fastest of three runs, as the corvane whole runs beside it are.
"""
import sys
import time

import numpy as np
from scipy.spatial import cKDTree


def read_points(path):
    with open(path) as f:
        dimension = int(f.readline())
        data = np.array(f.read().split(), dtype=np.float32)
    return data.reshape(-1, dimension).astype(np.float64)


def main():
    points = read_points(sys.argv[1])
    epsilon = float(np.float32(sys.argv[2]))
    runs = []
    for _ in range(3):
        start = time.perf_counter()
        tree = cKDTree(points)
        built = time.perf_counter()
        pairs = tree.query_pairs(epsilon, output_type="ndarray")
        done = time.perf_counter()
        runs.append((done - start, built - start, done - built, len(pairs), pairs.nbytes))
        del tree, pairs
    total, build, query, count, nbytes = min(runs)
    print(f"query_pairs build_seconds {build:.4f} query_seconds {query:.4f} "
          f"total_seconds {total:.4f} pairs {count} pair_bytes {nbytes}")


if __name__ == "__main__":
    main()
