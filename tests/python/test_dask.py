"""The priority order on a Dask cluster of worker processes on loopback: the same landmarks
and colours as the greedy net taken point by point, for any number of blocks."""

import os
import signal

import numpy as np
import pytest

# The worker processes import the block functions by name from the same PYTHONPATH.
from corvane import dask as cdask


def greedy_net(points, delta, seed):
    """The definition, point by point: in priority order, a point not yet covered is a
    landmark and covers its ball; each point takes its nearest landmark, the earlier of
    equally near ones."""
    sq = cdask.squared_radius(delta)
    covered = np.zeros(len(points), dtype=bool)
    landmarks, tables = [], []
    for v in cdask.priority_order(seed, np.arange(len(points))):
        if covered[v]:
            continue
        landmarks.append(v)
        tables.append(cdask.squared_distances(points, points[v]))
        covered |= tables[-1] <= sq
    table = np.where(np.array(tables) <= sq, np.array(tables), np.inf)
    return np.array(landmarks), np.argmin(table, axis=0)


def dyadic_points(count, steps, seed):
    """Coordinates k / 8 on a small grid: coincident points and exact ties of distance."""
    rng = np.random.default_rng(seed)
    return (rng.integers(0, steps + 1, size=(count, 2)) / 8).astype(np.float32)


@pytest.fixture(scope="session")
def client():
    from distributed import Client, LocalCluster

    with LocalCluster(
        n_workers=4, threads_per_worker=1, processes=True, host="127.0.0.1", dashboard_address=None
    ) as cluster, Client(cluster) as client:
        yield client


def run(client, points, delta, blocks, seed=7, on_round=None, chunks=500):
    import dask.array as da

    array = da.from_array(points, chunks=(chunks, points.shape[1]))
    return cdask.priority_net(array, 0.1, delta, seed, blocks, client, on_round)


def test_hash_is_the_cores():
    assert int(cdask.splitmix64(np.uint64(0))) == 0xE220A8397B1DCDAF
    mixed = int(cdask.splitmix64(np.uint64(7)))
    assert cdask.priorities(7, [12345])[0] == cdask.splitmix64(np.uint64(mixed ^ 12345))


@pytest.mark.parametrize("blocks", [1, 2, 5, 16])
def test_any_block_count_gives_the_greedy_net(client, blocks):
    points = dyadic_points(3000, 40, 3)
    landmarks, colours, rounds = run(client, points, 0.3, blocks)
    expected_landmarks, expected_colours = greedy_net(points, 0.3, 7)
    np.testing.assert_array_equal(landmarks, expected_landmarks)
    np.testing.assert_array_equal(colours, expected_colours)
    assert rounds > 1


def test_a_killed_worker_changes_nothing(client):
    points = dyadic_points(2000, 30, 5)
    pids = client.run(os.getpid)

    def kill_one(number):
        if number == 2:
            os.kill(sorted(pids.values())[0], signal.SIGKILL)

    landmarks, colours, _ = run(client, points, 0.25, 5, on_round=kill_one)
    expected_landmarks, expected_colours = greedy_net(points, 0.25, 7)
    np.testing.assert_array_equal(landmarks, expected_landmarks)
    np.testing.assert_array_equal(colours, expected_colours)
    client.wait_for_workers(4)


def test_coincident_block_empty_blocks_and_halo_only_points(client):
    # Most points on one spot: a block of coincident points, blocks that own nothing, and
    # blocks whose only points are the halo around the spot.
    rng = np.random.default_rng(9)
    points = np.concatenate(
        [np.full((600, 2), 0.5, np.float32), rng.random((60, 2), dtype=np.float32)]
    )
    rng.shuffle(points)
    plan = cdask.BlockPlan(points, 8)
    owned = np.bincount(plan.owner(points), minlength=8)
    halo_only = [b for b in range(8) if owned[b] == 0 and plan.near(points, b, 0.4).any()]
    assert halo_only and owned.max() >= 600
    landmarks, colours, _ = run(client, points, 0.3, 8, chunks=1000)
    expected_landmarks, expected_colours = greedy_net(points, 0.3, 7)
    np.testing.assert_array_equal(landmarks, expected_landmarks)
    np.testing.assert_array_equal(colours, expected_colours)


def test_npy_files_are_read_in_order(client, tmp_path):
    points = dyadic_points(900, 20, 11)
    paths = []
    for k, part in enumerate(np.array_split(points, 3)):
        paths.append(str(tmp_path / f"part{k}.npy"))
        np.save(paths[-1], part)
    landmarks, colours, _ = cdask.priority_net(paths, 0.1, 0.3, 7, 4, client)
    expected_landmarks, expected_colours = greedy_net(points, 0.3, 7)
    np.testing.assert_array_equal(landmarks, expected_landmarks)
    np.testing.assert_array_equal(colours, expected_colours)
