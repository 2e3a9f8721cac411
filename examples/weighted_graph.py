"""A weighted graph built with numpy: a noisy circle of 2000 vertices joined to their
neighbours within 0.1, weighted by length, fed to induced_complex_from_graph. The complex
has the circle's Betti numbers (1, 1).

    PYTHONPATH=build/python /usr/bin/python3 examples/weighted_graph.py
"""

import sys

import numpy as np

import corvane

generator = np.random.default_rng(7)
n = 2000
angles = generator.uniform(0, 2 * np.pi, n)
radii = 1 + generator.uniform(-0.03, 0.03, n)
coordinates = np.column_stack([radii * np.cos(angles), radii * np.sin(angles)])

# Every pair closer than 0.1, by sorting along the angle and looking a few places ahead.
order = np.argsort(angles)
pairs = []
for step in range(1, 60):
    a, b = order, np.roll(order, -step)
    length = np.linalg.norm(coordinates[a] - coordinates[b], axis=1)
    close = length < 0.1
    pairs.append(np.column_stack([a[close], b[close]]))
edges = np.concatenate(pairs)
weights = np.linalg.norm(coordinates[edges[:, 0]] - coordinates[edges[:, 1]], axis=1)

complex_ = corvane.induced_complex_from_graph(n, edges, weights, delta=0.2, dim=2,
                                              coordinates=coordinates)
betti = complex_.betti()[:2]
print(f"{len(edges)} edges, {len(complex_.landmarks)} landmarks")
print(f"simplices per dimension: {complex_.counts}")
print(f"Betti numbers: {betti} (the circle: [1, 1])")
sys.exit(0 if betti == [1, 1] else 1)
