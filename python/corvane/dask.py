"""Corvane on a Dask cluster: the complex of ``corvane.induced_complex(..., order="priority")``
computed block by block, with the same bytes.

>>> from distributed import Client, LocalCluster
>>> import corvane, corvane.dask
>>> client = Client(LocalCluster(n_workers=4, threads_per_worker=1))
>>> points = corvane.sample("torus-uniform", R=2, r=0.8, count=100000, seed=1)
>>> c = corvane.dask.induced_complex(points, epsilon=0.1, delta=0.2, dim=2, client=client)
>>> c.write("out/torus")   # the single-machine priority run's files, byte for byte

The priority order ranks every point by a hash of the seed and its input index, so it needs no
single stream of draws and can be decided where the points are. Space is cut into blocks of
about equal point counts (k-d cuts at quantiles of a sample); each block holds its own points
and a halo of the points of other blocks within max(delta, dim * epsilon) of its box, and
decides only its own points. Between rounds the blocks exchange only the decisions of their
points; then they colour their points, exchange the colours, and list the colour sets of the
cliques that end in their own points with each set's walk key. The sets, reduced to the least
key of each, rebuild the single-machine complex: its simplices, numbering and order. The
client gathers only the sets, the landmarks and their coordinates: the colours stay on the
workers (the result's ``colours`` is a Dask array of them), and point indices are 64-bit.
"""

import numbers

import numpy as np

from . import Complex, RunParameters, _corvane, _warn_if_transposed

_blocks = _corvane._blocks
# About what a block's tree and states take a point in the core (its search network for graph
# distance takes more).
_CORE_BYTES_PER_POINT = 100

# The priority order, as the core computes it: SplitMix64's output for uint64 states, the
# priority SplitMix64(SplitMix64(seed) XOR index) of each input index, and the positions of
# indices in priority order (larger priority first, then smaller index).
splitmix64 = _blocks.splitmix64
priorities = _blocks.priorities
priority_order = _blocks.priority_order


# ---- Blocks of space --------------------------------------------------------------------


class BlockPlan:
    """A k-d cut of space into `count` boxes: split values taken from a sample of the points,
    each cut dividing the block count in two halves and the sample in the same proportion."""

    def __init__(self, sample, count):
        sample = np.asarray(sample, dtype=np.float32)
        self.count = count
        self.cuts = []  # (node, axis, value, low child, high child), leaves are block numbers
        self.low = np.full((count, sample.shape[1]), -np.inf)
        self.high = np.full((count, sample.shape[1]), np.inf)
        self._next = 0
        self.root = self._split(sample, count, self.low[0].copy(), self.high[0].copy())

    def _split(self, sample, count, low, high):
        if count == 1:
            block = self._next
            self._next += 1
            self.low[block], self.high[block] = low, high
            return ("block", block)
        lows = count // 2
        spread = sample.max(axis=0) - sample.min(axis=0) if len(sample) else np.zeros(len(low))
        axis = int(np.argmax(spread))
        value = (
            np.float32(np.quantile(sample[:, axis], lows / count, method="lower"))
            if len(sample)
            else np.float32(0)
        )
        below = sample[:, axis] <= value
        high_low, low_high = high.copy(), low.copy()
        high_low[axis], low_high[axis] = value, value
        left = self._split(sample[below], lows, low, high_low)
        right = self._split(sample[~below], count - lows, low_high, high)
        return ("cut", axis, value, left, right)

    def owner(self, points):
        """The block of each row: a row on a cut belongs to the low side."""
        owner = np.empty(len(points), dtype=np.int64)
        stack = [(self.root, np.arange(len(points)))]
        while stack:
            node, rows = stack.pop()
            if node[0] == "block":
                owner[rows] = node[1]
                continue
            _, axis, value, left, right = node
            below = points[rows, axis] <= value
            stack.append((left, rows[below]))
            stack.append((right, rows[~below]))
        return owner

    def near(self, points, block, radius):
        """Rows within `radius` of the box of `block`, the box's own rows included; the box
        distance is taken a little wide, so no row within the radius is missed."""
        gap = np.maximum(self.low[block] - points, 0) + np.maximum(points - self.high[block], 0)
        gap = np.where(np.isfinite(gap), gap, 0.0)
        return (gap.astype(np.float64) ** 2).sum(axis=1) <= (radius * (1 + 1e-6) + 1e-30) ** 2

    def on_edge(self, points, owner, radius):
        """Rows that may be `near` a box other than their owner's: those within `radius` (wider
        still than `near` takes it) of a face of their own box. Any other box lies outside the
        own box, so a row farther than that from every face is near no other box; only the
        rows on the edge need `near` for each box."""
        reach = (radius * (1 + 1e-6) + 1e-30) * (1 + 1e-6)
        inside = np.minimum(points - self.low[owner], self.high[owner] - points)
        return inside.min(axis=1, initial=np.inf) <= reach

    def near_on_edge(self, points, edge, block, radius):
        """`near` for the rows `edge` (indices of rows on the edge), false elsewhere."""
        near = np.zeros(len(points), bool)
        near[edge] = self.near(points[edge], block, radius)
        return near


def _cut_rows(chunk, first, plan, radius):
    """For one chunk of rows (global indices from `first`): per block, the global indices,
    points and own flags of its rows, its halo included."""
    chunk = _blocks.points_as_float32(chunk, first)
    indices = np.arange(first, first + len(chunk), dtype=np.int64)
    owner = plan.owner(chunk)
    edge = np.flatnonzero(plan.on_edge(chunk, owner, radius))
    parts = []
    for block in range(plan.count):
        keep = (owner == block) | plan.near_on_edge(chunk, edge, block, radius)
        parts.append((indices[keep], chunk[keep], owner[keep] == block, owner[keep]))
    return parts


class _BlockData:
    """A block on a worker: the core's block, its rows' global indices and own flags, and the
    blocks that own its halo."""

    def __init__(self, number, parts, plan, radius, dimension, epsilon, delta, dim,
                 graph_distance, seed):
        parts = [p for p in parts if len(p[0])]
        if parts:
            indices, points, owned, owner = (np.concatenate(column) for column in zip(*parts))
        else:
            indices, owner = np.empty(0, np.int64), np.empty(0, np.int64)
            points, owned = np.empty((0, dimension), np.float32), np.empty(0, bool)
        order = np.argsort(indices, kind="stable")
        self.indices, self.owned = indices[order], owned[order]
        self.neighbour_blocks = np.unique(owner[~owned]).tolist()
        self.points = points[order]
        # The rows in their first order are not needed while the core is built.
        del indices, points, owned, owner, order
        # Own rows in another block's halo: the only ones whose values are ever exchanged.
        self.shared = np.zeros(len(self.indices), bool)
        edge = np.flatnonzero(self.owned & plan.on_edge(self.points, number, radius))
        for b in range(plan.count):
            if b != number:
                self.shared |= plan.near_on_edge(self.points, edge, b, radius)
        self.core = _blocks.Block(
            self.points, self.indices, self.owned, epsilon, delta, dim, graph_distance, seed
        )

    def __sizeof__(self):
        # The core's state beside the arrays: Dask weighs moving a block by this.
        arrays = (self.indices, self.owned, self.points, self.shared)
        return sum(a.nbytes for a in arrays) + _CORE_BYTES_PER_POINT * len(self.indices)

    def own(self, values):
        return self.indices[self.owned], values[self.owned]

    def halo_map(self, shared_per_neighbour):
        """Per neighbour, given the global indices of its shared rows: the halo rows here that
        it owns and their places among its shared rows."""
        links = []
        # A neighbour is a block some halo row here belongs to, so it shares that row.
        for shared in shared_per_neighbour:
            place = np.minimum(np.searchsorted(shared, self.indices), len(shared) - 1)
            rows = np.flatnonzero(~self.owned & (shared[place] == self.indices))
            links.append((rows, place[rows]))
        return links

    @staticmethod
    def take(values, halo_map, published):
        """`values` with the halo rows' entries from their owners' published values."""
        values = values.copy()
        for (rows, places), shared_values in zip(halo_map, published):
            values[rows] = shared_values[places]
        return values


# Tasks: every one a function of its arguments, so a task run again gives the same result.


def _make_block(number, plan, radius, dimension, epsilon, delta, dim, graph_distance, seed,
                *parts):
    return _BlockData(number, parts, plan, radius, dimension, epsilon, delta, dim,
                      graph_distance, seed)


def _neighbours(block):
    return block.neighbour_blocks


def _initial_states(block):
    return block.core.initial_states()


def _top_undecided(block, states, most):
    return block.core.undecided_priorities(states, most)


def _shared_indices(block):
    return block.indices[block.shared]


def _halo_map(block, *shared_per_neighbour):
    return block.halo_map(shared_per_neighbour)


def _published(block, values):
    return values[block.shared]


def _round(block, states, threshold, halo_map, *published):
    """The block's states after a round, the part of them it publishes, and how many of its
    candidates are left: the next round's inputs are ready as this one ends."""
    states, left = block.core.round(states, block.take(states, halo_map, published), threshold)
    return states, _published(block, states), left


def _part(parts, block):
    return parts[block]


def _item(result, k):
    return result[k]


def _own_landmarks(block, states):
    return block.indices[block.owned & block.core.landmarks(states)]


def _own_landmark_count(block, states):
    return int(np.count_nonzero(block.owned & block.core.landmarks(states)))


def _own_values(block, values):
    return block.own(values)


def _split_at(own, bounds):
    """A block's own (indices, values), cut at the input chunks' first indices `bounds`."""
    indices, values = own
    cuts = np.searchsorted(indices, bounds)
    return [(indices[a:b], values[a:b]) for a, b in zip(cuts[:-1], cuts[1:])]


def _chunk_colours(first, size, *parts):
    colours = np.full(size, -1, dtype=np.int64)
    for indices, own in parts:
        colours[indices - first] = own
    return colours


def _colours(block, numbering):
    landmarks_by_index, ordinal_by_index = numbering
    position = np.minimum(np.searchsorted(landmarks_by_index, block.indices),
                          max(len(landmarks_by_index) - 1, 0))
    is_landmark = (len(landmarks_by_index) > 0) & (landmarks_by_index[position] == block.indices)
    ordinal = np.where(is_landmark, ordinal_by_index[position], -1).astype(np.int32)
    return block.core.colours(ordinal)


def _colour_sets(block, colours, births, halo_map, *published):
    return block.core.colour_sets(block.take(colours, halo_map, published).astype(np.int32),
                                  births)


def _landmark_rows(block, numbering):
    landmarks_by_index = numbering[0]
    own = np.isin(block.indices, landmarks_by_index) & block.owned
    return block.indices[own], block.points[own]


def _as_dask_array(points):
    import dask
    import dask.array as da

    if isinstance(points, (list, tuple)):
        arrays = []
        for path in points:
            header = np.load(path, mmap_mode="r")
            arrays.append(
                da.from_delayed(dask.delayed(np.load)(path), shape=header.shape, dtype=header.dtype)
            )
        return da.concatenate(arrays, axis=0)
    return da.asarray(points)


def _whole_rows(array):
    """The array with every chunk holding whole rows: the chunks are cut into blocks row by
    row, so a chunking along the columns (``da.stack([x, y, z], axis=1)``) is joined first."""
    return array.rechunk({1: -1})


def _sample_of(points, rows=20000):
    """Every k-th row, about `rows` of them: the sample the block cuts are taken from."""
    step = max(1, points.shape[0] // rows)
    sample = points[::step]
    return np.asarray(sample.compute() if hasattr(sample, "compute") else sample, np.float32)


class _Run:
    """The driver of one run: the futures of every block, the worker each block lives on, and
    the rounds between them, whose schedule of thresholds is the core's (_blocks.run_schedule).

    Every task of a block runs on the block's worker, so no block is ever copied: Dask would
    otherwise move tasks (and with them the blocks they read) to idle workers, and a moved
    block is built again from its points. The restriction is loose, so a block whose worker
    is lost is built again elsewhere and its tasks follow it.
    """

    def __init__(self, client, count, on_round):
        self.client, self.on_round, self.rounds = client, on_round, 0
        workers = sorted(client.scheduler_info()["workers"])
        self.homes = [[workers[b % len(workers)]] if workers else None for b in range(count)]
        self.blocks, self.neighbours, self.halo_maps = [], [], []
        # Per block, the futures of its states and of the part of them it publishes.
        self.states, self.published = [], []

    def on(self, block, function, *args):
        """`function` run on the worker of block number `block`."""
        return self.client.submit(function, *args, workers=self.homes[block],
                                  allow_other_workers=True, pure=False)

    def each(self, function, *per_block):
        """`function(block, *values)` for every block, the values taken from the lists
        `per_block` (one entry per block)."""
        return [self.on(b, function, self.blocks[b], *(values[b] for values in per_block))
                for b in range(len(self.blocks))]

    def build(self, cut, *arguments):
        """The blocks from the cut chunks, each block's neighbours and where their shared rows
        go in it: the exchanges then carry only values."""
        for b in range(len(self.homes)):
            # Each part is taken where its chunk was cut; only the part travels.
            parts = [self.client.submit(_part, c, b, pure=False) for c in cut]
            self.blocks.append(self.on(b, _make_block, b, *arguments, *parts))
        self.neighbours = self.client.gather(self.each(_neighbours))
        shared = self.each(_shared_indices)
        self.halo_maps = [self.on(b, _halo_map, self.blocks[b], *[shared[c] for c in near])
                          for b, near in enumerate(self.neighbours)]

    def exchange(self, values):
        """Per block, its halo map and the published own values of its neighbours."""
        return self.halo_inputs(self.each(_published, values))

    def halo_inputs(self, published):
        """Per block, its halo map and its neighbours' entries of `published`."""
        return [[self.halo_maps[b]] + [published[c] for c in near]
                for b, near in enumerate(self.neighbours)]

    def decide(self):
        """Every block's states at the end of the core's schedule of rounds and thresholds."""
        self.states = self.each(_initial_states)
        self.published = self.each(_published, self.states)
        _blocks.run_schedule(len(self.blocks), self._undecided, self._round,
                             self._landmark_count)
        return self.states

    def _undecided(self, most):
        top = self.each(_top_undecided, self.states, [most] * len(self.blocks))
        return np.concatenate(self.client.gather(top))

    def _round(self, threshold):
        inputs = self.halo_inputs(self.published)
        results = [self.on(b, _round, self.blocks[b], self.states[b], threshold, *inputs[b])
                   for b in range(len(self.blocks))]
        self.states = [self.on(b, _item, r, 0) for b, r in enumerate(results)]
        self.published = [self.on(b, _item, r, 1) for b, r in enumerate(results)]
        left = sum(self.client.gather([self.on(b, _item, r, 2) for b, r in enumerate(results)]))
        self.rounds += 1
        if self.on_round is not None:
            self.on_round(self.rounds)
        return left

    def _landmark_count(self):
        return sum(self.client.gather(self.each(_own_landmark_count, self.states)))

    def colour_array(self, colours, starts, sizes):
        """The colours by input index as a Dask array chunked as the input's rows: each block's
        own colours are kept on its worker (the blocks themselves may go), and a chunk takes
        its rows from all of them only when read."""
        import dask
        import dask.array as da
        from distributed import wait

        own = self.each(_own_values, colours)
        # Held until done, so a result dropped at once releases nothing still running.
        wait(own)
        bounds = np.append(starts, starts[-1] + sizes[-1] if len(sizes) else 0)
        split = [dask.delayed(_split_at, pure=True)(values, bounds) for values in own]
        chunks = [da.from_delayed(
            dask.delayed(_chunk_colours, pure=True)(int(first), int(size),
                                                    *[part[c] for part in split]),
            shape=(int(size),), dtype=np.int64)
            for c, (first, size) in enumerate(zip(starts, sizes))]
        return da.concatenate(chunks) if chunks else da.zeros(0, dtype=np.int64)


def _checked_array(points):
    """The points as a Dask array of known shape, refused as ``corvane.induced_complex``
    refuses their shape and type."""
    array = _as_dask_array(points)
    if array.ndim != 2:
        raise ValueError("points must be a 2-dimensional array")
    if any(np.isnan(size) for size in array.shape) or any(
            np.isnan(size) for size in array.chunks[0]):
        raise ValueError("points must have known chunk sizes (see dask's compute_chunk_sizes)")
    # An array of the same type and width: its refusal is the module's.
    _blocks.points_as_float32(np.zeros((min(1, array.shape[0]), array.shape[1]),
                                       dtype=array.dtype), 0)
    return array


def _checked_blocks(blocks, count, client):
    """How many blocks, 1 to the number of points (1 for no points), four per worker by
    default."""
    most = max(1, count)
    if blocks is None:
        return min(most, 4 * max(1, len(client.scheduler_info()["workers"])))
    if isinstance(blocks, bool) or not isinstance(blocks, numbers.Integral) or not (
            1 <= blocks <= most):
        raise ValueError(f"blocks must be an integer from 1 to {most}, the number of points")
    return int(blocks)


def induced_complex(points, epsilon, delta, dim, graph_distance=False, seed=0, blocks=None,
                    client=None, persistence=False, _on_round=None, _first_index=0):
    """The complex of ``corvane.induced_complex(points, epsilon, delta, dim, graph_distance,
    seed=seed, order="priority")``, computed on the cluster of ``client`` (by default the
    current Dask client).

    - ``points``: a Dask array (n, d), an array, or a list of ``.npy`` files whose rows are
      the points in order;
    - ``blocks``: how many blocks to cut space into, at least 1 (by default four per worker);
      the array may be chunked in any way, along its rows and its columns;
    - the other arguments as for ``corvane.induced_complex``, read and refused as it reads
      and refuses them (a bad point only when its chunk is read, on the cluster).

    Returns the same ``corvane.Complex``; for any number of blocks and workers its files are
    byte for byte the single-machine ones, and with ``persistence=True`` so are its births and
    pairs. A ``UserWarning`` as from ``corvane.induced_complex`` when the array has fewer rows
    than columns. The result's ``colours`` is a Dask array on the cluster (int64, chunked as
    the points' rows), computed only when read; its ``landmarks`` are int64 input indices.
    ``_on_round(number)``, for tests, is called after each round of decisions; with
    ``_first_index`` the rows have the input indices from it on.
    """
    from distributed import default_client

    epsilon32, delta32, dim, graph_distance, seed, persistence = _corvane._checked_priority_run(
        epsilon, delta, dim, graph_distance, seed, persistence)
    array = _whole_rows(_checked_array(points))
    _warn_if_transposed(array)
    count, dimension = int(array.shape[0]), int(array.shape[1])
    client = client or default_client()
    blocks = _checked_blocks(blocks, count, client)
    plan = BlockPlan(_sample_of(array), blocks)
    radius = _blocks.halo_radius(epsilon32, delta32, dim)
    # Global indices from _first_index: a test's way to reach indices past 2^32 on few points.
    starts = np.concatenate([[0], np.cumsum(array.chunks[0])])[:-1].astype(np.int64)
    first_rows = starts + _first_index
    chunks = client.compute(list(array.to_delayed().ravel()))
    cut = [client.submit(_cut_rows, c, int(first), plan, radius, pure=False)
           for c, first in zip(chunks, first_rows)]
    run = _Run(client, blocks, _on_round)
    run.build(cut, plan, radius, dimension, epsilon32, delta32, dim, graph_distance, seed)
    # The chunks and their cuts are in the blocks now; the cluster may free them.
    del chunks, cut
    states = run.decide()

    landmarks = np.concatenate(client.gather(run.each(_own_landmarks, states)))
    landmarks = landmarks[priority_order(seed, landmarks)]
    by_index = np.argsort(landmarks)
    landmarks_by_index, ordinal_by_index = landmarks[by_index], by_index.astype(np.int64)
    numbering = (landmarks_by_index, ordinal_by_index)
    colours = run.each(_colours, [numbering] * blocks)
    published = run.exchange(colours)
    sets = client.gather([run.on(b, _colour_sets, run.blocks[b], colours[b], persistence,
                                 *published[b]) for b in range(blocks)])
    coordinates = np.zeros((len(landmarks), dimension), dtype=np.float32)
    for indices, rows in client.gather(run.each(_landmark_rows, [numbering] * blocks)):
        coordinates[ordinal_by_index[np.searchsorted(landmarks_by_index, indices)]] = rows
    tables = _blocks.reduce_colour_sets(sets, dim)
    core = _corvane._complex_of_colour_sets(coordinates, dim, tables)
    result = Complex._of(core, RunParameters("dask", int(dim), float(epsilon), float(delta),
                                             bool(graph_distance), "priority", int(seed)))
    # The input indices and colours the core does not hold (see _complex_of_colour_sets).
    landmarks.flags.writeable = False
    result._landmarks = landmarks
    result._colours = run.colour_array(colours, starts + _first_index, np.asarray(array.chunks[0]))
    return result
