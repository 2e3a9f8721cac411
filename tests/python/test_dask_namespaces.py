"""corvane.dask on a cluster of separate hosts: four workers, each in its own network namespace,
and the scheduler with the client in a fifth, joined by a bridge in a sixth. Only loopback and
the namespaces' own addresses are used; nothing is added to the machine's own interfaces or
routes, and every namespace (with its links) is removed when the tests end, failed or not.
Skipped, with the reason, where network namespaces cannot be made (not root, no `ip`)."""

import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import corvane

HERE = Path(__file__).parent
NAME = f"cvtest-dask{os.getpid() % 100000}"
SWITCH = f"{NAME}-sw"
HOSTS = [f"{NAME}-h{k}" for k in range(5)]  # h0: scheduler and client; h1 to h4: workers
SUBNET = "10.213.0"
SCHEDULER = f"tcp://{SUBNET}.1:8786"
# A lost host is noticed within seconds, not the defaults' minutes; a worker of a loaded
# machine may still miss its heartbeats that long, and is then dropped and its work redone.
DETECTION = {
    "DASK_DISTRIBUTED__SCHEDULER__WORKER_TTL": "15s",
    "DASK_DISTRIBUTED__COMM__TIMEOUTS__CONNECT": "5s",
    "DASK_DISTRIBUTED__COMM__TIMEOUTS__TCP": "15s",
}
# The client's whole call, a cut link included, ends within this (seconds) or the test fails.
CALL_TIMEOUT = 180
ARGUMENTS = {"epsilon": 0.3, "delta": 0.35, "dim": 2, "seed": 7, "blocks": 8}


def ip(*words):
    return subprocess.run(["ip", *words], check=True, capture_output=True, text=True)


def remove_namespaces():
    present = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True).stdout
    for name in [SWITCH, *HOSTS]:
        if any(line.split()[0] == name for line in present.splitlines() if line.split()):
            subprocess.run(["ip", "netns", "delete", name], capture_output=True)


def make_namespaces():
    """The bridge in its own namespace, and per host a veth pair from the bridge to the
    host's eth0 (created in place: no end ever appears in the machine's namespace)."""
    ip("netns", "add", SWITCH)
    ip("-n", SWITCH, "link", "add", "br0", "type", "bridge")
    ip("-n", SWITCH, "link", "set", "br0", "up")
    for k, host in enumerate(HOSTS):
        ip("netns", "add", host)
        ip("-n", SWITCH, "link", "add", f"v{k}", "type", "veth", "peer", "name", "eth0",
           "netns", host)
        ip("-n", SWITCH, "link", "set", f"v{k}", "master", "br0", "up")
        ip("-n", host, "addr", "add", f"{SUBNET}.{k + 1}/24", "dev", "eth0")
        ip("-n", host, "link", "set", "eth0", "up")
        ip("-n", host, "link", "set", "lo", "up")


def environment():
    """This process's environment, its module path absolute (the workers run elsewhere), with
    the quick detection of lost hosts."""
    path = os.pathsep.join(os.path.abspath(p) for p in sys.path if p)
    return dict(os.environ, PYTHONPATH=path, **DETECTION)


def start(host, arguments, log, folder):
    env = environment()
    return subprocess.Popen(["ip", "netns", "exec", host, sys.executable, *arguments], env=env,
                            cwd=folder, stdout=log, stderr=subprocess.STDOUT)


# A cluster of its own for each test: a host cut off, or dropped by the scheduler, leaves the
# next test its four workers.
@pytest.fixture
def cluster(tmp_path_factory):
    if os.geteuid() != 0 or shutil.which("ip") is None:
        pytest.skip("network namespaces need root and iproute2's ip")
    folder = tmp_path_factory.mktemp("namespaces")
    processes = []
    try:
        try:
            make_namespaces()
        except subprocess.CalledProcessError as error:
            pytest.skip(f"network namespaces cannot be made here: {error.stderr.strip()}")
        log = open(folder / "cluster.log", "w")
        processes.append(start(HOSTS[0], ["-m", "distributed.cli.dask_scheduler", "--host",
                                          f"{SUBNET}.1", "--port", "8786", "--no-dashboard"],
                               log, folder))
        for k in range(1, 5):
            processes.append(start(HOSTS[k], [
                "-m", "distributed.cli.dask_worker", SCHEDULER, "--host", f"{SUBNET}.{k + 1}",
                "--nthreads", "1", "--no-nanny", "--no-dashboard",
                "--local-directory", str(folder / f"worker{k}")], log, folder))
        yield folder
    finally:
        for process in processes:
            process.kill()
            process.wait()
        remove_namespaces()


def run_client(folder, points, name, cut=()):
    """The client's output lines and exit status; its files at folder/name."""
    np.save(folder / f"{name}.npy", points)
    env = environment()
    done = subprocess.run(
        ["ip", "netns", "exec", HOSTS[0], sys.executable, str(HERE / "namespace_client.py"),
         SCHEDULER, str(folder / f"{name}.npy"), str(folder / name), json.dumps(ARGUMENTS),
         *cut], env=env, capture_output=True, text=True, timeout=CALL_TIMEOUT)
    return done.stdout.splitlines(), done.returncode, done.stderr


def single_machine_files(points, folder):
    single = corvane.induced_complex(points, order="priority", **{
        k: v for k, v in ARGUMENTS.items() if k != "blocks"})
    single.write(str(folder / "single"))
    assert single.counts[2] > 0
    return [(folder / f"single{end}").read_bytes() for end in ("_stat.txt", "_complex.txt")]


def files(folder, name):
    return [(folder / f"{name}{end}").read_bytes() for end in ("_stat.txt", "_complex.txt")]


def torus(count, seed):
    rng = np.random.default_rng(seed)
    u, v = rng.random(count) * 2 * np.pi, rng.random(count) * 2 * np.pi
    ring = 2 + 0.8 * np.cos(v)
    return np.stack([ring * np.cos(u), ring * np.sin(u), 0.8 * np.sin(v)], 1).astype(np.float32)


def test_four_hosts_give_the_single_machines_bytes(cluster):
    points = torus(6000, 21)
    lines, status, errors = run_client(cluster, points, "spread")
    assert status == 0, (lines, errors)
    # Every worker on its own host, none on loopback.
    hosts = sorted(worker.split("//")[1].rsplit(":", 1)[0] for worker in lines[0].split())
    assert hosts == [f"{SUBNET}.{k}" for k in range(2, 6)]
    assert files(cluster, "spread") == single_machine_files(points, cluster)


def test_a_host_cut_off_mid_run_gives_the_same_bytes_or_a_clear_error(cluster):
    points = torus(6000, 22)
    cut = ["ip", "-n", SWITCH, "link", "set", "dev", "v3", "down"]
    lines, status, errors = run_client(cluster, points, "cut", cut)
    if status == 0:
        assert files(cluster, "cut") == single_machine_files(points, cluster)
    else:
        assert status == 1 and lines[-1].startswith("failed: ") and len(lines[-1]) > 20, (
            lines, errors)
    assert "cut after round 2" in lines, (lines, errors)
