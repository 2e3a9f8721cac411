"""The golden runs through the module: the same expected files as the command line's."""

import corvane
from conftest import GOLDEN, golden_cases
import pytest


def graph_distance(options):
    return options.get("-g", "0") in ("1", "true")


def run_case(options):
    """The command line's run of one case, with its input read by the module's readers."""
    source = GOLDEN / options["-I"]
    delta, dim = float(options["--delta"]), int(options["--dim"])
    if options["--type"] == "0":
        return corvane.induced_complex(corvane.read_points(source),
                                       epsilon=float(options.get("--epsilon", "0.05")),
                                       delta=delta, dim=dim,
                                       graph_distance=graph_distance(options))
    n, edges, weights, coordinates = corvane.read_weighted_graph(source)
    return corvane.induced_complex_from_graph(n, edges, weights, delta=delta, dim=dim,
                                              coordinates=coordinates)


@pytest.mark.parametrize("name, options", golden_cases())
def test_module_writes_the_expected_files(name, options, tmp_path, capfd):
    run_case(options).write(tmp_path / name)
    expected = GOLDEN / "expected" / name
    assert (tmp_path / f"{name}_stat.txt").read_bytes() == (expected / "stat.txt").read_bytes()
    assert (tmp_path / f"{name}_complex.txt").read_bytes() == (expected / "complex.txt").read_bytes()
    # The command line's progress lines stay with the command line.
    assert capfd.readouterr() == ("", "")
