"""How a run takes its points from numpy: a C-contiguous float32 array in the machine's byte
order is read in place; every other layout and dtype is converted once, to the same points."""

import numpy as np
import pytest

import corvane
from corvane import _corvane


def _circle(count: int = 40) -> np.ndarray:
    angles = np.arange(count) * (2 * np.pi / count)
    return np.stack([np.cos(angles), np.sin(angles)], axis=1).astype(np.float32)


def _layouts():
    points = _circle()
    padded = np.zeros((points.shape[0], 3), dtype=np.float32)
    padded[:, :2] = points
    return [
        ("float32 C order", points, True),
        ("float32 read only", np.frombuffer(points.tobytes(), np.float32).reshape(points.shape),
         True),
        ("float32 other byte order", points.astype(points.dtype.newbyteorder()), False),
        ("float32 Fortran order", np.asfortranarray(points), False),
        ("float32 columns of a wider array", padded[:, :2], False),
        ("float64", points.astype(np.float64), False),
    ]


@pytest.mark.parametrize("name, points, borrowed", _layouts(), ids=[c[0] for c in _layouts()])
def test_only_native_float32_rows_are_read_in_place_and_all_give_the_same_run(
        name, points, borrowed):
    assert _corvane._points_are_borrowed(points) == borrowed
    expected = corvane.induced_complex(_circle(), epsilon=0.4, delta=0.3, dim=2, seed=1)
    run = corvane.induced_complex(points, epsilon=0.4, delta=0.3, dim=2, seed=1)
    assert run._complex_text() == expected._complex_text()


def test_a_borrowed_array_is_still_checked_for_finite_values():
    points = _circle()
    points[7, 1] = np.nan
    with pytest.raises(ValueError, match=r"points\[7, 1\] is not a finite number"):
        corvane.induced_complex(points, epsilon=0.4, delta=0.3, dim=2)


def test_read_points_gives_rows_a_run_reads_in_place(tmp_path):
    path = tmp_path / "points.txt"
    path.write_text("2\n1 2\n-0.5 4\n")
    points = corvane.read_points(path)
    assert points.tolist() == [[1.0, 2.0], [-0.5, 4.0]]
    assert _corvane._points_are_borrowed(points)
