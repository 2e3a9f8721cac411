"""Parameters and Betti numbers read from the data in Python: the command line's numbers, the
result's parts, and the warnings on data that cannot support a run."""

import json
import subprocess
import warnings

import numpy as np
import pytest

import corvane
from conftest import tool


def sphere(count):
    return corvane.sample("sphere-uniform", r=1, count=count, seed=2)


def test_suggest_is_the_command_lines_json(tmp_path):
    points = sphere(4000)
    corvane.write_points(tmp_path / "sphere.txt", points)
    printed = subprocess.run([tool("corvane-suggest"), "-I", str(tmp_path / "sphere.txt"),
                              "--json"], check=True, capture_output=True, text=True).stdout
    written = corvane.read_points(tmp_path / "sphere.txt")
    assert corvane.suggest(written) == json.loads(printed)
    suggestion = corvane.suggest(points)
    assert round(suggestion["intrinsic_dimension"]) == 2 and suggestion["dim"] == 3


def test_topology_gives_the_numbers_its_complex_and_the_tools_lines(tmp_path):
    points = corvane.sample("torus-uniform", R=2, r=1, count=8000, seed=3)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        found = corvane.topology(points)
    assert found.betti == [1, 2, 1] and found.doubtful == [False] * 3
    assert found.complex.betti()[:3] == [1, 2, 1]
    assert found.complex.births(0).shape == (found.parameters["landmarks"][0],)
    assert found.parameters["reach"] == pytest.approx(1.5 ** 0.5 * found.parameters["epsilon"])
    corvane.write_points(tmp_path / "torus.txt", points)
    printed = subprocess.run([tool("corvane-topology"), "-I", str(tmp_path / "torus.txt")],
                             check=True, capture_output=True, text=True).stdout
    assert printed.startswith("betti[0] = 1\nbetti[1] = 2\nbetti[2] = 1\n")
    assert found.betti == [int(line.split("= ")[1]) for line in printed.splitlines()[:3]]


def test_a_doubtful_answer_warns():
    with pytest.warns(UserWarning, match="doubtful Betti numbers"):
        found = corvane.topology(corvane.sample("torus-uniform", R=2, r=1, count=1500, seed=3))
    assert all(found.doubtful)


@pytest.mark.parametrize("epsilon, delta, expected", [
    (0.13, 0.4, []),
    (0.06, 0.4, ["sparsest tenth"]),
    (0.13, 0.1, ["below epsilon"]),
])
def test_runs_warn_on_data_that_cannot_support_them(epsilon, delta, expected):
    points = sphere(20000)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        corvane.induced_complex(points, epsilon, delta, 1)
    said = [str(warning.message) for warning in caught]
    assert len(said) == len(expected) and all(words in text for words, text in zip(expected, said))


@pytest.mark.skipif(not corvane._pages.has_pages(), reason="built without the viewer's pages")
@pytest.mark.filterwarnings("ignore:corvane.topology. doubtful")
def test_topology_writes_the_page_of_the_command_line(tmp_path, monkeypatch):
    points = sphere(3000)
    corvane.write_points(tmp_path / "sphere.txt", points)
    subprocess.run([tool("corvane-topology"), "-I", str(tmp_path / "sphere.txt"),
                    "--view", str(tmp_path / "command.html")], check=True, capture_output=True)
    found = corvane.topology(points, view=tmp_path / "module.html")
    page = (tmp_path / "module.html").read_text(encoding="utf-8")
    assert '"readout":{' in page
    assert page.replace('"title":"corvane.topology"', '"title":"sphere.txt"', 1) == \
        (tmp_path / "command.html").read_text(encoding="utf-8")
    for d, line in enumerate(found.evidence.splitlines()[-3:]):
        assert json.dumps(line) in page, d
    # A folder that cannot take the page fails before the work; a failed run leaves no page.
    def failing_run(*arguments):
        raise MemoryError("the run started")
    monkeypatch.setattr(corvane._corvane, "topology", failing_run)
    with pytest.raises(OSError, match="Can NOT open file"):
        corvane.topology(points, view=tmp_path / "missing" / "page.html")
    with pytest.raises(MemoryError):
        corvane.topology(points, view=tmp_path / "failed.html")
    assert sorted(p.name for p in tmp_path.iterdir()) == ["command.html", "module.html",
                                                          "sphere.txt"]
