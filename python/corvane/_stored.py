"""A complex held as the text of its complex file: what corvane.read_complex reads back and
what an unpickled Complex holds. It answers as the core of a run does, from the text."""

import os as _os

import numpy as _np

from . import _corvane


def statistics_text(counts):
    """The statistics file of a complex with these counts, as the command line writes it."""
    lines = [f"DIM {d} : {count}\n" for d, count in enumerate(counts)]
    return "".join(lines) + f"Total size : {sum(counts)}\n"


class StoredCore:
    """The complex file's ``text`` (bytes) with what the file does not say: the dimension the
    complex was built up to, the landmarks' input indices and every vertex's colour (either
    may be None when unknown), the landmarks' exact coordinates (None without any) and the
    persistence file's text (None without births)."""

    __slots__ = ("text", "dim", "counts", "landmarks", "colours", "_landmark_coordinates",
                 "persistence_text", "_parts")

    def __init__(self, text, dim, counts, landmarks, colours, landmark_coordinates,
                 persistence_text=None):
        self.text = bytes(text)
        self.dim = int(dim)
        self.counts = list(counts)
        self.landmarks = landmarks
        self.colours = colours
        self._landmark_coordinates = landmark_coordinates
        self.persistence_text = None if persistence_text is None else bytes(persistence_text)
        self._parts = None

    def _complex_text(self):
        return self.text

    def _persistence_text(self):
        return self.persistence_text

    @property
    def has_births(self):
        return self.persistence_text is not None

    def _simplex_lines(self):
        """The file's simplex lines, in order: after the header and the landmark lines."""
        lines = self.text.split(b"\n")
        return lines[1 + self.counts[0]:]

    def simplices(self, k):
        self._check_dimension(k)
        count = self.counts[k]
        if k == 0:
            return _np.arange(count, dtype=_np.int64).reshape(count, 1)
        if count == 0:
            return _np.empty((0, k + 1), dtype=_np.int64)
        first = sum(self.counts[1:k])
        block = b" ".join(self._simplex_lines()[first:first + count]).decode("ascii")
        # Each line is the simplex's size, then its labels.
        table = _np.fromstring(block, dtype=_np.int64, sep=" ").reshape(count, k + 2)
        return _np.ascontiguousarray(table[:, 1:])

    def _check_dimension(self, k):
        if not 0 <= k <= self.dim:
            raise ValueError(f"k must be an integer from 0 to {self.dim}")

    def betti(self):
        return _corvane._betti_of_text(self.text, "the complex")

    # With births: what the persistence file says, as a run's core answers it.
    def _persistence_parts(self):
        if self.persistence_text is None:
            raise ValueError("the complex has no births: build it with persistence=True")
        if self._parts is None:
            self._parts = _corvane._persistence_parts(self.persistence_text, "the complex")
        return self._parts

    def births(self, k):
        births, _ = self._persistence_parts()
        self._check_dimension(k)
        return births[k].copy()

    def persistence(self):
        _, pairs = self._persistence_parts()
        return [dimension.copy() for dimension in pairs]

    def betti_at(self, scale):
        self._persistence_parts()
        return _corvane._betti_at_of_text(self.persistence_text, "the complex", scale)

    def at(self, scale):
        self._persistence_parts()
        text, persistence_text = _corvane._cut_of_texts(self.text, self.persistence_text,
                                                        "the complex", self.dim, scale)
        present, _ = _corvane._complex_file_parts(text, "the complex")
        counts = list(present) + [0] * (self.dim + 1 - len(present))
        return StoredCore(text, self.dim, counts, self.landmarks, self.colours,
                          self._landmark_coordinates, persistence_text)

    def write(self, prefix):
        files = [(prefix + "_stat.txt", statistics_text(self.counts)),
                 (prefix + "_complex.txt", self.text)]
        if self.persistence_text is not None:
            files.append((prefix + "_persistence.txt", self.persistence_text))
        _corvane._write_files(files)


def _statistics_counts(path):
    """The counts of ``path``'s statistics file, or None when the file is absent."""
    try:
        with open(path, encoding="ascii") as file:
            lines = file.read().splitlines()
    except FileNotFoundError:
        return None
    try:
        return [int(line.split(" : ")[1]) for line in lines[:-1]]
    except (IndexError, ValueError):
        raise ValueError(f"Invalid statistics file {path}") from None


def _dimension(path, present, dim):
    """The dimension the complex of ``path`` was built up to: ``dim`` when given, else its
    statistics file's (``<prefix>_stat.txt`` beside ``<prefix>_complex.txt``), else the top
    dimension present."""
    if dim is None and path.endswith("_complex.txt"):
        counts = _statistics_counts(path[:-len("_complex.txt")] + "_stat.txt")
        if counts is not None:
            if counts[:len(present)] != present or any(counts[len(present):]):
                raise ValueError(f"The statistics file beside {path} counts other simplices")
            return len(counts) - 1
    top = max(len(present) - 1, 0)
    if dim is None:
        return top
    if not top <= int(dim) <= 100:
        raise ValueError(f"dim must be an integer from {top} (the top dimension of {path}) "
                         "to 100")
    return int(dim)


def _persistence_beside(name, dim, counts):
    """The text of the persistence file beside complex file ``name``, checked against its
    counts; None when there is none."""
    if not name.endswith("_complex.txt"):
        return None
    persistence_name = name[:-len("_complex.txt")] + "_persistence.txt"
    try:
        with open(persistence_name, "rb") as file:
            text = file.read()
    except FileNotFoundError:
        return None
    births, _ = _corvane._persistence_parts(text, persistence_name)
    if [len(dimension) for dimension in births] != counts:
        raise ValueError(f"The persistence file {persistence_name} does not fit {name}")
    return text


def read_complex_file(path, dim):
    """The StoredCore of a complex file, with the persistence file beside it when there is
    one."""
    name = _os.fspath(path)
    with open(name, "rb") as file:
        text = file.read()
    present, column = _corvane._complex_file_parts(text, name)
    dim = _dimension(name, list(present), dim)
    counts = list(present) + [0] * (dim + 1 - len(present))
    # A file without coordinates lists each landmark's input index instead.
    indices = column if column.dtype == _np.int64 else None
    coordinates = None if indices is not None else column
    return StoredCore(text, dim, counts, indices, None, coordinates,
                      _persistence_beside(name, dim, counts))


def point_file_text(points):
    """A point file of ``points``, each value as its shortest decimal text (``repr``), so the
    reader reads every value as the module converts it from the array."""
    array = _np.asarray(points)
    if array.ndim != 2:
        raise ValueError("points must be a 2-dimensional array")
    if array.dtype.kind not in "iuf":
        raise ValueError(f"expected an array of real numbers, got dtype {array.dtype}")
    if array.shape[1] == 0 and array.shape[0] != 0:
        raise ValueError("Invalid dimension 0")
    with _np.errstate(over="ignore", invalid="ignore"):
        finite = _np.isfinite(array.astype(_np.float32))
    if not finite.all():
        row, column = _np.argwhere(~finite)[0]
        raise ValueError(f"points[{row}, {column}] is not a finite number in single precision")
    if array.shape[1] == 0:
        return ""
    pieces = [f"{array.shape[1]}\n"]
    for first in range(0, array.shape[0], _ROWS_PER_PIECE):
        pieces.append(_point_lines(array[first:first + _ROWS_PER_PIECE]))
    return "".join(pieces)


# Rows turned into Python numbers at a time, which take several times the array's memory.
_ROWS_PER_PIECE = 1 << 16


def _point_lines(rows):
    # A Python float holds float16, float32 and float64 values exactly; numpy's text of a
    # longer float is its own shortest one.
    values = rows.tolist() if rows.dtype.itemsize <= 8 else [[str(x) for x in row] for row in rows]
    return "".join(" ".join(map(str, row)) + "\n" for row in values)
