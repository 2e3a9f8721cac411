"""The example notebook, executed headless as Jupyter runs it, with its outputs checked."""

import os
import sys
from pathlib import Path

import pytest

import corvane

nbclient = pytest.importorskip("nbclient")
nbformat = pytest.importorskip("nbformat")

NOTEBOOK = Path(__file__).parents[2] / "examples" / "tour.ipynb"


def text_of(cell):
    """What a cell printed and showed as text."""
    pieces = []
    for output in cell.outputs:
        pieces.append(output.get("text", ""))
        pieces.append(output.get("data", {}).get("text/plain", ""))
    return "".join(pieces)


@pytest.fixture(scope="module")
def executed(tmp_path_factory):
    notebook = nbformat.read(NOTEBOOK, as_version=4)
    # The kernel "python3" is the first python3 on PATH: this interpreter, with this corvane.
    os.environ["PATH"] = f"{Path(sys.executable).parent}{os.pathsep}{os.environ['PATH']}"
    package_folder = str(Path(corvane.__file__).resolve().parents[1])
    os.environ["PYTHONPATH"] = os.pathsep.join([package_folder, os.environ.get("PYTHONPATH", "")])
    client = nbclient.NotebookClient(notebook, timeout=120, kernel_name="python3",
                                     resources={"metadata": {"path": str(NOTEBOOK.parent)}})
    client.execute()
    return {tag: cell for cell in notebook.cells for tag in cell.metadata.get("tags", [])}


def test_the_notebook_runs_without_an_error(executed):
    for tag, cell in executed.items():
        assert not [o for o in cell.outputs if o.output_type == "error"], tag


@pytest.mark.parametrize("tag, expected", [
    ("points", "(10000, 3)"),
    ("run", "counts [115, 447, 440, 114]; points road, epsilon=0.45, delta=0.6, dim=3"),
    ("betti", "[1, 2, 1]"),
    ("sweep", "delta 0.4:  247 landmarks, Betti [1, 2, 1]"),
    ("sweep", "delta 1.0:   39 landmarks, Betti [1, 2, 1]"),
    ("keep", "pickled: True read back: True"),
    ("keep", "births read back: True"),
    ("dask", "Betti [1, 2, 1] the same landmarks as one machine: True"),
])
def test_each_step_shows_its_result(executed, tag, expected):
    assert expected in text_of(executed[tag])


def test_the_pictures_show_inline(executed):
    assert any("image/png" in o.get("data", {}) for o in executed["picture"].outputs)
    (page,) = [o["data"]["text/html"] for o in executed["page"].outputs if "data" in o]
    assert page.startswith('<iframe sandbox="allow-scripts"')
    # The whole cloud of 10,000 points is below the inline page's limit.
    assert "&quot;total&quot;:10000,&quot;shown&quot;:10000," in page
