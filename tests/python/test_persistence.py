"""Births and persistence from Python: the command line's persistence file, the sub-complex at
a scale against a run at that scale, any thread count and every road."""

import subprocess

import numpy as np
import pytest

import corvane
from conftest import GOLDEN, tool


def points_of(name):
    return corvane.read_points(GOLDEN / "inputs" / name)


def as_sets(complex_, k):
    return set(map(tuple, np.sort(complex_.simplices(k), axis=1).tolist()))


def test_the_persistence_file_is_the_command_lines(tmp_path):
    run = corvane.induced_complex(points_of("torus3d.txt"), 0.45, 0.45, 3, persistence=True)
    run.write(tmp_path / "py")
    subprocess.run([tool("corvane"), "--type", "0", "-I", str(GOLDEN / "inputs" / "torus3d.txt"),
                    "--epsilon", "0.45", "--delta", "0.45", "--dim", "3", "--persistence",
                    "-O", str(tmp_path / "cli")], check=True, capture_output=True)
    for suffix in ("stat", "complex", "persistence"):
        assert ((tmp_path / f"py_{suffix}.txt").read_bytes()
                == (tmp_path / f"cli_{suffix}.txt").read_bytes()), suffix


@pytest.mark.parametrize("name, epsilon, delta, scales", [
    ("torus3d.txt", 0.45, 0.45, [0.2, 0.3, 0.4]),
    ("grid2d_dyadic.txt", 0.5, 0.375, [0.125, 0.25, 0.375]),
    ("coincident.txt", 0.25, 0.2, [0.0, 0.1]),
])
def test_the_complex_at_a_scale_is_a_run_at_that_scale(name, epsilon, delta, scales):
    points = points_of(name)
    whole = corvane.induced_complex(points, epsilon, delta, 3, persistence=True)
    for scale in scales:
        cut = whole.at(scale)
        separate = corvane.induced_complex(points, scale, delta, 3)
        for k in range(4):
            assert as_sets(cut, k) == as_sets(separate, k), (scale, k)
            born = whole.births(k) <= scale
            assert as_sets(cut, k) == set(
                map(tuple, np.sort(whole.simplices(k)[born], axis=1).tolist()))
        betti = separate.betti()
        assert whole.betti(at=scale) == betti + [0] * (4 - len(betti))
        assert cut.betti(at=scale) == whole.betti(at=scale)


def test_births_align_with_simplices_and_pairs_follow_the_diagram_convention():
    run = corvane.induced_complex(points_of("circle2d.txt"), 0.25, 0.15, 2, persistence=True)
    assert np.all(run.births(0) == 0)
    for k in range(1, 3):
        births = run.births(k)
        assert births.dtype == np.float64 and births.shape == (run.counts[k],)
        assert np.all((births >= 0) & (births <= 0.25))
    diagrams = run.persistence()
    assert len(diagrams) == 3
    for pairs in diagrams:
        assert pairs.dtype == np.float64 and pairs.ndim == 2 and pairs.shape[1] == 2
        assert np.all(pairs[:, 0] < pairs[:, 1])
    assert np.sum(np.isinf(diagrams[0][:, 1])) == 1
    assert run.betti(at=0.25)[:2] == run.betti()[:2] == [1, 1]


def test_births_and_pairs_are_the_same_on_every_thread_count_and_order():
    points = points_of("torus3d.txt")
    for order in ("draws", "priority"):
        runs = [corvane.induced_complex(points, 0.45, 0.3, 3, threads=threads, order=order,
                                        persistence=True) for threads in (1, 2, 3, 8)]
        for run in runs[1:]:
            for k in range(4):
                assert np.array_equal(run.births(k), runs[0].births(k))
            for mine, first in zip(run.persistence(), runs[0].persistence()):
                assert np.array_equal(mine, first)


def test_the_graph_road_is_born_at_its_weights():
    n, edges, weights, coordinates = corvane.read_weighted_graph(
        GOLDEN / "inputs" / "graph_dyadic.txt")
    run = corvane.induced_complex_from_graph(n, edges, weights, 0.5, 3, coordinates=coordinates,
                                             persistence=True)
    assert set(run.births(1).tolist()) <= set(weights.astype(np.float64).tolist())
    assert run.betti(at=float(weights.max()))[:len(run.betti())] == run.betti()


@pytest.mark.parametrize("call", [
    lambda c: c.births(1), lambda c: c.persistence(), lambda c: c.at(0.1),
    lambda c: c.betti(at=0.1)])
def test_a_complex_without_births_refuses_what_needs_them(call):
    run = corvane.induced_complex(points_of("circle2d.txt"), 0.25, 0.15, 2)
    with pytest.raises(ValueError, match="persistence=True"):
        call(run)
