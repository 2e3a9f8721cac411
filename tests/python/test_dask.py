"""corvane.dask on a Dask cluster of worker processes on loopback, started and stopped here:
the single-machine priority run's landmarks, colours and files, for any number of blocks."""

import os
import signal

import numpy as np
import pytest

import corvane
from corvane import dask as cdask


@pytest.fixture(scope="session")
def client():
    from distributed import Client, LocalCluster

    with LocalCluster(
        n_workers=4, threads_per_worker=1, processes=True, host="127.0.0.1", dashboard_address=None
    ) as cluster, Client(cluster) as client:
        yield client


def dyadic_points(count, steps, seed):
    """Coordinates k / 8 on a small grid: coincident points and exact ties of distance."""
    rng = np.random.default_rng(seed)
    return (rng.integers(0, steps + 1, size=(count, 2)) / 8).astype(np.float32)


def torus(count, seed):
    rng = np.random.default_rng(seed)
    u, v = rng.random(count) * 2 * np.pi, rng.random(count) * 2 * np.pi
    ring = 2 + 0.8 * np.cos(v)
    return np.stack([ring * np.cos(u), ring * np.sin(u), 0.8 * np.sin(v)], 1).astype(np.float32)


def files(complex_, prefix):
    complex_.write(str(prefix))
    return [(prefix.parent / (prefix.name + end)).read_bytes() for end in ("_stat.txt", "_complex.txt")]


def expect_same_files_with_births(single, spread, tmp_path):
    single.write(tmp_path / "single")
    spread.write(tmp_path / "spread")
    for end in ("_stat.txt", "_complex.txt", "_persistence.txt"):
        assert ((tmp_path / f"spread{end}").read_bytes()
                == (tmp_path / f"single{end}").read_bytes()), end
    assert single.counts[2] > 0


def expect_single_machine(client, tmp_path, points, epsilon, delta, dim, graph_distance=False,
                          blocks=4, on_round=None, chunks=500):
    import dask.array as da

    single = corvane.induced_complex(points, epsilon, delta, dim, graph_distance, seed=7,
                                     order="priority")
    array = da.from_array(points, chunks=(chunks, points.shape[1]))
    spread = cdask.induced_complex(array, epsilon, delta, dim, graph_distance, seed=7,
                                   blocks=blocks, client=client, _on_round=on_round)
    np.testing.assert_array_equal(spread.landmarks, single.landmarks)
    np.testing.assert_array_equal(spread.colours, single.colours)
    assert files(spread, tmp_path / "spread") == files(single, tmp_path / "single")
    assert single.counts[dim] > 0
    return single


def test_hash_is_the_cores():
    assert int(cdask.splitmix64(np.uint64(0))) == 0xE220A8397B1DCDAF
    mixed = int(cdask.splitmix64(np.uint64(7)))
    assert cdask.priorities(7, [12345])[0] == cdask.splitmix64(np.uint64(mixed ^ 12345))


@pytest.mark.parametrize("blocks", [1, 2, 5, 16])
def test_any_block_count_gives_the_single_machine_bytes(client, tmp_path, blocks):
    expect_single_machine(client, tmp_path, torus(4000, 3), 0.3, 0.35, 2, blocks=blocks)


def test_no_block_is_ever_copied_to_another_worker(client, tmp_path):
    # A copied block is built again from its points on the worker it lands on, and both
    # copies stay: every task of a block belongs on the block's worker. The placement is a
    # loose restriction (a lost worker's blocks must go elsewhere), so on a loaded machine the
    # scheduler may still steal a task now and then and move its block once; the fault moved
    # a block for most tasks, dozens of times in a run of 16 blocks.
    def blocks_received(dask_worker):
        keys = [k for e in dask_worker.transfer_incoming_log for k in e["keys"]]
        dask_worker.transfer_incoming_log.clear()
        return [k for k in keys if (k if isinstance(k, str) else k[0]).startswith("_make_block")]

    client.run(blocks_received)
    expect_single_machine(client, tmp_path, torus(4000, 3), 0.3, 0.35, 2, blocks=16)
    assert len(sum(client.run(blocks_received).values(), [])) <= 3


def test_graph_distance(client, tmp_path):
    expect_single_machine(client, tmp_path, torus(3000, 4), 0.35, 0.5, 3, True, blocks=5)


def test_a_killed_worker_changes_nothing(client, tmp_path):
    pids = client.run(os.getpid)

    def kill_one(number):
        if number == 2:
            os.kill(sorted(pids.values())[0], signal.SIGKILL)

    expect_single_machine(client, tmp_path, dyadic_points(3000, 40, 5), 0.2, 0.3, 2,
                          blocks=5, on_round=kill_one)
    client.wait_for_workers(4)


def test_coincident_block_empty_blocks_and_halo_only_points(client, tmp_path):
    # Most points on one spot: a block of coincident points, blocks that own nothing, and
    # blocks whose only points are the halo around the spot.
    rng = np.random.default_rng(9)
    points = np.concatenate(
        [np.full((600, 2), 0.5, np.float32), rng.random((300, 2), dtype=np.float32)]
    )
    rng.shuffle(points)
    plan = cdask.BlockPlan(points, 8)
    owned = np.bincount(plan.owner(points), minlength=8)
    halo_only = [b for b in range(8) if owned[b] == 0 and plan.near(points, b, 0.3).any()]
    assert halo_only and owned.max() >= 600
    expect_single_machine(client, tmp_path, points, 0.1, 0.15, 2, blocks=8, chunks=1000)


def test_npy_files_are_read_in_order(client, tmp_path):
    points = torus(2000, 11)
    paths = []
    for k, part in enumerate(np.array_split(points, 3)):
        paths.append(str(tmp_path / f"part{k}.npy"))
        np.save(paths[-1], part)
    single = corvane.induced_complex(points, 0.3, 0.4, 2, seed=7, order="priority")
    spread = cdask.induced_complex(paths, 0.3, 0.4, 2, seed=7, blocks=4, client=client)
    assert files(spread, tmp_path / "spread") == files(single, tmp_path / "single")


def stacked_columns(points):
    import dask.array as da

    return da.stack([da.from_array(points[:, k], chunks=1000) for k in range(3)], axis=1)


def chunked(rows, columns):
    import dask.array as da

    return lambda points: da.from_array(points, chunks=(rows, columns))


# The blocks are cut from the chunks row by row: chunks that split the columns gave a wrong
# complex, or an IndexError with more blocks than column chunks.
@pytest.mark.parametrize("chunking, blocks", [
    pytest.param(stacked_columns, 5, id="stacked columns"),
    pytest.param(chunked(700, 1), 16, id="columns of width 1, many blocks"),
    pytest.param(chunked(333, 2), 3, id="uneven rows and columns"),
])
def test_any_chunking_of_rows_and_columns_gives_the_single_machine_bytes(client, tmp_path,
                                                                         chunking, blocks):
    points = torus(4000, 3)
    single = corvane.induced_complex(points, 0.3, 0.35, 2, seed=7, order="priority")
    spread = cdask.induced_complex(chunking(points), 0.3, 0.35, 2, seed=7, blocks=blocks,
                                   client=client)
    assert files(spread, tmp_path / "spread") == files(single, tmp_path / "single")


def test_a_probably_transposed_array_is_warned_of_at_the_callers_line(client, recwarn):
    points = torus(40, 1).T
    cdask.induced_complex(points, 0.3, 0.35, 1, blocks=2, client=client)
    warned = [w for w in recwarn if issubclass(w.category, UserWarning)
              and "3 rows and 40 columns" in str(w.message)]
    assert len(warned) == 1 and warned[0].filename == __file__


def test_the_modules_priority_order(tmp_path):
    points = torus(3000, 2)
    one = corvane.induced_complex(points, 0.3, 0.35, 2, threads=1, seed=5, order="priority")
    many = corvane.induced_complex(points, 0.3, 0.35, 2, threads=4, seed=5, order="priority")
    assert files(one, tmp_path / "one") == files(many, tmp_path / "many")
    other = corvane.induced_complex(points, 0.3, 0.35, 2, seed=6, order="priority")
    assert not np.array_equal(other.landmarks, one.landmarks)
    with pytest.raises(ValueError, match="order must be"):
        corvane.induced_complex(points, 0.3, 0.35, 2, order="random")
    with pytest.raises(ValueError, match="seed must be"):
        corvane.induced_complex(points, 0.3, 0.35, 2, seed=-1, order="priority")


@pytest.mark.parametrize("points, epsilon, delta, graph_distance, blocks", [
    (torus(3000, 8), 0.35, 0.4, False, 5),
    (dyadic_points(3000, 40, 9), 0.25, 0.3, False, 3),
    (torus(2000, 10), 0.35, 0.5, True, 4),
])
def test_births_and_pairs_are_the_single_machines(client, tmp_path, points, epsilon, delta,
                                                  graph_distance, blocks):
    import dask.array as da

    single = corvane.induced_complex(points, epsilon, delta, 3, graph_distance, seed=7,
                                     order="priority", persistence=True)
    spread = cdask.induced_complex(da.from_array(points, chunks=(700, points.shape[1])), epsilon,
                                   delta, 3, graph_distance, seed=7, blocks=blocks,
                                   client=client, persistence=True)
    expect_same_files_with_births(single, spread, tmp_path)


def splitmix64_state_of(output):
    """The state whose SplitMix64 output is `output`: each step of the mix undone."""
    mask = 2**64 - 1

    def unshift(z, shift):  # undoes z ^ (z >> shift)
        x = z
        for _ in range(64 // shift + 1):
            x = z ^ (x >> shift)
        return x & mask

    z = unshift(output, 31) * pow(0x94D049BB133111EB, -1, 2**64) & mask
    z = unshift(z, 27) * pow(0xBF58476D1CE4E5B9, -1, 2**64) & mask
    return (unshift(z, 30) - 0x9E3779B97F4A7C15) & mask


# Input indices past 2^31 and 2^32 without that many points: the rows start at `offset`, a
# sum of powers of two above every row number, so index XOR offset is row XOR offset and the
# seed whose mix is SplitMix64(base) XOR offset gives every row the priority it has at seed
# `base` from index 0 (the first base from 7 whose such seed is a valid one). The run must
# then be the single machine's, its landmarks shifted by offset; 32-bit arithmetic anywhere on
# the road (indices, priorities, walk keys, colours by index) gives other landmarks, other
# colours or another walk.
@pytest.mark.parametrize("offset, graph_distance", [(2**31, False), (2**40 + 2**32, True)])
def test_input_indices_past_32_bits(client, tmp_path, offset, graph_distance):
    import dask.array as da

    points = torus(3000, 12)
    base, seed = next((b, s) for b in range(7, 100)
                      for s in [splitmix64_state_of(int(cdask.splitmix64(np.uint64(b))) ^ offset)]
                      if s < 2**63)
    assert int(cdask.priorities(seed, [offset + 5])[0]) == int(cdask.priorities(base, [5])[0])
    single = corvane.induced_complex(points, 0.35, 0.45, 2, graph_distance, seed=base,
                                     order="priority", persistence=True)
    spread = cdask.induced_complex(da.from_array(points, chunks=(700, 3)), 0.35, 0.45, 2,
                                   graph_distance, seed=seed, blocks=4, client=client,
                                   persistence=True, _first_index=offset)
    np.testing.assert_array_equal(spread.landmarks, single.landmarks + offset)
    # The colours stay on the workers until read.
    assert isinstance(spread.colours, da.Array)
    np.testing.assert_array_equal(np.asarray(spread.colours), single.colours)
    expect_same_files_with_births(single, spread, tmp_path)


def test_a_pickled_result_reads_back_without_the_cluster(client):
    """The colours of a cluster result stay on its workers until read; its pickle holds them,
    so a process that never saw the cluster reads the single machine's colours and files."""
    import pickle
    import subprocess
    import sys

    import dask.array as da

    points = torus(3000, 5)
    single = corvane.induced_complex(points, 0.3, 0.9, 2, seed=7, order="priority")
    spread = cdask.induced_complex(da.from_array(points, chunks=(700, 3)), 0.3, 0.9, 2, seed=7,
                                   blocks=3, client=client)
    check = ("import pickle, sys\n"
             "import numpy as np\n"
             "c = pickle.load(sys.stdin.buffer)\n"
             "pickle.dump((np.asarray(c.colours), c._complex_text()), sys.stdout.buffer)\n")
    done = subprocess.run([sys.executable, "-c", check], input=pickle.dumps(spread),
                          capture_output=True, timeout=120, check=True)
    colours, text = pickle.loads(done.stdout)
    np.testing.assert_array_equal(colours, single.colours)
    assert text == single._complex_text()
