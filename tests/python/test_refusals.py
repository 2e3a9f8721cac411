"""Every front end refuses what the others refuse: the command line, corvane.induced_complex,
corvane.dask.induced_complex and the blocks it builds take one check of a run's values, so the
same bad value gets the same refusal from each."""

import os
import subprocess

import numpy as np
import pytest

import corvane
from corvane import _corvane
from corvane import dask as cdask

POINTS = np.array([[0.0, 0.0], [0.5, 0.0], [0.0, 0.5], [0.5, 0.5], [1.0, 1.0]])
GOOD = dict(epsilon=0.6, delta=0.4, dim=2)
NAN, INF = float("nan"), float("inf")


@pytest.fixture(scope="module")
def client():
    from distributed import Client, LocalCluster

    with LocalCluster(n_workers=1, threads_per_worker=1, processes=False,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        yield client


def finite_rule(name):
    return f"{name} must be a finite number of at least 0"


def square_rule(name):
    return f"{name} must be at most 1.8e19, so that its square is a finite float"


def option(name):
    return f"the argument for option '--{name}'"


# (argument, bad value, Python's message, the command line's standard error or None where it
# takes no such value). The command line reads 1e39 with its option library, which refuses
# the word itself.
BAD_VALUES = [
    ("epsilon", -0.1, finite_rule("epsilon"), f"ERROR: {finite_rule(option('epsilon'))}\n"),
    ("epsilon", NAN, finite_rule("epsilon"), f"ERROR: {finite_rule(option('epsilon'))}\n"),
    ("delta", INF, finite_rule("delta"), f"ERROR: {finite_rule(option('delta'))}\n"),
    ("delta", 1e39, finite_rule("delta"),
     "ERROR: the argument ('1e+39') for option '--delta' is invalid\n"),
    ("epsilon", 2e19, square_rule("epsilon"), f"ERROR: {square_rule(option('epsilon'))}\n"),
    ("delta", 2e19, square_rule("delta"), f"ERROR: {square_rule(option('delta'))}\n"),
    ("dim", 101, "dim must be an integer from 0 to 100",
     f"ERROR: {option('dim')} must be an integer from 0 to 100\n"),
    ("dim", -1, "dim must be an integer from 0 to 100",
     f"ERROR: {option('dim')} must be an integer from 0 to 100\n"),
    ("points", POINTS > 0.2, "expected an array of real numbers, got dtype bool", None),
    ("points", POINTS + 1j, "expected an array of real numbers, got dtype complex128", None),
    ("points", np.where(POINTS == 1.0, NAN, POINTS), "points[4, 0] is not a finite number", None),
]


def module_refusal(points, epsilon, delta, dim):
    corvane.induced_complex(points, epsilon, delta, dim, order="priority")


def dask_refusal(points, epsilon, delta, dim, client):
    cdask.induced_complex(points, epsilon, delta, dim, blocks=1, client=client)


def block_refusal(points, epsilon, delta, dim):
    rows = len(points)
    _corvane._blocks.Block(points, np.arange(rows), np.ones(rows, bool), epsilon, delta, dim,
                           False, 0)


def command_line_run(tmp_path, epsilon, delta, dim):
    source = tmp_path / "points.txt"
    source.write_text("2\n" + "".join(f"{x} {y}\n" for x, y in POINTS))
    return subprocess.run(
        [os.environ["CORVANE_BINARY"], "--type", "0", "-I", str(source), "-O",
         str(tmp_path / "run"), "--epsilon", repr(epsilon), "--delta", repr(delta), "--dim",
         str(dim)], capture_output=True, text=True)


@pytest.mark.parametrize("name, value, message, command_line", BAD_VALUES,
                         ids=[f"{name}-{message}"[:48] for name, _, message, _ in BAD_VALUES])
def test_every_front_end_refuses_a_bad_value_alike(client, tmp_path, name, value, message,
                                                   command_line):
    run = dict(GOOD, points=POINTS)
    run[name] = value
    calls = [lambda: module_refusal(**run), lambda: dask_refusal(client=client, **run),
             lambda: block_refusal(**run)]
    for call in calls:
        with pytest.raises(ValueError) as refused:
            call()
        assert message in str(refused.value)
    if command_line is not None:
        del run["points"]
        result = command_line_run(tmp_path, **run)
        assert (result.returncode, result.stderr, result.stdout) == (2, command_line, "")
        assert not list(tmp_path.glob("run*"))


# corvane.dask's own arguments and the shapes of its input.
DASK_REFUSALS = [
    (dict(blocks=0), "blocks must be an integer from 1 to 5"),
    (dict(blocks=-2), "blocks must be an integer from 1 to 5"),
    (dict(blocks=6), "blocks must be an integer from 1 to 5"),
    (dict(blocks=2.0), "blocks must be an integer"),
    (dict(seed=2 ** 63), "seed must be an integer from 0 to 9223372036854775807"),
    (dict(dim=2.7), "dim must be an integer, not 2.7"),
    (dict(points=POINTS[:, 0]), "points must be a 2-dimensional array"),
    (dict(points=POINTS.astype(str)), "expected an array of real numbers, got dtype <U"),
]


@pytest.mark.parametrize("change, message", DASK_REFUSALS,
                         ids=[message[:40] for _, message in DASK_REFUSALS])
def test_dask_refuses_bad_arguments_with_a_value_error(client, change, message):
    run = dict(GOOD, points=POINTS, blocks=1)
    run.update(change)
    with pytest.raises(ValueError, match=message.replace("(", r"\(")):
        cdask.induced_complex(client=client, **run)


def test_dask_refuses_unknown_chunk_sizes(client):
    import dask.array as da

    array = da.from_array(POINTS, chunks=2)
    selected = array[da.from_array(POINTS[:, 0] > 0.2, chunks=2)]
    with pytest.raises(ValueError, match="known chunk sizes"):
        cdask.induced_complex(selected, client=client, **GOOD)


def written(complex_, prefix):
    complex_.write(prefix)
    return [open(f"{prefix}{end}", "rb").read() for end in ("_stat.txt", "_complex.txt")]


def test_an_empty_cloud_gives_the_single_machine_files(client, tmp_path):
    empty = np.zeros((0, 3))
    single = written(corvane.induced_complex(empty, order="priority", **GOOD), tmp_path / "one")
    spread = written(cdask.induced_complex(empty, client=client, **GOOD), tmp_path / "many")
    assert spread == single
    assert single[1].startswith(b"3 0\n")
