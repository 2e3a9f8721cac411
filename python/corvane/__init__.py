"""Corvane in Python: a point cloud or a weighted graph in, a small simplicial complex on
landmarks out, with the same bytes as the ``corvane`` command line.

>>> import corvane
>>> points = corvane.sample("torus-uniform", R=2, r=0.8, count=10000, seed=1)
>>> c = corvane.induced_complex(points, epsilon=0.45, delta=0.6, dim=3)
>>> c.betti()[:3]
[1, 2, 1]
>>> c.write("out/torus")        # out/torus_stat.txt and out/torus_complex.txt

What "the same points" means: the command line reads a point file's decimal text straight to
single precision. The module converts each value of an array once to float32 as that reader
would read the value's shortest decimal text (Python's ``repr``): float32 arrays are taken as
they are, integers and float64 values are rounded once to the nearest float32. An array
therefore gives the command line's bytes on a point file holding ``repr`` of its values, and
``read_points(path)`` gives exactly the points the command line reads from ``path``.
``epsilon`` and ``delta`` are taken the same way, as ``--epsilon`` and ``--delta`` with the
value's ``repr``.

Every call starts the landmark draws from the command line's initial state (``seed=None``),
or from ``srand(seed)``'s state for another reproducible draw. A run releases the GIL, runs on
``threads`` OpenMP threads (by default the OpenMP default: ``OMP_NUM_THREADS`` or every core;
the result is the same for any count) and ends with ``KeyboardInterrupt`` when Ctrl-C arrives
between two of its stages. Arguments keep their kind: a flag must be a bool, a count or a
dimension an integer (or a real number of integral value), a scale a real number, a path a
string without NUL; another kind raises ``TypeError`` naming the argument. Bad values and shapes
raise ``ValueError`` with the message the command line would print, files that cannot be read
or written ``OSError``, and memory exhaustion ``MemoryError``; a failed call leaves the
interpreter as it was.
"""

import os
from typing import Any, Dict, List, Optional, Tuple, Union

import numpy as np

from . import _corvane

__all__ = [
    "Complex",
    "induced_complex",
    "induced_complex_from_graph",
    "read_points",
    "read_weighted_graph",
    "sample",
    "shapes",
]

PathLike = Union[str, "os.PathLike[str]"]


def _read_only(array: np.ndarray) -> np.ndarray:
    array.flags.writeable = False
    return array


class Complex:
    """The result of a run: the landmarks, the colouring and the complex induced on the
    landmarks, up to dimension ``dim``.

    ``induced_complex`` and ``induced_complex_from_graph`` return one. Another front end
    builds one from its own landmarks and colouring with
    ``Complex(landmarks, colours, edges, dim, coordinates=None)``:

    - ``landmarks``: integer array (L,), the input index of each landmark by ordinal; landmark
      k must have colour k;
    - ``colours``: integer array (n,), the landmark ordinal of each of the n vertices;
    - ``edges``: integer array (m, 2), edges of the graph on the n vertices (the Rips graph,
      or only its edges between different colours: the others are dropped);
    - ``dim``: the largest dimension of the simplices, 0 to 100;
    - ``coordinates``: real array (n, d) of the vertices' positions, which the complex file
      gives its landmarks; with ``None`` (or no rows) the file gives each landmark's vertex
      index, as for a weighted graph without coordinates.

    The complex is the one the command line builds from the same graph and colouring.
    """

    __slots__ = ("_core", "_landmarks", "_colours")

    def __init__(self, landmarks: Any, colours: Any, edges: Any, dim: int,
                 coordinates: Any = None) -> None:
        self._adopt(_corvane.Complex(landmarks, colours, edges, dim, coordinates))

    @classmethod
    def _of(cls, core: "_corvane.Complex") -> "Complex":
        complex_ = cls.__new__(cls)
        complex_._adopt(core)
        return complex_

    def _adopt(self, core: "_corvane.Complex") -> None:
        self._core = core
        self._landmarks: Optional[np.ndarray] = None
        self._colours: Optional[np.ndarray] = None

    @property
    def landmarks(self) -> np.ndarray:
        """int64 array (L,): the input index of each landmark, in landmark order (ordinal)."""
        if self._landmarks is None:
            self._landmarks = _read_only(self._core.landmarks)
        return self._landmarks

    @property
    def colours(self) -> np.ndarray:
        """int64 array (n,): the landmark ordinal of each input point or vertex."""
        if self._colours is None:
            self._colours = _read_only(self._core.colours)
        return self._colours

    @property
    def dim(self) -> int:
        """The largest dimension the complex was built up to."""
        return self._core.dim

    @property
    def counts(self) -> List[int]:
        """The number of simplices of each dimension 0 to ``dim``, as in the statistics file."""
        return list(self._core.counts)

    def simplices(self, k: int) -> np.ndarray:
        """int64 array (count, k + 1): the k-simplices as landmark ordinals, in the order of the
        complex file and each with its labels as the file lists them (largest first).
        ``simplices(0)`` is the column of ordinals 0 to L - 1. ``ValueError`` for k outside 0
        to ``dim``."""
        return self._core.simplices(k)

    def betti(self) -> List[int]:
        """The Betti numbers over Z/2 (PHAT) of dimensions 0 to the top dimension present, as
        ``corvane-betti`` prints them for the complex file. The top one is only meaningful when
        ``dim`` is at least one above it."""
        return list(self._core.betti())

    def write(self, prefix: PathLike) -> None:
        """Writes ``<prefix>_stat.txt`` and ``<prefix>_complex.txt``, byte for byte the files
        ``corvane -O <prefix>`` writes for the same run, without its progress lines.
        ``OSError`` when a file cannot be opened or written."""
        self._core.write(os.fspath(prefix))

    def __repr__(self) -> str:
        return f"<corvane.Complex dim={self.dim} counts={self.counts}>"


def induced_complex(points: Any, epsilon: float, delta: float, dim: int,
                    graph_distance: bool = False, threads: Optional[int] = None,
                    seed: Optional[int] = None, order: str = "draws") -> Complex:
    """The point-cloud road of ``corvane --type 0``.

    - ``points``: array (n, d) of real numbers, d >= 1, every value finite in single
      precision; converted once to float32 as the point file reader would read it (see the
      package's help);
    - ``epsilon``: scale of the Rips graph, finite and at least 0 (the command line's default
      is 0.05);
    - ``delta``: sparsity radius of the landmarks, finite and at least 0;
    - ``dim``: largest dimension of the simplices, 0 to 100;
    - ``graph_distance``: subsample by graph distance over the Euclidean edge lengths
      (``-g 1``) instead of by Euclidean distance;
    - ``threads``: OpenMP threads for this call (at least 1; ``None``: the OpenMP default);
    - ``seed``: ``None`` for the command line's draws, or 0 to 4294967295 for the draws after
      ``srand(seed)`` (1 gives the command line's);
    - ``order``: ``"draws"``, the command line's landmarks, or ``"priority"``: the greedy
      ``delta``-net in the order of a hash of ``seed`` (0 to 2^63 - 1, ``None`` for 0) and
      each point's index, which needs no single stream of draws and so also runs block by
      block on a cluster (``corvane.dask``) with the same result.

    Returns the ``Complex``. ``ValueError`` for a bad value or shape, ``MemoryError`` when the
    run exhausts memory, ``KeyboardInterrupt`` on Ctrl-C between stages.
    """
    return Complex._of(_corvane.induced_complex(points, epsilon, delta, dim, graph_distance,
                                                threads, seed, order))


def induced_complex_from_graph(n: int, edges: Any, weights: Any, delta: float, dim: int,
                               coordinates: Any = None, threads: Optional[int] = None,
                               seed: Optional[int] = None) -> Complex:
    """The weighted-graph road of ``corvane --type 1``: subsampling by graph distance over
    the weights.

    - ``n``: number of vertices, 0 to 2147483647;
    - ``edges``: integer array (m, 2) of vertex indices 0 to n - 1, in either order; a
      repeated pair takes the last weight, as in a weighted-graph file;
    - ``weights``: real array (m,), each finite and at least 0 in single precision;
    - ``delta``: sparsity radius, finite and at least 0;
    - ``dim``: largest dimension of the simplices, 0 to 100;
    - ``coordinates``: ``None``, or a real array (n, d), the file's coordinate rows, which
      the complex file gives the landmarks; without rows the complex file lists each
      landmark's vertex index (header ``0 L``);
    - ``threads``, ``seed``: as for ``induced_complex``.

    ``read_weighted_graph(path)`` gives the four parts of a weighted-graph file; with
    ``n, edges, weights, coordinates = corvane.read_weighted_graph(path)``, the call
    ``induced_complex_from_graph(n, edges, weights, delta, dim, coordinates=coordinates)`` is
    the command line's run on that file.
    """
    edges = np.asarray(edges)
    if edges.size == 0:
        edges = edges.reshape(0, 2)
    return Complex._of(_corvane.induced_complex_from_graph(
        n, edges, weights, delta, dim, coordinates, threads, seed))


def read_points(path: PathLike) -> np.ndarray:
    """The points of a point file as ``corvane --type 0`` reads them: a float32 array
    (n, d). ``OSError`` when the file cannot be read, ``ValueError`` (naming the line) when it
    is not a point file."""
    return _corvane.read_points(os.fspath(path))


def read_weighted_graph(path: PathLike) -> Tuple[int, np.ndarray, np.ndarray,
                                                 Optional[np.ndarray]]:
    """A weighted-graph file as ``corvane --type 1`` reads it: ``(n, edges, weights,
    coordinates)`` with edges int64 (m, 2) (each pair once, smaller index first, ascending),
    weights float32 (m,) and coordinates float32 (n, d), or ``None`` when the file has no
    coordinate rows. ``OSError`` when the file cannot be read, ``ValueError`` (naming the
    line) when it is malformed."""
    return tuple(_corvane.read_weighted_graph(os.fspath(path)))


def sample(shape: str, **parameters: Union[int, float]) -> np.ndarray:
    """Points of a shape of known topology, the shapes of ``corvane-sample``: a float32
    array (n, d), the points ``corvane-sample SHAPE --name value ... -O FILE`` writes, before
    they are printed with six significant digits.

    ``shapes()`` lists the shapes and their parameters. Real parameters are positive numbers,
    whole ones integers in their range (``count`` at least 1, ``seed`` 0 to 4294967295,
    default 1), at most 20,000,000 points in all; ``ValueError`` otherwise, for an unknown
    shape or parameter, or parameters that do not fit together (a tube radius ``r`` not
    smaller than ``R``).

    >>> corvane.sample("torus-uniform", R=2, r=0.8, count=10000, seed=1).shape
    (10000, 3)
    """
    return _corvane.sample(shape, parameters)


def shapes() -> Dict[str, Tuple[str, Dict[str, str]]]:
    """The shapes ``sample`` draws: name -> (summary, {parameter: help})."""
    return {name: (summary, dict(parameters)) for name, summary, parameters in _corvane.shapes()}
