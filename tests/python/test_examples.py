"""The example scripts run as a user runs them, and the torus picture shows a ring of
landmarks joined by edges."""

import os
import subprocess
import sys
from pathlib import Path

import matplotlib.image
import numpy as np

EXAMPLES = Path(__file__).parents[2] / "examples"


def run_example(name, *arguments, cwd):
    result = subprocess.run([sys.executable, str(EXAMPLES / name), *arguments], cwd=cwd,
                            capture_output=True, text=True, env={**os.environ, "MPLBACKEND": "Agg"})
    assert result.returncode == 0, result.stdout + result.stderr
    return result.stdout


def test_the_torus_example_finds_the_torus_and_draws_it(tmp_path):
    output = run_example("torus.py", cwd=tmp_path)
    assert "Betti numbers: [1, 2, 1] (the torus: [1, 2, 1])" in output
    image = matplotlib.image.imread(tmp_path / "torus.png")[:, :, :3]
    red, green, blue = image[:, :, 0], image[:, :, 1], image[:, :, 2]
    landmark = (red > 0.7) & (green < 0.3) & (blue < 0.4)
    edge = (abs(red - green) < 0.05) & (abs(green - blue) < 0.05) & (red > 0.2) & (red < 0.5)
    assert landmark.sum() > 115 * 20 and edge.sum() > 447 * 10
    # A ring: landmarks all around its centre, neither landmarks nor edges in the hole.
    rows, columns = np.nonzero(landmark)
    top, bottom, left, right = rows.min(), rows.max(), columns.min(), columns.max()

    def from_centre(mask):
        rows, columns = np.nonzero(mask)
        return (np.hypot((rows - (top + bottom) / 2) / (bottom - top),
                         (columns - (left + right) / 2) / (right - left)),
                np.arctan2(rows - (top + bottom) / 2, columns - (left + right) / 2))

    landmark_distance, landmark_angle = from_centre(landmark)
    assert landmark_distance.min() > 0.1 and from_centre(edge)[0].min() > 0.1
    assert len(np.unique(np.floor((landmark_angle + np.pi) / (np.pi / 4)))) == 8


def test_the_weighted_graph_example_finds_the_circle(tmp_path):
    output = run_example("weighted_graph.py", cwd=tmp_path)
    assert "Betti numbers: [1, 1] (the circle: [1, 1])" in output
