"""The Complex as a result to keep: its parameters and arrays, read back from its file,
pickled across processes, its points written and its page; and the package's namespace."""

import ast
import importlib.metadata
import multiprocessing
import os
import pickle
import subprocess
from pathlib import Path

import numpy as np
import pytest

import corvane
from conftest import GOLDEN, golden_cases, tool
from test_golden import run_case


def files_of(complex_, folder, name="run"):
    complex_.write(folder / name)
    return ((folder / f"{name}_stat.txt").read_bytes(),
            (folder / f"{name}_complex.txt").read_bytes())


def assert_same_complex(a, b, folder):
    """The same simplices, numbers and files."""
    assert (a.dim, a.counts, len(a)) == (b.dim, b.counts, len(b))
    for k in range(a.dim + 1):
        assert np.array_equal(a.simplices(k), b.simplices(k)), k
    assert a.betti() == b.betti()
    assert files_of(a, folder, "a") == files_of(b, folder, "b")


@pytest.fixture(scope="module")
def circle():
    return corvane.read_points(GOLDEN / "inputs" / "circle2d.txt")


# ---- Read back from the complex file ----

@pytest.mark.parametrize("name, options", golden_cases())
def test_every_golden_complex_reads_back_as_the_runs_complex(name, options, tmp_path):
    run = run_case(options)
    run.write(tmp_path / name)
    back = corvane.read_complex(tmp_path / f"{name}_complex.txt")
    assert_same_complex(back, run, tmp_path)
    assert back.parameters == corvane.RunParameters(
        "file", run.dim, source=str(tmp_path / f"{name}_complex.txt"))
    assert back.colours is None
    if run.landmark_coordinates is None:
        assert np.array_equal(back.landmarks, run.landmarks)
        assert back.landmark_coordinates is None
    else:
        assert back.landmarks is None
        # The file holds six significant digits of each coordinate.
        assert np.allclose(back.landmark_coordinates, run.landmark_coordinates, rtol=5e-6,
                           atol=0)


def test_the_dimension_comes_from_the_statistics_file_or_the_top_dimension(tmp_path):
    # Built up to 3, a lone edge has no triangles: only the statistics file says 3.
    run = corvane.Complex([0, 2], [0, 0, 1], [[1, 2]], dim=3)
    assert run.counts == [2, 1, 0, 0]
    run.write(tmp_path / "run")
    complex_file = tmp_path / "run_complex.txt"
    assert corvane.read_complex(complex_file).counts == run.counts
    (tmp_path / "run_stat.txt").unlink()
    assert corvane.read_complex(complex_file).counts == [2, 1]
    assert corvane.read_complex(complex_file, dim=4).counts == run.counts + [0]
    with pytest.raises(ValueError, match="dim must be an integer from 1"):
        corvane.read_complex(complex_file, dim=0)


@pytest.mark.parametrize("content, error, message", [
    ("2 1\n0 0\n3 0 1 \n\n", ValueError, "line 3"),
    (None, OSError, "Can NOT open|No such file"),
])
def test_a_file_that_is_not_a_complex_is_refused(tmp_path, content, error, message):
    path = tmp_path / "bad_complex.txt"
    if content is not None:
        path.write_text(content)
    with pytest.raises(error, match=message):
        corvane.read_complex(path)


def test_a_statistics_file_that_counts_other_simplices_is_refused(tmp_path, circle):
    corvane.induced_complex(circle, epsilon=0.25, delta=0.15, dim=2).write(tmp_path / "run")
    (tmp_path / "run_stat.txt").write_text("DIM 0 : 43\nDIM 1 : 100\nTotal size : 143\n")
    with pytest.raises(ValueError, match="counts other simplices"):
        corvane.read_complex(tmp_path / "run_complex.txt")


# ---- What the Complex says of itself ----

def test_each_road_records_its_parameters(circle):
    points = corvane.induced_complex(circle, epsilon=0.25, delta=0.15, dim=2,
                                     graph_distance=True, seed=7)
    assert points.parameters == corvane.RunParameters("points", 2, 0.25, 0.15, True, "draws", 7)
    n, edges, weights, coordinates = corvane.read_weighted_graph(
        GOLDEN / "inputs" / "graph_coords.txt")
    graph = corvane.induced_complex_from_graph(n, edges, weights, delta=0.5, dim=1)
    assert graph.parameters == corvane.RunParameters("graph", 1, delta=0.5)
    parts = corvane.Complex([0, 2], [0, 0, 1], [[1, 2]], dim=1)
    assert parts.parameters == corvane.RunParameters("parts", 1)
    assert "graph road, delta=0.5, dim=1" in repr(graph)


def test_the_arrays_len_and_repr_of_a_run(circle):
    run = corvane.induced_complex(circle, epsilon=0.25, delta=0.15, dim=2)
    assert np.array_equal(run.landmark_coordinates, circle[run.landmarks])
    assert np.array_equal(run.edges, run.simplices(1))
    assert np.array_equal(run.triangles, run.simplices(2))
    assert len(run) == sum(run.counts) == 232
    assert "43 landmarks" in repr(run) and "counts [43, 103, 86]" in repr(run)
    assert "betti" not in repr(run)
    run.betti()
    assert "betti [1, 1, 26]" in repr(run) and "births" not in repr(run)
    born = corvane.induced_complex(circle, epsilon=0.25, delta=0.15, dim=2, persistence=True)
    assert "counts [43, 103, 86], with births; points road" in repr(born)
    assert "with births" in repr(pickle.loads(pickle.dumps(born)))
    lone = corvane.induced_complex(circle, epsilon=0.25, delta=0.15, dim=0)
    assert lone.edges.shape == (0, 2) and lone.triangles.shape == (0, 3)


def test_a_graph_without_coordinates_has_no_landmark_coordinates():
    n, edges, weights, _ = corvane.read_weighted_graph(GOLDEN / "inputs" / "graph_nocoords.txt")
    assert corvane.induced_complex_from_graph(n, edges, weights, 0.5, 2).landmark_coordinates \
        is None


def test_to_networkx_is_the_one_skeleton_with_the_landmarks_attributes(circle):
    networkx = pytest.importorskip("networkx")
    run = corvane.induced_complex(circle, epsilon=0.25, delta=0.15, dim=2)
    graph = run.to_networkx()
    assert isinstance(graph, networkx.Graph)
    assert sorted(graph.nodes) == list(range(run.counts[0]))
    assert sorted(map(sorted, graph.edges)) == sorted(map(sorted, run.edges.tolist()))
    assert graph.nodes[5]["index"] == run.landmarks[5]
    assert graph.nodes[5]["position"] == tuple(circle[run.landmarks[5]].tolist())
    # A cycle of landmarks: one component, first Betti number 1 as for the complex's edges.
    assert networkx.number_connected_components(graph) == 1


# ---- Pickling ----

def complexes_to_pickle(folder):
    circle = corvane.read_points(GOLDEN / "inputs" / "circle2d.txt")
    n, edges, weights, _ = corvane.read_weighted_graph(GOLDEN / "inputs" / "graph_nocoords.txt")
    run = corvane.induced_complex(circle, epsilon=0.25, delta=0.15, dim=2)
    run.write(folder / "source")
    return {
        "points": run,
        "graph": corvane.induced_complex_from_graph(n, edges, weights, 0.5, 2),
        "parts": corvane.Complex([0, 2], [0, 0, 1], [[1, 2]], dim=1),
        "file": corvane.read_complex(folder / "source_complex.txt"),
        "empty": corvane.induced_complex(np.empty((0, 2)), 0.1, 0.1, 2),
    }


@pytest.mark.parametrize("road", ["points", "graph", "parts", "file", "empty"])
def test_pickling_round_trips(road, tmp_path):
    original = complexes_to_pickle(tmp_path)[road]
    once = pickle.loads(pickle.dumps(original))
    twice = pickle.loads(pickle.dumps(once))
    for copy in (once, twice):
        assert_same_complex(copy, original, tmp_path)
        assert copy.parameters == original.parameters
        for array in ("landmarks", "colours", "landmark_coordinates"):
            mine, theirs = getattr(copy, array), getattr(original, array)
            assert (mine is None and theirs is None) or np.array_equal(mine, theirs), array
            assert mine is None or not mine.flags.writeable, array


def test_complexes_come_back_from_worker_processes(tmp_path, circle):
    deltas = [0.15, 0.3]
    calls = [(circle, 0.25, delta, 2) for delta in deltas]
    # Spawned workers: a forked child of a process that ran OpenMP may hang in its first run.
    with multiprocessing.get_context("spawn").Pool(2) as pool:
        results = pool.starmap(corvane.induced_complex, calls)
    for result, call in zip(results, calls):
        assert_same_complex(result, corvane.induced_complex(*call), tmp_path)


def test_complexes_come_back_from_joblib_workers(tmp_path, circle):
    joblib = pytest.importorskip("joblib")
    results = joblib.Parallel(n_jobs=2)(
        joblib.delayed(corvane.induced_complex)(circle, 0.25, delta, 2) for delta in [0.15, 0.3])
    for result, delta in zip(results, [0.15, 0.3]):
        assert_same_complex(result, corvane.induced_complex(circle, 0.25, delta, 2), tmp_path)


# ---- Point files ----

HALFWAY = 1 + 2.0 ** -24


@pytest.mark.parametrize("points", [
    np.array([[0.1, -2.5e-7], [3.0, 1e30]], dtype=np.float32),
    np.array([[0.0], [HALFWAY]]),
    np.array([[1, -7], [16777217, 0]], dtype=np.int64),
    np.array([[0.1], [HALFWAY]], dtype=np.longdouble),
    np.array([[0.5, 1.5]], dtype=np.float16),
    np.empty((0, 3)),
], ids=["float32", "halfway-double", "int64", "longdouble", "float16", "no-points"])
def test_written_points_read_back_as_the_module_takes_the_array(points, tmp_path):
    path = tmp_path / "points.txt"
    corvane.write_points(path, points)
    back = corvane.read_points(path)
    assert back.shape == points.shape
    # The module's conversion shows in a run: the halfway double is 1 + 2^-23, no edge at 1.
    from_array = corvane.induced_complex(points, epsilon=1, delta=0, dim=1)
    from_file = corvane.induced_complex(back, epsilon=1, delta=0, dim=1)
    assert files_of(from_array, tmp_path, "a") == files_of(from_file, tmp_path, "b")
    if points.dtype == np.float32:
        assert np.array_equal(back, points)


def test_a_run_on_the_written_file_is_the_runs_on_the_array(tmp_path):
    points = np.random.default_rng(3).normal(size=(400, 3))
    path = tmp_path / "points.txt"
    corvane.write_points(path, points)
    subprocess.run([tool("corvane"), "--type", "0", "-I", str(path), "--epsilon", "0.6",
                    "--delta", "0.5", "--dim", "2", "-O", str(tmp_path / "cli")], check=True,
                   capture_output=True)
    cli = ((tmp_path / "cli_stat.txt").read_bytes(), (tmp_path / "cli_complex.txt").read_bytes())
    assert files_of(corvane.induced_complex(points, 0.6, 0.5, 2), tmp_path) == cli


@pytest.mark.parametrize("points, message", [
    (np.zeros(3), "2-dimensional"),
    (np.array([[0.0, np.nan]]), r"points\[0, 1\] is not a finite"),
    (np.array([[1e39]]), r"points\[0, 0\] is not a finite"),
    (np.array([[True]]), "real numbers"),
])
def test_points_that_the_module_refuses_are_not_written(points, message, tmp_path):
    path = tmp_path / "points.txt"
    path.write_text("1\n5\n")
    with pytest.raises(ValueError, match=message):
        corvane.write_points(path, points)
    assert path.read_text() == "1\n5\n"


# ---- Pages ----

@pytest.mark.parametrize("persistence", [False, True])
def test_a_written_page_is_corvane_views_page(persistence, tmp_path, circle):
    # With births, corvane-view reads the persistence file beside the complex file.
    run = corvane.induced_complex(circle, epsilon=0.25, delta=0.15, dim=2,
                                  persistence=persistence)
    run.write(tmp_path / "run")
    corvane.write_points(tmp_path / "points.txt", circle)
    subprocess.run([tool("corvane-view"), str(tmp_path / "run_complex.txt"), "-I",
                    str(tmp_path / "points.txt"), "--max-points", "300", "-O",
                    str(tmp_path / "tool.html")], check=True, capture_output=True)
    corvane.view(run, circle, path=tmp_path / "module.html", max_points=300,
                 title="run_complex.txt")
    assert (tmp_path / "module.html").read_bytes() == (tmp_path / "tool.html").read_bytes()
    # Read back, the complex is titled by its file, as corvane-view titles it.
    back = corvane.read_complex(tmp_path / "run_complex.txt")
    assert corvane.view(back, circle, max_points=300).html.encode() == \
        (tmp_path / "tool.html").read_bytes()
    assert ('"scales":{' in (tmp_path / "tool.html").read_text()) == persistence


def test_a_page_thins_as_corvane_view_by_default(tmp_path):
    points = corvane.sample("torus-uniform", R=2, r=0.8, count=200001, seed=1)
    run = corvane.induced_complex(points, epsilon=0.1, delta=0.6, dim=2)
    run.write(tmp_path / "run")
    corvane.write_points(tmp_path / "points.txt", points)
    subprocess.run([tool("corvane-view"), str(tmp_path / "run_complex.txt"), "-I",
                    str(tmp_path / "points.txt"), "-O", str(tmp_path / "tool.html")],
                   check=True, capture_output=True)
    corvane.view(corvane.read_complex(tmp_path / "run_complex.txt"), points,
                 path=tmp_path / "module.html")
    assert (tmp_path / "module.html").read_bytes() == (tmp_path / "tool.html").read_bytes()
    assert '"total":200001,"shown":200000,' in (tmp_path / "module.html").read_text()
    assert '"total":200001,"shown":20000,' in corvane.view(run, points).html


def test_a_page_too_large_for_a_notebook_shows_its_size_instead(monkeypatch, circle):
    page = corvane.view(corvane.induced_complex(circle, epsilon=0.25, delta=0.15, dim=2), circle)
    inline = page._repr_html_()
    monkeypatch.setattr(corvane._pages, "INLINE_CHARACTERS", len(inline))
    assert page._repr_html_() == inline
    monkeypatch.setattr(corvane._pages, "INLINE_CHARACTERS", len(inline) - 1)
    note = page._repr_html_()
    assert note.startswith("<p>") and f"{len(inline) / (1 << 20):.1f} MiB" in note
    assert "<iframe" not in note and "corvane.view(complex, path=...)" in note


def test_an_inline_page_is_thinned_and_framed_on_its_own(circle):
    run = corvane.induced_complex(circle, epsilon=0.25, delta=0.15, dim=2)
    page = corvane.view(run, circle, max_points=100)
    assert '"total":600,"shown":100,' in page.html
    assert '"total":600,"shown":600,' in corvane.view(run, circle).html
    inline = page._repr_html_()
    assert inline.startswith('<iframe sandbox="allow-scripts"')
    assert "<script" not in inline.split("srcdoc=")[1]  # escaped whole inside the frame
    assert run._repr_html_().startswith("<iframe")
    with pytest.raises(ValueError, match="coordinates"):
        corvane.view(run, circle[:, :1])


# ---- The package ----

def test_the_namespace_is_the_api():
    public = {name for name in dir(corvane) if not name.startswith("_")}
    # corvane.dask is a submodule, present once imported.
    assert public - {"dask"} == set(corvane.__all__)
    for name in corvane.__all__:
        assert getattr(corvane, name).__doc__, name


def test_the_stub_covers_every_name_of_the_compiled_part():
    stub = ast.parse((Path(corvane.__file__).parent / "_corvane.pyi").read_text())
    # The class _Blocks only types the submodule _blocks.
    body = [node for node in stub.body
            if not (isinstance(node, ast.ClassDef) and node.name == "_Blocks")]
    declared = {node.name for node in body if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    declared |= {node.target.id for node in body if isinstance(node, ast.AnnAssign)}
    compiled = {name for name in dir(corvane._corvane) if not name.startswith("__")}
    assert compiled | {"__version__"} == declared | {"__version__"} and "__version__" in declared
    (complex_class,) = [node for node in body
                        if isinstance(node, ast.ClassDef) and node.name == "Complex"]
    methods = {node.name for node in complex_class.body
               if isinstance(node, ast.FunctionDef) and not node.name.startswith("__")}
    assert {name for name in dir(corvane._corvane.Complex) if not name.startswith("__")} == methods


def test_one_version_for_the_package_and_the_programs():
    assert corvane.__version__.count(".") == 2
    for program in ("corvane", "corvane-betti", "corvane-sample", "corvane-view"):
        printed = subprocess.run([tool(program), "--version"], check=True, capture_output=True,
                                 text=True).stdout
        assert printed == f"{program} {corvane.__version__}\n"
    if os.environ.get("CORVANE_INSTALLED_IN"):
        assert importlib.metadata.version("corvane") == corvane.__version__
