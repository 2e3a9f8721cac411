"""Corvane in Python: a point cloud or a weighted graph in, a small simplicial complex on
landmarks out, with the same bytes as the ``corvane`` command line.

>>> import corvane
>>> points = corvane.sample("torus-uniform", R=2, r=0.8, count=10000, seed=1)
>>> c = corvane.induced_complex(points, epsilon=0.45, delta=0.6, dim=3)
>>> c.betti()[:3]
[1, 2, 1]
>>> c.write("out/torus")        # out/torus_stat.txt and out/torus_complex.txt
>>> corvane.read_complex("out/torus_complex.txt").counts == c.counts
True

A ``Complex`` keeps what made it (``parameters``), pickles (so it comes back from worker
processes), reads back from its complex file (``read_complex``) and shows as ``corvane-view``'s
page (``view``, and inline in a notebook). ``write_points`` writes the point file of an array.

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
the result is the same for any count) and ends with ``KeyboardInterrupt`` within a tenth of a
second or so of Ctrl-C, whatever stage it is in. ``progress=`` shows the stages of a run as it
goes: by default in a Jupyter notebook, or in an interactive session on a terminal, and not in
scripts (``True`` always, ``False`` never); tqdm's bars when tqdm is installed, plain lines on
standard error otherwise. A process forked after a threaded call (``multiprocessing`` with its
fork or forkserver start, ``os.fork``) runs its own calls on threads of its own, with the same
results. Arguments keep their kind: a flag must be a bool, a count or a
dimension an integer (or a real number of integral value), a scale a real number, a path a
string without NUL; another kind raises ``TypeError`` naming the argument. Bad values and shapes
raise ``ValueError`` with the message the command line would print, files that cannot be read
or written ``OSError``, and memory exhaustion ``MemoryError``; a failed call leaves the
interpreter as it was.
"""

from __future__ import annotations

import json as _json
import os as _os
import warnings as _warnings
from collections.abc import Iterable as _Iterable
from dataclasses import dataclass as _dataclass
from dataclasses import replace as _replace
from typing import TYPE_CHECKING as _TYPE_CHECKING

import numpy as _np

from . import _corvane, _pages, _stored
from ._pages import Page
from ._progress import watching as _watching

Page.__module__ = __name__

if _TYPE_CHECKING:
    import os
    from typing import Any, Dict, List, Optional, Tuple, Union

    import numpy as np

    PathLike = Union[str, os.PathLike[str]]

# The future import's feature name is not part of the API.
del annotations

__version__ = _corvane.__version__

__all__ = [
    "Complex",
    "Page",
    "RunParameters",
    "induced_complex",
    "induced_complex_from_graph",
    "read_complex",
    "read_points",
    "read_weighted_graph",
    "sample",
    "shapes",
    "suggest",
    "sweep",
    "topology",
    "Topology",
    "view",
    "write_points",
]


def _warn_if_transposed(points: Any) -> None:
    """Warns of an array with fewer rows (points) than columns (coordinates)."""
    try:
        shape = tuple(getattr(points, "shape", None) or _np.shape(points))
    except (TypeError, ValueError):
        return  # not an array: the core says why
    if len(shape) == 2 and 0 < shape[0] < shape[1]:
        _warnings.warn(
            f"points has {shape[0]} rows and {shape[1]} columns: each row is a point, so "
            f"these are {shape[0]} points in {shape[1]} dimensions; if the points are the "
            "columns, pass points.T", UserWarning, stacklevel=3)


def _read_only_or_none(array: Optional[np.ndarray]) -> Optional[np.ndarray]:
    """A read-only view of ``array``, which stays writeable for its owner; None stays None."""
    if array is None:
        return None
    view = array.view()
    view.flags.writeable = False
    return view


@_dataclass(frozen=True)
class RunParameters:
    """What made a ``Complex``: ``road`` is ``"points"`` (``induced_complex``), ``"graph"``
    (``induced_complex_from_graph``), ``"dask"`` (``corvane.dask.induced_complex``),
    ``"parts"`` (``Complex(...)`` from another front end's parts) or ``"file"``
    (``read_complex``, with the file's name as ``source``); the other fields are the call's
    arguments, ``None`` where the road has none."""

    road: str
    dim: int
    epsilon: Optional[float] = None
    delta: Optional[float] = None
    graph_distance: Optional[bool] = None
    order: Optional[str] = None
    seed: Optional[int] = None
    source: Optional[str] = None

    def _summary(self) -> str:
        named = [f"{field}={getattr(self, field)!r}"
                 for field in ("epsilon", "delta", "dim", "graph_distance", "order", "seed", "source")
                 if getattr(self, field) is not None]
        return f"{self.road} road, " + ", ".join(named)

    def _title(self) -> str:
        """A page's caption: the road and the numbers that differ between its runs."""
        named = [f"{field} {getattr(self, field)}" for field in ("epsilon", "delta", "dim", "seed")
                 if getattr(self, field) is not None]
        named += ["graph distance"] * bool(self.graph_distance)
        named += ["priority order"] * (self.order == "priority")
        return f"{self.road} road: " + ", ".join(named)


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

    __slots__ = ("_core", "_landmarks", "_colours", "_parameters", "_betti")

    def __init__(self, landmarks: Any, colours: Any, edges: Any, dim: int,
                 coordinates: Any = None) -> None:
        with _watching():
            core = _corvane.Complex(landmarks, colours, edges, dim, coordinates)
        self._adopt(core, RunParameters("parts", int(dim)))

    @classmethod
    def _of(cls, core: Any, parameters: RunParameters) -> Complex:
        complex_ = cls.__new__(cls)
        complex_._adopt(core, parameters)
        return complex_

    def _adopt(self, core: Any, parameters: RunParameters) -> None:
        # The compiled core of a run, or a _stored.StoredCore read back or unpickled.
        self._core = core
        self._parameters = parameters
        self._landmarks: Optional[np.ndarray] = None
        self._colours: Optional[np.ndarray] = None
        self._betti: Optional[List[int]] = None

    @property
    def parameters(self) -> RunParameters:
        """The road and the arguments of the call that made the complex."""
        return self._parameters

    @property
    def landmarks(self) -> Optional[np.ndarray]:
        """int64 array (L,): the input index of each landmark, in landmark order (ordinal).
        ``None`` for a complex read back from a complex file with coordinates, which does not
        say which input points the landmarks are."""
        if self._landmarks is None:
            self._landmarks = _read_only_or_none(self._core.landmarks)
        return self._landmarks

    @property
    def colours(self) -> Optional[np.ndarray]:
        """int64 array (n,): the landmark ordinal of each input point or vertex. ``None`` for
        a complex read back from a complex file, which does not list them."""
        if self._colours is None:
            self._colours = _read_only_or_none(self._core.colours)
        return self._colours

    @property
    def landmark_coordinates(self) -> Optional[np.ndarray]:
        """float32 array (L, d): the coordinates of each landmark, the input point's or the
        weighted graph's coordinate row; ``None`` when the input had no coordinates. Read back
        from a complex file, they are the file's six significant digits."""
        return _read_only_or_none(self._core._landmark_coordinates)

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

    @property
    def edges(self) -> np.ndarray:
        """int64 array (count, 2): the edges as pairs of landmark ordinals, ``simplices(1)``
        (no rows when ``dim`` is 0)."""
        return self._faces(1)

    @property
    def triangles(self) -> np.ndarray:
        """int64 array (count, 3): the triangles as landmark ordinals, ``simplices(2)`` (no
        rows when ``dim`` is below 2)."""
        return self._faces(2)

    def _faces(self, k: int) -> np.ndarray:
        if k > self.dim:
            return _np.empty((0, k + 1), dtype=_np.int64)
        return self.simplices(k)

    def betti(self, at: Optional[float] = None, progress: Optional[bool] = None) -> List[int]:
        """The Betti numbers over Z/2 (PHAT) of dimensions 0 to the top dimension present, as
        ``corvane-betti`` prints them for the complex file. The top one is only meaningful when
        ``dim`` is at least one above it. Computed once, then kept.

        With ``at``, a complex built with ``persistence=True``: the Betti numbers of
        dimensions 0 to ``dim`` of the simplices born by that scale, read off the pairs, as
        ``corvane-betti --at`` prints them (the last, of dimension ``dim``, again not
        meaningful). ``progress`` as for ``induced_complex``."""
        if at is not None:
            with _watching():
                return list(self._core.betti_at(float(at)))
        if self._betti is None:
            with _watching(progress):
                self._betti = list(self._core.betti())
        return list(self._betti)

    def births(self, k: int) -> np.ndarray:
        """float64 array (count,): the birth of each k-simplex, aligned with ``simplices(k)``,
        for a complex built with ``persistence=True``: the least scale at which a clique with
        exactly its colours appears (its longest edge; landmarks at 0), shown as the
        persistence file shows it (a Euclidean length, or an edge weight on the weighted-graph
        road). ``ValueError`` without births."""
        return _read_only_or_none(self._core.births(k))

    def persistence(self) -> List[np.ndarray]:
        """The persistence pairs over Z/2, per dimension 0 to ``dim``: a float64 array (m, 2)
        of (birth, death) rows, death ``inf`` for a class that never dies up to ``epsilon``,
        pairs born and dead at once left out: the diagrams of Rips-persistence tools, so the
        usual plotting code draws them. The classes of dimension ``dim`` never die for want of
        higher simplices. ``ValueError`` without births."""
        with _watching():
            diagram = self._core.persistence()
        return [_read_only_or_none(pairs) for pairs in diagram]

    def at(self, scale: float) -> "Complex":
        """The sub-complex of the simplices born by ``scale``, on the same landmarks and with
        their births. On the Euclidean road it has the simplices of a run at
        ``epsilon=scale``. ``ValueError`` without births."""
        with _watching():
            core = self._core.at(float(scale))
        # The sub-complex is the run's at a smaller scale: its parameters say that scale.
        return Complex._of(core, _replace(self._parameters, epsilon=float(scale)))

    def write(self, prefix: PathLike) -> None:
        """Writes ``<prefix>_stat.txt`` and ``<prefix>_complex.txt``, byte for byte the files
        ``corvane -O <prefix>`` writes for the same run, without its progress lines; with
        births also ``<prefix>_persistence.txt``, as ``corvane --persistence`` writes it.
        ``OSError`` when a file cannot be opened or written."""
        path = _os.fspath(prefix)
        with _watching():
            self._core.write(path)

    def to_networkx(self) -> Any:
        """The complex's 1-skeleton as a ``networkx.Graph``: a node per landmark ordinal, with
        the attributes ``index`` (its input index) and ``position`` (its coordinates, a tuple)
        where known, and an edge per edge of the complex. Needs networkx (Debian's
        python3-networkx)."""
        import networkx

        graph = networkx.Graph()
        indices, coordinates = self.landmarks, self.landmark_coordinates
        for ordinal in range(self.counts[0]):
            attributes = {}
            if indices is not None:
                attributes["index"] = int(indices[ordinal])
            if coordinates is not None:
                attributes["position"] = tuple(float(x) for x in coordinates[ordinal])
            graph.add_node(ordinal, **attributes)
        graph.add_edges_from(self.edges.tolist())
        return graph

    def _complex_text(self) -> bytes:
        """The complex file, as ``write`` writes it."""
        return self._core._complex_text()

    def _repr_html_(self) -> Optional[str]:
        """The page of ``corvane.view(self)``, shown inline in a notebook; ``None`` (the plain
        ``repr``) when the module was built without pages."""
        if not _pages.has_pages():
            return None
        return view(self)._repr_html_()

    def __len__(self) -> int:
        """The number of simplices of every dimension, the statistics file's total size (so a
        complex without landmarks is false)."""
        return sum(self.counts)

    def __repr__(self) -> str:
        betti = "" if self._betti is None else f", betti {self._betti}"
        births = ", with births" if self._core.has_births else ""
        return (f"<corvane.Complex on {self.counts[0]} landmarks: counts {self.counts}{betti}"
                f"{births}; {self._parameters._summary()}>")

    # Pickled as the complex file's text (and the persistence file's, with births) with what
    # the files do not say; unpickled, the complex answers from those texts with the same
    # arrays, numbers and files.
    def __getstate__(self) -> Dict[str, Any]:
        with _watching():
            texts = self._complex_text(), self._core._persistence_text()
        colours = self.colours
        if hasattr(colours, "compute"):
            # A cluster result's colours are still on its workers, which the copy must not need.
            colours = _np.asarray(colours.compute())
        return {"text": texts[0], "dim": self.dim, "counts": self.counts,
                "landmarks": self.landmarks, "colours": colours,
                "landmark_coordinates": self.landmark_coordinates, "persistence": texts[1],
                "parameters": self._parameters, "betti": self._betti}

    def __setstate__(self, state: Dict[str, Any]) -> None:
        core = _stored.StoredCore(state["text"], state["dim"], state["counts"],
                                  state["landmarks"], state["colours"],
                                  state["landmark_coordinates"], state.get("persistence"))
        self._adopt(core, state["parameters"])
        self._betti = state["betti"]


def induced_complex(points: Any, epsilon: float, delta: float, dim: int,
                    graph_distance: bool = False, threads: Optional[int] = None,
                    seed: Optional[int] = None, order: str = "draws",
                    persistence: bool = False, progress: Optional[bool] = None,
                    memory_limit: Union[int, str, None] = None) -> Complex:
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
    - ``threads``: OpenMP threads for this call (at least 1; ``None``: the OpenMP default),
      no more than the cores that concurrent calls leave free nor than can start now (the
      complex is the same on any number);
    - ``seed``: ``None`` for the command line's draws, or 0 to 4294967295 for the draws after
      ``srand(seed)`` (1 gives the command line's);
    - ``order``: ``"draws"``, the command line's landmarks, or ``"priority"``: the greedy
      ``delta``-net in the order of a hash of ``seed`` (0 to 2^63 - 1, ``None`` for 0) and
      each point's index, which needs no single stream of draws and so also runs block by
      block on a cluster (``corvane.dask``) with the same result;
    - ``persistence``: also record every simplex's birth, for ``births``, ``persistence``,
      ``betti(at=...)`` and ``at`` (the command line's ``--persistence``); without it the run
      costs nothing more;
    - ``progress``: show the stages as the run goes; ``None`` (the default) shows them in a
      Jupyter notebook or an interactive session on a terminal, for calls from the main
      thread; ``True`` always, ``False`` never (see the package's help).
    - ``memory_limit``: the memory the call may take the process to, in bytes or as a size
      such as ``"8G"`` or ``"512M"`` (``None``: the memory available to the process, as
      ``--memory-limit``).

    Returns the ``Complex``. ``ValueError`` for a bad value or shape, ``MemoryError`` when the
    run exhausts memory or, before a stage, when the stage's estimate passes the memory limit
    (its note says how much it would need and what to lower), ``KeyboardInterrupt`` on
    Ctrl-C. A ``UserWarning`` says when the array has fewer rows than columns: its rows are
    the points, so a transposed array of a few points' coordinates in many dimensions is
    likely a mistake (``points.T``).
    """
    _warn_if_transposed(points)
    # The core checks every argument's kind and value; the record takes them once it has.
    with _watching(progress):
        core = _corvane.induced_complex(points, epsilon, delta, dim, graph_distance, threads,
                                        seed, order, persistence, memory_limit)
    return Complex._of(core, RunParameters("points", core.dim, float(epsilon), float(delta),
                                           bool(graph_distance), order, seed))


def sweep(points: Any, epsilon: float, deltas: Any, dim: int, graph_distance: bool = False,
          threads: Optional[int] = None, seed: Optional[int] = None, order: str = "draws",
          persistence: bool = False, betti_only: bool = False, progress: Optional[bool] = None,
          memory_limit: Union[int, str, None] = None) -> Union[List[Complex], List[List[int]]]:
    """``induced_complex`` for each ``delta`` of ``deltas`` at one ``epsilon``: the list of
    the complexes, in the order of ``deltas``, each byte for byte the separate call's (the
    same arrays, Betti numbers and files from ``write``). The Rips graph's search is made
    once for all of them: the kd-tree and every point's neighbour rows (with
    ``graph_distance``, the search network), so each further ``delta`` costs only its
    subsampling, colouring and complex.

    - ``deltas``: a sequence (or any iterable but a string) of at least one real number, each
      checked as ``induced_complex`` checks ``delta``; a repeated value gives the same complex
      again;
    - ``betti_only``: return each complex's ``betti()`` instead of the complex, holding only
      one complex at a time (not with ``persistence``);
    - the other arguments as for ``induced_complex``, the same for every ``delta``; every run
      starts from the same draws (or priority order) as a separate call with that ``seed``,
      and ``memory_limit`` bounds the whole call.

    Memory: besides the complexes, the call holds while it runs the tree and the neighbour
    rows (4 bytes a neighbour pair, 8 a point: about 130 MB for 10^6 points at 60
    neighbours) or, with ``graph_distance``, the search network (under a byte a directed
    edge beside the coordinates and 8 bytes a point: about 55 MB for the same points).
    Every argument is checked before any work; ``ValueError`` for a bad value (``deltas``
    empty or one bad ``delta``), ``TypeError`` for a wrong kind; ``MemoryError``,
    ``KeyboardInterrupt`` and the transposed array's warning as for ``induced_complex``.
    """
    _warn_if_transposed(points)
    # A one-pass iterable is read once, here; the core names any other kind it refuses.
    if isinstance(deltas, _Iterable) and not isinstance(deltas, (str, bytes)):
        deltas = tuple(deltas)
    with _watching(progress):
        results = _corvane.sweep(points, epsilon, deltas, dim, graph_distance, threads, seed,
                                 order, persistence, betti_only, memory_limit)
    if betti_only:
        return [list(betti) for betti in results]
    return [Complex._of(core, RunParameters("points", core.dim, float(epsilon), float(delta),
                                            bool(graph_distance), order, seed))
            for core, delta in zip(results, deltas)]


def induced_complex_from_graph(n: int, edges: Any, weights: Any, delta: float, dim: int,
                               coordinates: Any = None, threads: Optional[int] = None,
                               seed: Optional[int] = None, persistence: bool = False,
                               progress: Optional[bool] = None,
                               memory_limit: Union[int, str, None] = None) -> Complex:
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
    - ``threads``, ``seed``, ``persistence``, ``progress``, ``memory_limit``: as for
      ``induced_complex``; the births are the edge weights.

    ``read_weighted_graph(path)`` gives the four parts of a weighted-graph file; with
    ``n, edges, weights, coordinates = corvane.read_weighted_graph(path)``, the call
    ``induced_complex_from_graph(n, edges, weights, delta, dim, coordinates=coordinates)`` is
    the command line's run on that file.
    """
    edges = _np.asarray(edges)
    if edges.size == 0:
        edges = edges.reshape(0, 2)
    with _watching(progress):
        core = _corvane.induced_complex_from_graph(n, edges, weights, delta, dim, coordinates,
                                                   threads, seed, persistence, memory_limit)
    return Complex._of(core, RunParameters("graph", int(dim), delta=float(delta), seed=seed))


def read_points(path: PathLike) -> np.ndarray:
    """The points of a point file as ``corvane --type 0`` reads them: a float32 array
    (n, d). ``OSError`` when the file cannot be read, ``ValueError`` (naming the line) when it
    is not a point file."""
    path = _os.fspath(path)
    with _watching():
        return _corvane.read_points(path)


def read_weighted_graph(path: PathLike) -> Tuple[int, np.ndarray, np.ndarray,
                                                 Optional[np.ndarray]]:
    """A weighted-graph file as ``corvane --type 1`` reads it: ``(n, edges, weights,
    coordinates)`` with edges int64 (m, 2) (each pair once, smaller index first, ascending),
    weights float32 (m,) and coordinates float32 (n, d), or ``None`` when the file has no
    coordinate rows. ``OSError`` when the file cannot be read, ``ValueError`` (naming the
    line) when it is malformed."""
    path = _os.fspath(path)
    with _watching():
        return tuple(_corvane.read_weighted_graph(path))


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
    with _watching():
        return _corvane.sample(shape, parameters)


def shapes() -> Dict[str, Tuple[str, Dict[str, str]]]:
    """The shapes ``sample`` draws: name -> (summary, {parameter: help})."""
    return {name: (summary, dict(parameters)) for name, summary, parameters in _corvane.shapes()}


def suggest(points: Any, sample: int = 1000, seed: int = 1) -> Dict[str, Any]:
    """The parameters ``corvane-suggest --json`` reads from ``points`` (as ``induced_complex``
    takes them), from ``sample`` of them drawn with ``seed``: a dict with ``epsilon``,
    ``delta``, ``delta_range``, ``dim``, ``intrinsic_dimension``, ``target_neighbours``,
    ``landmarks`` (a range), ``uneven`` and ``scales``, the neighbour counts (``mean``,
    ``low_quantile`` = 5 %, ``low_tenth`` = 10 %, ``minimum``) at radii from a quarter to twice ``epsilon``.
    ``ValueError`` for fewer than 30 points."""
    with _watching():
        return _json.loads(_corvane.suggest(points, sample, seed))


@_dataclass(frozen=True)
class Topology:
    """What ``topology`` found: ``betti`` (dimensions 0 to ``max_dim``), ``doubtful`` (per
    dimension, True where the evidence does not support the number), ``parameters`` (a dict:
    ``epsilon``, ``reach`` the first run's own epsilon, ``deltas``, ``dim``, ``landmarks`` per
    run), ``evidence`` (the text ``corvane-topology`` prints) and ``complex``, the ``Complex`` of the
    run at the first delta, with births."""

    betti: List[int]
    doubtful: List[bool]
    parameters: Dict[str, Any]
    evidence: str
    complex: Complex


def topology(points: Any, max_dim: int = 2, epsilon: Optional[float] = None,
             delta: Optional[float] = None, dim: Optional[int] = None,
             threads: Optional[int] = None, view: Optional[PathLike] = None) -> Topology:
    """The Betti numbers of ``points`` (as ``induced_complex`` takes them) with no parameter
    needed, as ``corvane-topology`` reads them: ``epsilon`` from ``suggest`` unless given,
    runs with births at ``delta`` (3 ``epsilon`` unless given), reaching beyond ``epsilon`` as
    far as 1.5 times its neighbours lie, and at 5/6 of ``delta`` stopping at ``epsilon``; a
    class counts when it is born by ``epsilon`` and alive at the first run's reach, and the
    answer is doubtful where the runs disagree or a class dies or is born in between.
    ``dim`` is the complex's top dimension (``max_dim`` + 1 unless given). A doubtful answer
    also raises a ``UserWarning``.

    With ``view``, also writes there the page ``corvane-topology --view`` writes: ``view``'s
    page of the complex over the points, with per dimension the answer and its evidence beside
    the persistence diagram, ``epsilon`` and the reach marked on it; ``RuntimeError`` when the
    module was built without the viewer's page script, and ``OSError`` when ``view``'s folder
    cannot take the page, both before any work. A failed call leaves no page."""
    if view is not None:
        _pages.require_pages()
    # Opened before the work, so that a folder which cannot take the page fails at once.
    opened = None if view is None else _corvane._OpenedPage(_os.fspath(view))
    try:
        with _watching():
            betti, doubtful, (chosen_epsilon, reach, deltas, top, landmarks), evidence, core, \
                page = _corvane.topology(points, max_dim, epsilon, delta, dim, threads,
                                         None if view is None else "corvane.topology")
        if opened is not None:
            opened.write(page)
    finally:
        if opened is not None:
            opened.discard()
    parameters = {"epsilon": chosen_epsilon, "reach": reach, "deltas": list(deltas), "dim": top,
                  "landmarks": list(landmarks)}
    result = Topology(list(betti), list(doubtful), parameters, evidence,
                      Complex._of(core, RunParameters("points", core.dim, float(reach),
                                                      float(deltas[0]), False, "draws", None)))
    if any(doubtful):
        _warnings.warn("corvane.topology: doubtful Betti numbers in dimensions "
                       + ", ".join(str(d) for d, flag in enumerate(doubtful) if flag)
                       + "; see the result's evidence", UserWarning, stacklevel=2)
    return result


def read_complex(path: PathLike, dim: Optional[int] = None) -> Complex:
    """The ``Complex`` of a complex file that ``corvane`` (or ``Complex.write``) wrote: the
    same counts, simplices, Betti numbers and files as the run's. ``dim`` is the dimension the
    complex was built up to: by default the statistics file's beside it
    (``<prefix>_stat.txt`` for ``<prefix>_complex.txt``), else the top dimension present.

    The file gives the landmarks' coordinates (to six significant digits) or, without
    coordinates, their input indices; it does not list the colours (``colours`` is
    ``None``). With the persistence file beside it (``<prefix>_persistence.txt``, written by
    ``corvane --persistence`` or ``write`` of a complex with births), the complex has the
    run's births: ``births``, ``persistence``, ``betti(at=...)`` and ``at`` give what they
    give on the run's ``Complex``; without one they raise the ``ValueError`` of a run without
    births. ``OSError`` when a file cannot be read, ``ValueError`` (naming the line) when it
    is not a complex file, its statistics file counts other simplices or its persistence
    file is malformed or holds other simplices' births."""
    with _watching():
        core = _stored.read_complex_file(path, dim)
    return Complex._of(core, RunParameters("file", core.dim, source=_os.fspath(path)))


def write_points(path: PathLike, points: Any) -> None:
    """Writes ``points``, a real array (n, d), as a point file: the dimension line, then a
    line per point with each value's shortest decimal text (``repr``). ``read_points(path)``
    gives exactly the float32 points the module makes of the array, so the command line's run
    on the file is byte for byte the module's run on the array. ``ValueError`` for a bad
    shape or a value that is not finite in single precision, ``OSError`` when the file cannot
    be written; a failed call leaves an earlier file as it was."""
    text = _stored.point_file_text(points)
    with _watching():
        _corvane._write_files([(_os.fspath(path), text)])


def view(complex_: Complex, points: Any = None, path: Optional[PathLike] = None,
         max_points: Optional[int] = None, title: Optional[str] = None) -> Optional[Page]:
    """The page ``corvane-view`` makes of the complex: landmarks, edges and triangles in 3-D
    with the counts and Betti numbers, over ``points`` (the input points, a real array (n, d)
    with the landmarks' d, drawn at single precision, each coloured like its nearest landmark)
    when given; with births (``persistence=True``, or a persistence file read back) also the
    persistence diagram and the scale slider. It needs no network and names no local file.

    With ``path``, writes the page there and returns ``None``; otherwise returns the ``Page``,
    which a notebook shows inline. The complex is drawn whole; the points are thinned as
    ``corvane-view`` thins them: at most ``max_points``, evenly over the input order, the
    caption saying how many of how many are shown; by default ``corvane-view``'s 200000 in a
    written page and 20000 in a returned one. The page takes about 0.6 MB for the viewer's
    script, 22 bytes per drawn point and 16 per landmark, edge and triangle; shown inline it
    takes at most 24 MiB (a larger one shows a note instead). ``title`` heads the caption (by
    default the road and its parameters). ``ValueError`` when the points do not fit the
    landmarks, ``RuntimeError`` when the module was built without the viewer's page script."""
    if max_points is None:
        max_points = _pages.page_points() if path is not None else _pages.INLINE_POINTS
    if title is None:
        source = complex_.parameters.source
        title = _os.path.basename(source) if source else complex_.parameters._title()
    with _watching():
        page = _pages.page_html(complex_._complex_text(), title, points, max_points,
                                complex_._core._persistence_text())
    if path is None:
        return Page(page)
    _corvane._write_files([(_os.fspath(path), page)])
    return None
