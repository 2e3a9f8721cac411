"""corvane.sweep: one Rips graph for several deltas, each result the separate call's to the byte,
and every argument refused as induced_complex refuses it."""

import re

import numpy as np
import pytest

import corvane
from conftest import GOLDEN

TORUS = corvane.read_points(GOLDEN / "inputs" / "torus3d.txt")
EPSILON = 0.45
# A repeated delta among others that give more and fewer landmarks.
DELTAS = [0.45, 0.3, 0.45, 0.8]


def files_of(complex_, prefix):
    complex_.write(prefix)
    return {path.name[len(prefix.name):]: path.read_bytes()
            for path in prefix.parent.glob(prefix.name + "_*")}


@pytest.mark.parametrize("graph_distance, order, seed, persistence", [
    (False, "draws", None, False),
    (False, "draws", 7, True),
    (True, "draws", None, True),
    (False, "priority", 3, False),
    (True, "priority", None, False),
    (True, "priority", 5, True),
])
def test_every_delta_gives_the_separate_calls_complex(tmp_path, graph_distance, order, seed,
                                                      persistence):
    options = dict(graph_distance=graph_distance, order=order, seed=seed,
                   persistence=persistence)
    swept = corvane.sweep(TORUS, EPSILON, DELTAS, 3, **options)
    assert len(swept) == len(DELTAS)
    for k, (delta, complex_) in enumerate(zip(DELTAS, swept)):
        separate = corvane.induced_complex(TORUS, EPSILON, delta, 3, **options)
        assert (files_of(complex_, tmp_path / f"sweep{k}")
                == files_of(separate, tmp_path / f"single{k}")), delta
        assert np.array_equal(complex_.landmarks, separate.landmarks)
        assert np.array_equal(complex_.colours, separate.colours)
        assert complex_.parameters == separate.parameters
        assert complex_.betti() == separate.betti()
        if persistence:
            assert all(np.array_equal(a, b)
                       for a, b in zip(complex_.persistence(), separate.persistence()))
    # The draws start afresh for each delta, so a repeated delta repeats its complex.
    assert swept[0]._complex_text() == swept[2]._complex_text()
    assert len({c.counts[0] for c in swept}) == len(set(DELTAS))


@pytest.mark.parametrize("graph_distance", [False, True])
def test_betti_only_gives_each_complexs_betti_numbers(graph_distance):
    deltas = np.array([0.45, 0.6])
    swept = corvane.sweep(TORUS, EPSILON, deltas, 3, graph_distance=graph_distance)
    # Any iterable of deltas, a one-pass one too, on any thread count.
    betti = corvane.sweep(TORUS, EPSILON, (d for d in deltas), 3, graph_distance=graph_distance,
                          betti_only=True, threads=1)
    assert betti == [c.betti() for c in swept]
    assert betti[0] != betti[1]


SEPARATE = dict(points=TORUS, epsilon=EPSILON, dim=3)


@pytest.mark.parametrize("bad", [
    dict(delta=-0.5),
    dict(delta=float("nan")),
    dict(delta=2e19),
    dict(delta="0.3"),
    dict(delta=True),
    dict(delta=0.3, epsilon=-1.0),
    dict(delta=0.3, dim=101),
    dict(delta=0.3, order="random"),
    dict(delta=0.3, seed=-1),
    dict(delta=0.3, threads=0),
    dict(delta=0.3, persistence=1),
    dict(delta=0.3, points=np.zeros((3, 0))),
    dict(delta=0.3, memory_limit="lots"),
    dict(delta=0.3, progress=1),
])
def test_a_bad_value_is_refused_as_the_separate_call_refuses_it(bad):
    separate = {**SEPARATE, **bad}
    with pytest.raises((TypeError, ValueError)) as expected:
        corvane.induced_complex(**separate)
    delta = separate.pop("delta")
    # The bad delta anywhere in the list: nothing runs before every value is checked.
    with pytest.raises(expected.type, match=f"^{re.escape(str(expected.value))}$"):
        corvane.sweep(deltas=[0.6, delta], **separate)


@pytest.mark.parametrize("deltas, kind, message", [
    ([], ValueError, "deltas must hold at least one delta"),
    (np.array([]), ValueError, "deltas must hold at least one delta"),
    ("0.3", TypeError, "deltas must be a sequence of real numbers, not str"),
    (0.3, TypeError, "deltas must be a sequence of real numbers, not float"),
])
def test_deltas_must_be_a_sequence_of_at_least_one_delta(deltas, kind, message):
    with pytest.raises(kind, match=f"^{message}$"):
        corvane.sweep(TORUS, EPSILON, deltas, 3)


def test_betti_only_is_refused_with_persistence():
    with pytest.raises(ValueError, match="betti_only returns no births"):
        corvane.sweep(TORUS, EPSILON, [0.45], 3, persistence=True, betti_only=True)
    with pytest.raises(TypeError, match="betti_only must be a bool"):
        corvane.sweep(TORUS, EPSILON, [0.45], 3, betti_only=1)


def test_a_memory_limit_too_small_for_the_search_ends_the_sweep():
    with pytest.raises(MemoryError, match="^Out of memory"):
        corvane.sweep(TORUS, EPSILON, [0.45, 0.3], 3, memory_limit=1)
    # The limit was the call's alone.
    assert corvane.sweep(TORUS, EPSILON, [0.45], 3, betti_only=True) == [
        corvane.induced_complex(TORUS, EPSILON, 0.45, 3).betti()]
