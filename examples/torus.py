"""The torus, sampled: its induced complex, its Betti numbers against the torus's (1, 2, 1),
and a picture of the landmarks and the complex's edges.

    PYTHONPATH=build/python /usr/bin/python3 examples/torus.py [torus.png]
"""

import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from mpl_toolkits.mplot3d.art3d import Line3DCollection  # noqa: E402

import corvane  # noqa: E402

picture = sys.argv[1] if len(sys.argv) > 1 else "torus.png"

points = corvane.sample("torus-uniform", R=2, r=0.8, count=10000, seed=1)
complex_ = corvane.induced_complex(points, epsilon=0.45, delta=0.6, dim=3)
# dim 3 builds the tetrahedra that fill the 2-cycles, so dimensions 0 to 2 are meaningful.
betti = complex_.betti()[:3]
print(f"simplices per dimension: {complex_.counts}")
print(f"Betti numbers: {betti} (the torus: [1, 2, 1])")

landmarks = points[complex_.landmarks]
edges = landmarks[complex_.simplices(1)]
figure = plt.figure(figsize=(7, 6))
axes = figure.add_subplot(projection="3d")
axes.add_collection3d(Line3DCollection(edges, colors="0.35", linewidths=0.7))
axes.scatter(*landmarks.T, color="crimson", s=14, depthshade=False)
axes.set_box_aspect((1, 1, 0.4))
axes.view_init(elev=50, azim=-60)
axes.set_xlim(-2.8, 2.8), axes.set_ylim(-2.8, 2.8), axes.set_zlim(-1.1, 1.1)
axes.set_title(f"{len(landmarks)} landmarks, {len(edges)} edges; Betti {betti}")
figure.savefig(picture, dpi=100)
print(f"picture: {picture}")
sys.exit(0 if betti == [1, 2, 1] else 1)
