"""Corvane's priority landmark order on a Dask cluster, block by block.

The priority order (the core's PriorityOrder.h) ranks every point by a hash of the seed and
its input index, so it needs no single stream of draws and can be computed where the points
are. Space is cut into blocks of about equal point counts; each block holds its own points
and a halo of the points of other blocks within the halo radius of its box, and decides only
its own points. The blocks run the priority rounds together, exchanging only the decisions of
their points between rounds, so the landmarks and colours are exactly the single-machine
ones for any number of blocks and workers.

This module holds the partitioning, the rounds and the colouring by Euclidean distance; it
needs only numpy and Dask's distributed scheduler.
"""

import copy
import operator

import numpy as np

UNDECIDED, LANDMARK, COVERED = 0, 1, 2
_MASK64 = np.uint64(0xFFFFFFFFFFFFFFFF)


def splitmix64(x):
    """SplitMix64's output for the states `x` (uint64 array), as the core computes it."""
    with np.errstate(over="ignore"):
        x = np.asarray(x, dtype=np.uint64) + np.uint64(0x9E3779B97F4A7C15)
        x = (x ^ (x >> np.uint64(30))) * np.uint64(0xBF58476D1CE4E5B9)
        x = (x ^ (x >> np.uint64(27))) * np.uint64(0x94D049BB133111EB)
    return x ^ (x >> np.uint64(31))


def priorities(seed, indices):
    """The priority of each input index: SplitMix64(SplitMix64(seed) XOR index)."""
    mixed = splitmix64(np.uint64(int(seed) & 0xFFFFFFFFFFFFFFFF))
    return splitmix64(mixed ^ np.asarray(indices, dtype=np.uint64))


def priority_order(seed, indices):
    """Positions of `indices` sorted in priority order: larger priority first, then smaller
    index."""
    indices = np.asarray(indices, dtype=np.int64)
    return np.lexsort((indices, _MASK64 - priorities(seed, indices)))


def squared_distances(points, centre):
    """The core's squared distance from `centre` to each row: float coordinates widened to
    double, squared differences summed in coordinate order."""
    total = np.zeros(len(points), dtype=np.float64)
    for k in range(points.shape[1]):
        t = points[:, k].astype(np.float64) - np.float64(centre[k])
        total += t * t
    return total


def squared_radius(delta):
    """The single-precision square of delta, as the core decides ball membership."""
    d = np.float32(delta)
    return np.float64(d * d)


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


def _cut_rows(chunk, first, plan, radius):
    """For one chunk of rows (global indices from `first`): per block, the global indices and
    points of its own rows and of its halo."""
    chunk = np.asarray(chunk, dtype=np.float32)
    indices = np.arange(first, first + len(chunk), dtype=np.int64)
    owner = plan.owner(chunk)
    parts = []
    for block in range(plan.count):
        keep = (owner == block) | plan.near(chunk, block, radius)
        parts.append((indices[keep], chunk[keep], owner[keep] == block))
    return parts


class Block:
    """The points of one block (its own and its halo, ascending global index), the balls of
    radius delta of its own points as rows of pairs, and the decisions of the rounds so far."""

    def __init__(self, number, parts, delta, seed):
        parts = [p for p in parts if len(p[0])]
        if parts:
            indices = np.concatenate([p[0] for p in parts])
            points = np.concatenate([p[1] for p in parts])
            owned = np.concatenate([p[2] for p in parts])
        else:
            indices, points, owned = np.empty(0, np.int64), np.empty((0, 1), np.float32), []
        order = np.argsort(indices, kind="stable")
        self.number = number
        self.indices = indices[order]
        self.points = points[order]
        self.owned = np.asarray(owned, dtype=bool)[order]
        self.rank = np.empty(len(order), dtype=np.int64)  # position in priority order
        self.rank[priority_order(seed, self.indices)] = np.arange(len(order))
        self.centre, self.member, self.distance = self._balls(squared_radius(delta))
        self.state = np.full(len(order), UNDECIDED, dtype=np.uint8)

    def _balls(self, sq_radius):
        """Pairs (centre, member, squared distance) of every own row's ball, grouped by
        centre: candidates from a k-d tree searched a little wide, kept by the core's test."""
        from scipy.spatial import cKDTree

        rows = np.arange(len(self.indices))
        if len(rows) == 0:
            return rows, rows, np.empty(0)
        wide = np.sqrt(sq_radius) * (1 + 1e-6) + 1e-30
        pairs = cKDTree(self.points).query_pairs(wide, output_type="ndarray").astype(np.int64)
        centre = np.concatenate([rows, pairs[:, 0], pairs[:, 1]])
        member = np.concatenate([rows, pairs[:, 1], pairs[:, 0]])
        distance = np.zeros(len(centre))
        for k in range(self.points.shape[1]):
            t = self.points[centre, k].astype(np.float64) - self.points[member, k].astype(np.float64)
            distance += t * t
        keep = (distance <= sq_radius) & self.owned[centre]
        order = np.argsort(centre[keep], kind="stable")
        return centre[keep][order], member[keep][order], distance[keep][order]

    def own_indices(self):
        return self.indices[self.owned]

    def take_states(self, indices, states):
        """Sets the decisions of the halo rows among `indices` (ascending) to `states`."""
        if len(indices) == 0 or len(self.indices) == 0:
            return
        position = np.minimum(np.searchsorted(indices, self.indices), len(indices) - 1)
        known = (indices[position] == self.indices) & ~self.owned
        self.state[known] = states[position[known]]

    def round(self):
        """One round on this block's own undecided rows, from the decisions at its start: a
        row with a landmark in its ball is covered; a row with no undecided row before it in
        its ball is a landmark. Returns the number of own rows still undecided."""
        start = self.state.copy()
        landmark_near = np.zeros(len(start), dtype=bool)
        np.logical_or.at(landmark_near, self.centre, start[self.member] == LANDMARK)
        blocked = np.zeros(len(start), dtype=bool)
        earlier = (start[self.member] == UNDECIDED) & (self.rank[self.member] < self.rank[self.centre])
        np.logical_or.at(blocked, self.centre, earlier)
        deciding = self.owned & (start == UNDECIDED)
        self.state[deciding & landmark_near] = COVERED
        self.state[deciding & ~landmark_near & ~blocked] = LANDMARK
        return int(np.count_nonzero(self.owned & (self.state == UNDECIDED)))

    def colours(self, ordinal_of):
        """The ordinal of the nearest landmark of each own row, the earlier of equally near
        ones; `ordinal_of(global indices)` numbers the landmarks."""
        at_landmark = self.state[self.member] == LANDMARK
        centre, member = self.centre[at_landmark], self.member[at_landmark]
        ordinal = ordinal_of(self.indices[member])
        order = np.lexsort((ordinal, self.distance[at_landmark], centre))
        first = np.ones(len(order), dtype=bool)
        first[1:] = centre[order][1:] != centre[order][:-1]
        colours = np.full(len(self.indices), -1, dtype=np.int64)
        colours[centre[order][first]] = ordinal[order][first]
        return colours[self.owned]


# ---- The run on a cluster ---------------------------------------------------------------


def _build_block(number, delta, seed, *parts):
    return Block(number, parts, delta, seed), -1


def _run_round(block, *published):
    """Takes the decisions every block published last, runs one round on a copy (a retried
    task must find its input as it was), and returns it with the count of its undecided
    rows."""
    block = copy.copy(block)
    block.state = block.state.copy()
    for indices, states in published:
        block.take_states(indices, states)
    return block, block.round()


def _publish(block_and_count):
    block, _ = block_and_count
    return block.own_indices(), block.state[block.owned]


def _undecided(block_and_count):
    return block_and_count[1]


def _block_of(block_and_count):
    return block_and_count[0]


def _landmarks(block):
    return block.indices[block.owned & (block.state == LANDMARK)]


def _colour(block, landmarks_by_index, ordinal_by_index):
    def ordinal_of(indices):
        return ordinal_by_index[np.searchsorted(landmarks_by_index, indices)]

    return block.own_indices(), block.colours(ordinal_of)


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


def _sample(array, rows=20000):
    step = max(1, array.shape[0] // rows)
    return np.asarray(array[::step].compute(), dtype=np.float32)


def priority_net(points, epsilon, delta, seed=0, blocks=None, client=None, on_round=None):
    """The landmarks (global indices by ordinal) and colours (per point) of the priority
    order by Euclidean distance, computed on the cluster of `client` in `blocks` blocks (by
    default two per worker). `on_round(number)` is called after each round."""
    from distributed import default_client

    client = client or default_client()
    array = _as_dask_array(points)
    if blocks is None:
        blocks = 2 * max(1, len(client.scheduler_info()["workers"]))
    plan = BlockPlan(_sample(array), blocks)
    radius = float(np.float32(delta)) + float(np.float32(epsilon))
    chunks = array.to_delayed().ravel()
    starts = np.concatenate([[0], np.cumsum(array.chunks[0])])[:-1]
    cut = [
        client.submit(_cut_rows, chunk, int(first), plan, radius, pure=False)
        for chunk, first in zip(client.compute(list(chunks)), starts)
    ]
    state = [
        client.submit(
            _build_block, b, delta, seed, *[client.submit(operator.getitem, c, b) for c in cut]
        )
        for b in range(blocks)
    ]
    round_number = 0
    while True:
        published = [client.submit(_publish, s) for s in state]
        state = [
            client.submit(_run_round, client.submit(_block_of, s), *published) for s in state
        ]
        round_number += 1
        undecided = client.gather([client.submit(_undecided, s) for s in state])
        if on_round is not None:
            on_round(round_number)
        if sum(undecided) == 0:
            break
    final = [client.submit(_block_of, s) for s in state]
    landmarks = np.concatenate(client.gather([client.submit(_landmarks, b) for b in final]))
    landmarks = landmarks[priority_order(seed, landmarks)]
    by_index = np.argsort(landmarks)
    landmarks_by_index, ordinal_by_index = landmarks[by_index], by_index
    coloured = client.gather(
        [client.submit(_colour, b, landmarks_by_index, ordinal_by_index) for b in final]
    )
    colours = np.full(array.shape[0], -1, dtype=np.int64)
    for indices, block_colours in coloured:
        colours[indices] = block_colours
    return landmarks, colours, round_number
