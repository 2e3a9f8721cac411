"""Births and persistence from Python: the command line's persistence file, the sub-complex at
a scale against a run at that scale, any thread count and every road."""

import multiprocessing
import pickle
import re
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


# ---- Births read back from the persistence file and kept through pickling ----

def graph_run():
    n, edges, weights, coordinates = corvane.read_weighted_graph(
        GOLDEN / "inputs" / "graph_dyadic.txt")
    return corvane.induced_complex_from_graph(n, edges, weights, 0.5, 3, coordinates=coordinates,
                                              persistence=True)


RUNS_WITH_BIRTHS = {
    "points": lambda: corvane.induced_complex(points_of("torus3d.txt"), 0.45, 0.45, 3,
                                              persistence=True),
    "graph distance": lambda: corvane.induced_complex(points_of("sphere3d.txt"), 0.3, 0.3, 3,
                                                      graph_distance=True, persistence=True),
    "coincident": lambda: corvane.induced_complex(points_of("coincident.txt"), 0.25, 0.2, 2,
                                                  persistence=True),
    "weights": graph_run,
}


def assert_same_births(copy, run, folder):
    """The same simplices, births, pairs, Betti numbers at scales, sub-complexes and files."""
    assert copy.counts == run.counts and copy.dim == run.dim
    for k in range(run.dim + 1):
        assert np.array_equal(copy.simplices(k), run.simplices(k)), k
        assert np.array_equal(copy.births(k), run.births(k)), k
    for mine, theirs in zip(copy.persistence(), run.persistence(), strict=True):
        assert np.array_equal(mine, theirs)
    # Every birth is a scale at which the sub-complex changes; halfway between two is another.
    births = np.unique(np.concatenate([run.births(k) for k in range(run.dim + 1)]))
    scales = sorted(set(births[::max(1, len(births) // 6)].tolist())
                    | set(((births[:-1] + births[1:]) / 2)[::max(1, len(births) // 6)].tolist()))
    for scale in scales:
        assert copy.betti(at=scale) == run.betti(at=scale), scale
        mine, theirs = copy.at(scale), run.at(scale)
        for k in range(run.dim + 1):
            assert np.array_equal(mine.simplices(k), theirs.simplices(k)), (scale, k)
            assert np.array_equal(mine.births(k), theirs.births(k)), (scale, k)
        assert written(mine, folder, "mine") == written(theirs, folder, "theirs"), scale
    assert written(copy, folder, "copy") == written(run, folder, "run")


def written(complex_, folder, name):
    complex_.write(folder / name)
    return [(folder / f"{name}_{suffix}.txt").read_bytes()
            for suffix in ("stat", "complex", "persistence")]


@pytest.mark.parametrize("road", RUNS_WITH_BIRTHS)
def test_a_complex_read_back_with_its_persistence_file_has_the_runs_births(road, tmp_path):
    run = RUNS_WITH_BIRTHS[road]()
    run.write(tmp_path / "source")
    assert_same_births(corvane.read_complex(tmp_path / "source_complex.txt"), run, tmp_path)


def test_the_command_lines_persistence_file_reads_back_as_the_runs_births(tmp_path):
    subprocess.run([tool("corvane"), "--type", "0", "-I", str(GOLDEN / "inputs" / "torus3d.txt"),
                    "--epsilon", "0.45", "--delta", "0.45", "--dim", "3", "--persistence",
                    "-O", str(tmp_path / "cli")], check=True, capture_output=True)
    assert_same_births(corvane.read_complex(tmp_path / "cli_complex.txt"),
                       RUNS_WITH_BIRTHS["points"](), tmp_path)


@pytest.mark.parametrize("road", RUNS_WITH_BIRTHS)
def test_pickling_keeps_the_births(road, tmp_path):
    run = RUNS_WITH_BIRTHS[road]()
    once = pickle.loads(pickle.dumps(run))
    assert_same_births(once, run, tmp_path)
    assert_same_births(pickle.loads(pickle.dumps(once)), run, tmp_path)
    run.write(tmp_path / "source")
    back = corvane.read_complex(tmp_path / "source_complex.txt")
    assert_same_births(pickle.loads(pickle.dumps(back)), run, tmp_path)


def run_with_births(name, epsilon, delta, dim):
    return corvane.induced_complex(points_of(name), epsilon, delta, dim, persistence=True)


def test_births_come_back_from_worker_processes(tmp_path):
    calls = [("torus3d.txt", 0.45, 0.45, 3), ("circle2d.txt", 0.25, 0.15, 2)]
    # Spawned workers: a forked child of a process that ran OpenMP may hang in its first run.
    with multiprocessing.get_context("spawn").Pool(2) as pool:
        results = pool.starmap(run_with_births, calls)
    for result, call in zip(results, calls):
        assert_same_births(result, run_with_births(*call), tmp_path)


NEEDS_BIRTHS = [lambda c: c.births(1), lambda c: c.persistence(), lambda c: c.at(0.1),
                lambda c: c.betti(at=0.1)]


@pytest.mark.parametrize("call", NEEDS_BIRTHS)
def test_without_a_persistence_file_a_complex_read_back_has_no_births(call, tmp_path):
    corvane.induced_complex(points_of("circle2d.txt"), 0.25, 0.15, 2).write(tmp_path / "plain")
    for complex_ in (corvane.read_complex(tmp_path / "plain_complex.txt"),
                     pickle.loads(pickle.dumps(corvane.read_complex(
                         tmp_path / "plain_complex.txt")))):
        with pytest.raises(ValueError, match="the complex has no births: build it with "
                                             r"persistence=True"):
            call(complex_)


@pytest.mark.parametrize("other, message", [
    (("circle2d.txt", 0.25, 0.3, 2), "does not fit"),
    (("circle2d.txt", 0.25, 0.15, 3), "does not fit"),
    (None, "Invalid persistence file .*line 1"),
])
def test_a_persistence_file_of_another_complex_is_refused(other, message, tmp_path):
    run_with_births("circle2d.txt", 0.25, 0.15, 2).write(tmp_path / "run")
    if other is None:
        (tmp_path / "run_persistence.txt").write_text("persistence length 2\n")
    else:
        run_with_births(*other).write(tmp_path / "other")
        (tmp_path / "other_persistence.txt").replace(tmp_path / "run_persistence.txt")
    with pytest.raises(ValueError, match=message):
        corvane.read_complex(tmp_path / "run_complex.txt")


@pytest.mark.parametrize("scale, error", [(-1.0, ValueError), (float("nan"), ValueError),
                                          (float("inf"), ValueError)])
def test_a_complex_read_back_refuses_the_scales_a_run_refuses(scale, error, tmp_path):
    run = run_with_births("circle2d.txt", 0.25, 0.15, 2)
    run.write(tmp_path / "run")
    back = corvane.read_complex(tmp_path / "run_complex.txt")
    for call in (lambda c: c.at(scale), lambda c: c.betti(at=scale)):
        with pytest.raises(error) as refused:
            call(run)
        with pytest.raises(error, match=re.escape(str(refused.value))):
            call(back)
