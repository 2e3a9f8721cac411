"""The module beyond the golden files: arrays against files, the complex's arrays, errors,
reproducibility, interrupts and the constructor other front ends use."""

import _thread
import json
import os
import re
import pty
import re
import signal
import subprocess
import sys
import textwrap
import threading
import time
import warnings

import numpy as np
import pytest

import corvane
from corvane import _corvane
from conftest import GOLDEN, tool


def written(complex_, path, name="run"):
    complex_.write(path / name)
    return ((path / f"{name}_stat.txt").read_bytes(), (path / f"{name}_complex.txt").read_bytes())


def expected(name):
    folder = GOLDEN / "expected" / name
    return ((folder / "stat.txt").read_bytes(), (folder / "complex.txt").read_bytes())


def command_line(tmp_path, *options):
    subprocess.run([tool("corvane"), *options, "-O", str(tmp_path / "cli")], check=True,
                   capture_output=True)
    return ((tmp_path / "cli_stat.txt").read_bytes(), (tmp_path / "cli_complex.txt").read_bytes())


def dyadic_grid():
    """The exactly representable points of the grid2d_dyadic golden case, typed by hand."""
    return np.loadtxt(GOLDEN / "inputs" / "grid2d_dyadic.txt", skiprows=1, dtype=np.float64)


# ---- Arrays are the points of the file that holds them ----

@pytest.mark.parametrize("dtype", [np.float64, np.float32, np.longdouble])
def test_an_array_of_exact_values_gives_the_files_of_the_point_file(dtype, tmp_path):
    points = dyadic_grid().astype(dtype)
    run = corvane.induced_complex(points, epsilon=0.25, delta=0.25, dim=2)
    assert written(run, tmp_path) == expected("grid2d_dyadic")


def test_integer_and_strided_arrays_are_read_as_their_values(tmp_path):
    grid = np.asarray(np.round(dyadic_grid() * 8), dtype=np.int64)
    strided = np.asfortranarray(grid.astype(np.float64) / 8)
    as_integers = corvane.induced_complex(grid, epsilon=2, delta=2, dim=2)
    as_fractions = corvane.induced_complex(strided, epsilon=0.25, delta=0.25, dim=2)
    assert written(as_integers, tmp_path, "a")[0] == expected("grid2d_dyadic")[0]
    assert np.array_equal(as_integers.simplices(2), as_fractions.simplices(2))


def test_a_double_halfway_between_two_floats_is_read_as_its_decimal_text(tmp_path):
    # 1 + 2^-24 lies halfway between the floats 1 and 1 + 2^-23: a cast rounds it to 1 (an
    # edge at epsilon 1), its text 1.0000000596046448 reads as 1 + 2^-23 (no edge).
    halfway = 1 + 2.0 ** -24
    source = tmp_path / "halfway.txt"
    source.write_text(f"1\n0\n{halfway!r}\n")
    run = corvane.induced_complex(np.array([[0.0], [halfway]]), epsilon=1, delta=0, dim=1)
    assert run.counts == [2, 0]
    assert written(run, tmp_path) == command_line(
        tmp_path, "--type", "0", "-I", str(source), "--epsilon", "1", "--delta", "0", "--dim", "1")


# ---- The complex as arrays ----

@pytest.fixture(scope="module")
def torus():
    return corvane.read_points(GOLDEN / "inputs" / "torus3d.txt")


def simplex_lines(complex_text):
    """The simplices of each dimension, as the complex file lists them."""
    lines = complex_text.decode().split("\n")
    header = lines[0].split()
    by_dimension = {}
    for line in lines[1 + int(header[1]):]:
        if line:
            labels = [int(word) for word in line.split()[1:]]
            by_dimension.setdefault(len(labels) - 1, []).append(labels)
    return by_dimension


def test_simplices_counts_and_betti_agree_with_the_files_and_corvane_betti(torus, tmp_path):
    run = corvane.induced_complex(torus, epsilon=0.45, delta=0.45, dim=3)
    statistics, complex_text = written(run, tmp_path)
    listed = simplex_lines(complex_text)
    assert run.simplices(0).tolist() == [[k] for k in range(len(run.landmarks))]
    for k in range(1, run.dim + 1):
        assert run.simplices(k).dtype == np.int64
        assert run.simplices(k).tolist() == listed.get(k, [])
    assert statistics.decode().splitlines()[:-1] == [
        f"DIM {d} : {count}" for d, count in enumerate(run.counts)]
    report = subprocess.run([tool("corvane-betti"), str(tmp_path / "run_complex.txt")],
                            check=True, capture_output=True, text=True).stdout
    assert report.splitlines()[:-1] == [f"betti[{d}] = {b}" for d, b in enumerate(run.betti())]


def test_landmarks_and_colours_describe_the_subsample(torus):
    run = corvane.induced_complex(torus, epsilon=0.45, delta=0.45, dim=2)
    assert run.landmarks.dtype == run.colours.dtype == np.int64
    assert len(run.colours) == len(torus)
    assert np.array_equal(run.colours[run.landmarks], np.arange(len(run.landmarks)))
    nearest = np.linalg.norm(torus[:, None, :] - torus[run.landmarks][None, :, :], axis=2)
    assert np.all(nearest[np.arange(len(torus)), run.colours] <= 0.45 + 1e-6)
    with pytest.raises(ValueError):
        run.landmarks[0] = 1


# ---- Reproducible ----

def test_two_calls_and_any_thread_count_give_the_same_bytes(torus, tmp_path):
    runs = [corvane.induced_complex(torus, 0.45, 0.5, 3, graph_distance=True, threads=threads)
            for threads in (None, 1, 2, None)]
    files = [written(run, tmp_path, f"run{k}") for k, run in enumerate(runs)]
    assert files == [expected("torus3d_g")] * len(runs)


def test_a_seed_gives_another_reproducible_draw(torus):
    def landmarks(seed):
        return corvane.induced_complex(torus, 0.45, 0.45, 1, seed=seed).landmarks.tolist()
    assert landmarks(None) == landmarks(1)
    assert landmarks(7) == landmarks(7) != landmarks(None)


# ---- Errors ----

def text_file(folder, text):
    path = folder / "input.txt"
    path.write_text(text)
    return path


BAD_CALLS = [
    (lambda tmp: corvane.induced_complex(np.zeros(3), 1, 1, 1), ValueError, "2-dimensional"),
    (lambda tmp: corvane.induced_complex(np.zeros((3, 0)), 1, 1, 1), ValueError, "Invalid dimension 0"),
    (lambda tmp: corvane.induced_complex([[0.0], [np.nan]], 1, 1, 1), ValueError, "points[1, 0]"),
    (lambda tmp: corvane.induced_complex([[1e39]], 1, 1, 1), ValueError, "points[0, 0]"),
    (lambda tmp: corvane.induced_complex([["a"]], 1, 1, 1), ValueError, "real numbers"),
    (lambda tmp: corvane.induced_complex([[0.0]], -1, 1, 1), ValueError, "epsilon must be"),
    (lambda tmp: corvane.induced_complex([[0.0]], 1, np.inf, 1), ValueError, "delta must be"),
    (lambda tmp: corvane.induced_complex([[0.0]], 2e19, 1, 1), ValueError, "epsilon must be at most"),
    (lambda tmp: corvane.induced_complex([[0.0]], 1, 1, 101), ValueError, "dim must be"),
    (lambda tmp: corvane.induced_complex([[0.0]], 1, 1, 1, threads=0), ValueError, "threads"),
    (lambda tmp: corvane.induced_complex([[0.0]], 1, 1, 1, seed=2 ** 32), ValueError, "seed"),
    (lambda tmp: corvane.induced_complex([[0.0]], 1, 1, 1, memory_limit=0), ValueError, "memory_limit"),
    (lambda tmp: corvane.induced_complex([[0.0]], 1, 1, 1, memory_limit="8X"), ValueError,
     "memory_limit must be"),
    (lambda tmp: corvane.induced_complex([[0.0]], 1, 1, 1, memory_limit=True), ValueError,
     "memory_limit"),
    (lambda tmp: corvane.induced_complex([[0.0]], 1, 1, 1, memory_limit=1.5e9), ValueError,
     "memory_limit"),
    (lambda tmp: corvane.induced_complex_from_graph(2, [[0, 1]], [1], 1, 1, memory_limit=-1),
     ValueError, "memory_limit"),
    (lambda tmp: corvane.induced_complex_from_graph(2, [[0, 2]], [1], 1, 1), ValueError, "edges"),
    (lambda tmp: corvane.induced_complex_from_graph(2, [[0, 1]], [-1], 1, 1), ValueError, "weights[0]"),
    (lambda tmp: corvane.induced_complex_from_graph(2, [[0, 1]], [1, 2], 1, 1), ValueError, "weights"),
    (lambda tmp: corvane.induced_complex_from_graph(2, [[0, 1]], [1], 1, 1, coordinates=[[0.0]]),
     ValueError, "one row per vertex"),
    (lambda tmp: corvane.Complex([0, 1], [1, 1], [[0, 1]], 1), ValueError, "must have colour 0"),
    (lambda tmp: corvane.Complex([0], [0, 1], [[0, 1]], 1), ValueError, "colours holds 1"),
    (lambda tmp: corvane.induced_complex([[0.0]], 1, 1, 1).simplices(2), ValueError, "k must be"),
    (lambda tmp: corvane.induced_complex([[0.0]], 1, 1, 1).simplices(2 ** 64), ValueError, "k must be"),
    (lambda tmp: corvane.induced_complex([[0.0]], 1, 1, 1).simplices("1"), TypeError, "k must be"),
    (lambda tmp: corvane.read_points("/nonexistent/points.txt"), OSError,
     "Can NOT open file /nonexistent/points.txt"),
    (lambda tmp: corvane.read_weighted_graph("/nonexistent/graph.txt"), OSError, "Can NOT open file"),
    (lambda tmp: corvane.read_points(text_file(tmp, "3\n1 2 3\n4 5\n")), ValueError,
     "Invalid point at line 3 of"),
    (lambda tmp: corvane.induced_complex([[0.0]], 1, 1, 1).write("/nonexistent/run"), OSError,
     "Can NOT open file /nonexistent/run_stat.txt"),
    (lambda tmp: corvane.sample("cube"), ValueError, "unknown shape 'cube'"),
    (lambda tmp: corvane.sample("torus", R=1, r=2, n=3), ValueError, "tube radius"),
    (lambda tmp: corvane.sample("torus-uniform", R=2, r=0.8), ValueError, "'count' is required"),
    (lambda tmp: corvane.sample("torus-uniform", R=2, r=0.8, count=0), ValueError,
     "expected a whole number from 1 to 2147483647"),
    (lambda tmp: corvane.sample("torus-uniform", R=2, r=0.8, count=2.5), ValueError, "an integer"),
    (lambda tmp: corvane.sample("torus-uniform", R=-2, r=0.8, count=5), ValueError,
     "expected a positive number"),
    (lambda tmp: corvane.sample("torus-uniform", R=2, r=0.8, count=5, colour=1), ValueError,
     "unknown parameter 'colour'"),
    (lambda tmp: corvane.sample("sphere", levels=20, r=1), ValueError, "more than 20000000 points"),
    # Arguments of the wrong kind are refused, never reinterpreted.
    (lambda tmp: corvane.induced_complex([[0.0]], 1, 1, 1, graph_distance="no"), TypeError,
     "graph_distance must be a bool"),
    (lambda tmp: corvane.induced_complex([[0.0]], "0.08", 1, 1), TypeError,
     "epsilon must be a real number"),
    (lambda tmp: corvane.induced_complex([[0.0]], 1, 1j, 1), TypeError, "delta must be a real number"),
    (lambda tmp: corvane.induced_complex([[0.0]], 1, 1, 2.7), ValueError, "dim must be an integer, not 2.7"),
    (lambda tmp: corvane.induced_complex([[0.0]], 1, 1, True), TypeError, "dim must be an integer"),
    (lambda tmp: corvane.induced_complex([[0.0]], 1, 1, 2 ** 40), ValueError, "dim must be an integer from"),
    (lambda tmp: corvane.induced_complex([[0.0]], 1, 1, 1, threads=2 ** 31), ValueError, "threads must be"),
    (lambda tmp: corvane.induced_complex([[0.0]], 1, 1, 1, seed=2 ** 64), ValueError, "seed must be"),
    (lambda tmp: corvane.induced_complex([[0.0]], 1, 1, 1, seed=2 ** 64, order="priority"), ValueError,
     "seed must be an integer from 0 to 9223372036854775807"),
    (lambda tmp: corvane.induced_complex_from_graph(4.9, [[0, 1]], [1], 1, 1), ValueError,
     "n must be an integer, not 4.9"),
    (lambda tmp: corvane.induced_complex([[0.0]], 1, 1, 1).write(str(tmp / "a\0b")), ValueError,
     "prefix must not hold NUL"),
    (lambda tmp: corvane.read_points(str(tmp / "a\0b")), ValueError, "path must not hold NUL"),
]


@pytest.mark.parametrize("call, error, message", BAD_CALLS,
                         ids=[f"{error.__name__}-{message}" for _, error, message in BAD_CALLS])
def test_bad_input_raises_the_right_exception(call, error, message, tmp_path):
    with pytest.raises(error) as raised:
        call(tmp_path)
    assert message in str(raised.value)


def test_the_largest_float_reads_as_the_point_reader_reads_its_text(tmp_path):
    # The float64 nearest the text rounds to infinity by a cast; the reader reads the text as
    # the largest float.
    text = text_file(tmp_path, "2\n3.4028235677973366e+38 1\n0 1\n")
    from_array = corvane.induced_complex(np.array([[3.4028235677973366e+38, 1], [0, 1]]), 1, 1, 1)
    from_file = corvane.induced_complex(corvane.read_points(text), 1, 1, 1)
    assert written(from_array, tmp_path, "array") == written(from_file, tmp_path, "file")
    assert corvane.read_points(text)[0, 0] == np.finfo(np.float32).max


@pytest.mark.parametrize("use", [
    lambda c: c.landmarks, lambda c: c.colours, lambda c: c.dim, lambda c: c.counts,
    lambda c: c.simplices(0), lambda c: c.betti(), lambda c: c.write("unused"),
])
def test_a_complex_made_without_its_constructor_is_refused(use):
    with pytest.raises(TypeError, match="not made by its constructor"):
        use(_corvane.Complex.__new__(_corvane.Complex))


@pytest.mark.parametrize("use", [
    lambda b: b.undecided_priorities(np.zeros(1, np.uint8), 1),
    lambda b: b.round(np.zeros(1, np.uint8), np.zeros(1, np.uint8), 0),
    lambda b: b.initial_states(), lambda b: b.landmarks(np.zeros(1, np.uint8)),
    lambda b: b.colours(np.zeros(1, np.int32)),
    lambda b: b.colour_sets(np.zeros(1, np.int32)), lambda b: b.__getstate__(),
])
def test_a_block_made_without_its_constructor_is_refused(use):
    with pytest.raises(TypeError, match="not made by its constructor"):
        use(_corvane._blocks.Block.__new__(_corvane._blocks.Block))


def test_the_interpreter_runs_on_after_failures(tmp_path):
    for call, error, _ in BAD_CALLS:
        with pytest.raises(error):
            call(tmp_path)
    run = corvane.induced_complex(dyadic_grid(), epsilon=0.25, delta=0.25, dim=2)
    assert written(run, tmp_path) == expected("grid2d_dyadic")


def test_memory_exhaustion_raises_memory_error_and_the_interpreter_goes_on():
    # Points all neighbours of each other and each its own landmark: their flag complex
    # outgrows the address space.
    script = textwrap.dedent("""
        import resource, numpy, corvane
        resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))
        try:
            corvane.induced_complex(numpy.linspace(0, 1, 2000).reshape(-1, 1), 1, 0, 4)
        except MemoryError as e:
            print("MemoryError:", e)
        print(corvane.induced_complex([[0.0], [1.0]], 2, 0, 1).counts)
    """)
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                            timeout=600)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == [
        "MemoryError: Out of memory: the run needs more memory than is available", "[2, 1]"]


@pytest.mark.parametrize("call, stage", [
    # Every two of 400 points are neighbours, each its own landmark.
    (lambda limit: corvane.induced_complex(np.linspace(0, 4, 400).reshape(-1, 1), 8, 0, 1,
                                           memory_limit=limit), "the neighbour graph"),
    (lambda limit: corvane.induced_complex(np.linspace(0, 4, 400).reshape(-1, 1), 8, 0, 1,
                                           graph_distance=True, memory_limit=limit),
     "the neighbour graph"),
    (lambda limit: corvane.induced_complex_from_graph(
        60, [[a, b] for a in range(60) for b in range(a + 1, 60)], [0.5] * 1770, 0, 3,
        memory_limit=limit), "the clique complex up to dimension 3"),
])
def test_a_stage_beyond_the_memory_limit_raises_memory_error_with_its_figures(call, stage):
    with pytest.raises(MemoryError) as refused:
        call("1M")
    assert str(refused.value) == "Out of memory: the run needs more memory than is available"
    assert re.fullmatch(r"The run would hold (about )?[0-9.]+ [MGTPE]B for " + stage +
                        r", more than the 1.0 MB of the memory limit: lower epsilon( or dim)?",
                        refused.value.__notes__[0]), refused.value.__notes__
    assert call(2 ** 40).counts[0] in (60, 400)


@pytest.mark.parametrize("environment, threads, calls", [
    ({}, 2000, 1),
    # Stacks of 1 GB: a team of every core does not fit in 3 GB of address space.
    ({"OMP_STACKSIZE": "1G"}, 16, 1),
    # 24 calls at once, each asking for 2000 threads.
    ({}, 2000, 24),
])
def test_threads_that_cannot_start_give_a_smaller_team_and_the_same_complex(environment, threads,
                                                                             calls):
    script = textwrap.dedent(f"""
        import resource, threading, corvane
        points = corvane.sample("torus-uniform", R=2, r=0.8, count=20000, seed=3)
        expected = corvane.induced_complex(points, 0.3, 0.5, 2, threads=1).counts
        resource.setrlimit(resource.RLIMIT_AS, (3 << 30, 3 << 30))
        results = []
        def call():
            results.append(corvane.induced_complex(points, 0.3, 0.5, 2, threads={threads}).counts)
        workers = [threading.Thread(target=call) for _ in range({calls})]
        for worker in workers:
            worker.start()
        for worker in workers:
            worker.join()
        print(results == [expected] * {calls})
    """)
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                            env={**os.environ, **environment}, timeout=600)
    assert (result.returncode, result.stdout, result.stderr) == (0, "True\n", "")


def test_ctrl_c_between_stages_ends_the_call_with_keyboard_interrupt():
    points = corvane.sample("torus-uniform", R=2, r=0.8, count=300000, seed=3)
    started = threading.Event()
    handled_in = []

    # The profiler runs Python code as the call returns, so a signal still pending then is
    # handled in its frame; one handled inside the call is handled in this test's frame.
    def profile(frame, event, function):
        if event == "c_call" and getattr(function, "__name__", "") == "induced_complex":
            started.set()

    def handler(signum, frame):
        handled_in.append(frame.f_code.co_name)
        raise KeyboardInterrupt

    # One press once the call has let the interpreter go: a stream of presses could land
    # after the call has already ended with the first, outside the expected frame.
    def press_ctrl_c_while_running():
        started.wait()
        _thread.interrupt_main()

    previous = signal.signal(signal.SIGINT, handler)
    presser = threading.Thread(target=press_ctrl_c_while_running)
    presser.start()
    sys.setprofile(profile)
    try:
        with pytest.raises(KeyboardInterrupt):
            corvane._corvane.induced_complex(points, 0.05, 0.15, 3, False, None, None)
    finally:
        sys.setprofile(None)
        presser.join()
        signal.signal(signal.SIGINT, previous)
    assert handled_in[:1] == [sys._getframe().f_code.co_name]
    assert corvane.induced_complex([[0.0], [1.0]], 2, 0, 1).counts == [2, 1]


def test_ctrl_c_in_any_stage_ends_the_call_within_half_a_second_and_only_that_call():
    # Presses spread over runs of a few seconds on each road; the bound is generous, the
    # fault was seconds (a press landed only between stages).
    script = os.path.join(os.path.dirname(__file__), "interrupted_runs.py")
    result = subprocess.run([sys.executable, script], capture_output=True, text=True,
                            timeout=600)
    assert result.returncode == 0, result.stderr
    report = json.loads(result.stdout)
    for road in ("euclidean", "graph distance", "priority, graph distance", "sampling", "betti",
                 "persistence", "betti at", "pickling", "reading back"):
        landed = [s for s in report[road]["latencies"] if s is not None]
        assert len(landed) >= 2 and max(landed) < 0.5, (road, report[road])
        assert report[road]["same afterwards"], road
    assert report["handled and went on"] == {"went on": True, "handled during the call": [True]}
    assert report["main thread stopped"] and report["other thread's run"]


class RecordedStages:
    """A reporter that keeps what a watch tells it."""

    def __init__(self):
        self.shown, self.ended, self.closed = [], [], []

    def show(self, name, done, total, seconds):
        self.shown.append((name, done, total, seconds))

    def done(self, name, total, seconds, finished):
        self.ended.append((name, total, seconds, finished))

    def close(self, completed):
        self.closed.append(completed)


def test_a_watch_tells_each_stage_in_order_with_its_work():
    points = corvane.sample("torus-uniform", R=2, r=0.8, count=100000, seed=3)
    stages = RecordedStages()
    with corvane._corvane._Watch(stages):
        corvane._corvane.induced_complex(points, 0.1, 0.2, 3, False, 2, None)
    # The command line's stages of the road, each once, completed.
    assert [e[0] for e in stages.ended] == ["subsampling", "neighbour search", "complexes"]
    assert all(finished for *_, finished in stages.ended) and stages.closed == [True]
    totals = dict((name, total) for name, total, *_ in stages.ended)
    assert totals["neighbour search"] == 100000 and totals["complexes"] == 6
    for name, done, total, seconds in stages.shown:
        assert total == totals[name] and 0 <= done <= total and seconds >= 0
    named = [name for name, *_ in stages.shown]
    assert named == sorted(named, key=list(totals).index)


def test_concurrent_calls_each_tell_their_own_work():
    # A large and a small run at once: counts shared between them would pass the small run's
    # totals or go back within a stage when the other run starts one.
    sizes = {"large": 300000, "small": 200000}
    points = {name: corvane.sample("torus-uniform", R=2, r=0.8, count=count, seed=3)
              for name, count in sizes.items()}
    stages = {name: RecordedStages() for name in sizes}

    def run(name):
        with corvane._corvane._Watch(stages[name]):
            corvane._corvane.induced_complex(points[name], 0.08, 0.2, 3, False, 2, None)

    callers = [threading.Thread(target=run, args=(name,)) for name in sizes]
    for caller in callers:
        caller.start()
    for caller in callers:
        caller.join()
    for name, count in sizes.items():
        recorded = stages[name]
        assert [e[0] for e in recorded.ended] == ["subsampling", "neighbour search", "complexes"]
        totals = {stage: total for stage, total, *_ in recorded.ended}
        assert totals["neighbour search"] == count, name
        last = {}
        for stage, done, total, _ in recorded.shown:
            assert total == totals[stage] and last.get(stage, 0) <= done <= total, (name, stage)
            last[stage] = done
    # Both were seen running their search, where the counts would mix.
    assert all(any(s[0] == "neighbour search" and s[1] > 0 for s in stages[name].shown)
               for name in sizes)


def test_a_stopped_stage_is_told_as_cut_short():
    points = corvane.sample("torus-uniform", R=2, r=0.8, count=200000, seed=3)

    class Stopping(RecordedStages):
        def show(self, name, done, total, seconds):
            super().show(name, done, total, seconds)
            if name == "complexes":
                raise RuntimeError("stop here")

    stages = Stopping()
    with pytest.raises(RuntimeError, match="stop here"):
        with corvane._corvane._Watch(stages):
            corvane._corvane.induced_complex(points, 0.08, 0.2, 3, False, 2, None)
    assert stages.ended[-1][0] == "complexes" and not stages.ended[-1][3]
    assert all(e[3] for e in stages.ended[:-1]) and stages.closed == [False]


@pytest.fixture(scope="module")
def rips_complex():
    # Every point a landmark: the Rips complex, over a million simplices, whose reductions
    # take a good part of a second or more.
    points = corvane.sample("torus-uniform", R=2, r=0.8, count=25000, seed=1)
    return corvane.induced_complex(points, 0.1, 0, 3, persistence=True, threads=4)


@pytest.mark.parametrize("call", ["betti", "persistence"])
def test_ctrl_c_in_the_reduction_ends_the_call_within_half_a_second(call, rips_complex):
    reducing, ended = threading.Event(), threading.Event()
    pressed = []

    # The reporter hears of the reduction only from a progress point inside it.
    class PressInTheReduction(RecordedStages):
        def show(self, name, done, total, seconds):
            super().show(name, done, total, seconds)
            if name == "reduction":
                reducing.set()

    def press():
        reducing.wait(timeout=120)
        if not ended.is_set():
            pressed.append(time.monotonic())
            os.kill(os.getpid(), signal.SIGINT)

    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    presser = threading.Thread(target=press)
    presser.start()
    stages = PressInTheReduction()
    try:
        with pytest.raises(KeyboardInterrupt):
            with corvane._corvane._Watch(stages):
                getattr(rips_complex._core, call)()
        stopped = time.monotonic()
    finally:
        ended.set()
        reducing.set()
        presser.join()
        signal.signal(signal.SIGINT, previous)
    assert stopped - pressed[0] < 0.5
    assert stages.ended[-1][0] == "reduction" and not stages.ended[-1][3]
    # The interpreter is usable and the complex answers as before.
    assert rips_complex.betti(at=0.05) == corvane.induced_complex(
        corvane.sample("torus-uniform", R=2, r=0.8, count=25000, seed=1), 0.1, 0, 3,
        persistence=True, threads=2).betti(at=0.05)


# Progress as a user sees it: tqdm's bars or, without tqdm, the command line's lines; the
# last state of each line (after its carriage returns) is what stays on the screen.
@pytest.mark.parametrize("without_tqdm, line", [
    (True, r"(subsampling|neighbour search|complexes|boundary matrix|reduction|total) +"
           r"\d+\.\d\d s"),
    (False, r"(subsampling|neighbour search|complexes|boundary matrix) +100%\|.*\| \d\d:\d\d|"
            r"reduction +\d\d:\d\d"),
])
def test_progress_shows_each_stage_on_standard_error(without_tqdm, line):
    script = textwrap.dedent(f"""
        import sys
        if {without_tqdm}:
            sys.modules["tqdm"] = None
        import corvane
        points = corvane.sample("torus-uniform", R=2, r=0.8, count=20000, seed=1)
        run = corvane.induced_complex(points, 0.3, 0.6, 3, progress=True)
        print(run.betti(progress=True))
        corvane.induced_complex(points, 0.3, 0.6, 3, progress=False)
    """)
    # In bytes: text mode would read each carriage return as a line end.
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, timeout=600)
    stderr = result.stderr.decode()
    assert result.returncode == 0, stderr
    assert result.stdout == b"[1, 2, 1, 1]\n"
    shown = [row.split("\r")[-1].rstrip() for row in stderr.split("\n")[:-1]]
    names = [row.split("  ")[0] for row in shown]
    expected = ["subsampling", "neighbour search", "complexes", "boundary matrix", "reduction"]
    if without_tqdm:
        expected = expected[:3] + ["total"] + expected[3:] + ["total"]
    assert names == expected, stderr
    assert all(re.fullmatch(line, row) for row in shown), shown


def test_a_notebook_shows_progress_by_default(monkeypatch):
    import nbclient
    import nbformat

    # The kernel "python3" is the first python3 on PATH: this interpreter, with this corvane.
    monkeypatch.setenv("PATH", f"{os.path.dirname(sys.executable)}{os.pathsep}{os.environ['PATH']}")
    package_folder = os.path.dirname(os.path.dirname(os.path.realpath(corvane.__file__)))
    monkeypatch.setenv("PYTHONPATH", os.pathsep.join([package_folder,
                                                      os.environ.get("PYTHONPATH", "")]))

    notebook = nbformat.v4.new_notebook()
    notebook.cells = [nbformat.v4.new_code_cell(textwrap.dedent("""
        import corvane
        points = corvane.sample("torus-uniform", R=2, r=0.8, count=20000, seed=1)
        print(corvane.induced_complex(points, 0.3, 0.6, 2).counts)
    """))]
    nbclient.NotebookClient(notebook, timeout=300, kernel_name="python3").execute()
    outputs = notebook.cells[0].outputs
    assert [o.text for o in outputs if o.name == "stdout"] == ["[113, 386, 321]\n"]
    shown = "".join(o.text for o in outputs if o.name == "stderr")
    for stage in ("subsampling", "neighbour search", "complexes"):
        assert re.search(stage + r" +100%\|", shown), shown


def test_progress_is_none_true_or_false():
    with pytest.raises(TypeError, match="progress must be None, True or False"):
        corvane.induced_complex([[0.0], [1.0]], 2, 0, 1, progress=1)


# A (3, n) array is three points in n dimensions, most likely the transpose of n points.
@pytest.mark.parametrize("shape, warned", [
    ((3, 500), True), ((1, 2), True), ((500, 3), False), ((3, 3), False), ((0, 3), False)])
def test_fewer_points_than_coordinates_is_warned_of_at_the_callers_line(shape, warned):
    points = np.arange(np.prod(shape), dtype=np.float64).reshape(shape)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        corvane.induced_complex(points, 1, 1, 1)
    matching = [w for w in caught if issubclass(w.category, UserWarning)
                and f"{shape[0]} rows and {shape[1]} columns" in str(w.message)]
    assert [w.filename for w in matching] == ([__file__] if warned else [])
    # Points this far apart also have too few neighbours within epsilon, said apart.
    others = [w for w in caught if not str(w.message).startswith("the sparsest tenth")]
    assert len(others) == len(matching)


# OpenMP's threads do not survive a fork: a child that used its parent's team waited for ever.
# The timeout only ends a hang; a run takes well under a second.
@pytest.mark.parametrize("method, where", [
    ("fork", "main"), ("fork", "thread"), ("forkserver", "main")])
def test_a_pool_started_after_a_threaded_call_gives_the_parents_bytes(method, where):
    script = os.path.join(os.path.dirname(__file__), "pool_after_threads.py")
    result = subprocess.run([sys.executable, script, method, where], capture_output=True,
                            text=True, timeout=300)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "same\n"


# ---- The weighted-graph road and the constructor of other front ends ----

def ring_graph(n=60, reach=3):
    angles = 2 * np.pi * np.arange(n) / n
    coordinates = np.column_stack([np.cos(angles), np.sin(angles)])
    edges = np.array([(i, (i + step) % n) for i in range(n) for step in range(1, reach + 1)])
    weights = np.linalg.norm(coordinates[edges[:, 0]] - coordinates[edges[:, 1]], axis=1)
    return n, edges, weights, coordinates


def test_the_graph_road_gives_the_files_of_the_graph_file(tmp_path):
    n, edges, weights, coordinates = ring_graph()
    source = tmp_path / "ring.txt"
    rows = "".join(" ".join(repr(v) for v in row) + "\n" for row in coordinates)
    lines = "".join(f"{a} {b} {w!r}\n" for (a, b), w in zip(edges, weights))
    source.write_text(f"2 {n}\n{rows}{lines}")
    run = corvane.induced_complex_from_graph(n, edges, weights, delta=0.3, dim=2,
                                             coordinates=coordinates)
    assert run.betti()[:2] == [1, 1]
    assert written(run, tmp_path) == command_line(
        tmp_path, "--type", "1", "-I", str(source), "--delta", "0.3", "--dim", "2")


@pytest.mark.parametrize("with_coordinates", [True, False])
def test_a_complex_from_landmarks_colours_and_graph_equals_the_run(with_coordinates, tmp_path):
    n, edges, weights, coordinates = ring_graph()
    coordinates = coordinates if with_coordinates else None
    run = corvane.induced_complex_from_graph(n, edges, weights, 0.3, 3, coordinates=coordinates)
    rebuilt = corvane.Complex(run.landmarks, run.colours, edges, 3, coordinates=coordinates)
    assert written(rebuilt, tmp_path, "rebuilt") == written(run, tmp_path, "run")


def test_sample_gives_the_points_corvane_sample_writes(tmp_path):
    points = corvane.sample("torus-uniform", R=2, r=0.8, count=500, seed=5)
    subprocess.run([tool("corvane-sample"), "torus-uniform", "--R", "2", "--r", "0.8",
                    "--count", "500", "--seed", "5", "-O", str(tmp_path / "torus.txt")],
                   check=True, capture_output=True)
    printed = "3\n" + "".join("".join("%g " % v for v in row) + "\n" for row in points)
    assert points.dtype == np.float32 and points.shape == (500, 3)
    assert printed == (tmp_path / "torus.txt").read_text()
    assert set(corvane.shapes()) >= {"torus", "torus-uniform", "sphere", "ellipsoid"}


def test_nothing_is_written_to_a_terminal():
    # The command line shows progress when standard error is a terminal; the module never.
    script = ("import corvane; corvane.induced_complex(corvane.sample('torus-uniform', R=2, "
              "r=0.8, count=20000, seed=1), 0.3, 0.6, 3).betti(); print('done')")
    controller, terminal = pty.openpty()
    child = subprocess.Popen([sys.executable, "-c", script], stdin=subprocess.DEVNULL,
                             stdout=terminal, stderr=terminal)
    os.close(terminal)
    output = b""
    while True:
        try:
            chunk = os.read(controller, 4096)
        except OSError:
            break
        if not chunk:
            break
        output += chunk
    os.close(controller)
    assert child.wait() == 0
    assert output == b"done\r\n"
