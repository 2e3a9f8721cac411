"""corvane-suggest's work and peak-memory estimates against one plain run of corvane with the
parameters it suggests (its processor time, user and system, and peak resident memory as
/usr/bin/time measures them; the wall time beside them).

    /usr/bin/python3 bench/suggest_estimates.py BUILD_DIR [COUNT ...]

BUILD_DIR must hold corvane and the Python module (make build); the counts default to 10^5
(the solids at a tenth). The shapes are bench/topology.py's, own and real."""

import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, f"{sys.argv[1]}/python")
import corvane  # noqa: E402
import mesh_shapes  # noqa: E402
import topology  # noqa: E402

OWN = ("torus", "sphere", "Klein bottle in R^4", "solid torus")
REAL = ("bunny (surface)", "gearwheel (surface)", "torus (solid)", "capsule (solid)")


def timed(command):
    """(processor seconds, peak bytes, wall seconds) of one run, or None when it fails (a
    refusal for memory)."""
    result = subprocess.run(["/usr/bin/time", "-f", "%U %S %M %e", *command],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        return None
    user, system, peak, wall = result.stderr.strip().splitlines()[-1].split()
    return float(user) + float(system), int(peak) * 1024, float(wall)


def main():
    build = sys.argv[1]
    counts = [int(c) for c in sys.argv[2:]] or [100_000]
    shapes = [s for s in topology.SHAPES if s[0] in OWN]
    shapes += [s for s in mesh_shapes.real_shapes() if s[0] in REAL]
    with tempfile.TemporaryDirectory() as work:
        for count in counts:
            for name, make, _, solid in shapes:
                n = count // 10 if solid else count
                points = np.asarray(make(np.random.default_rng(topology.RNG_SEED), n), np.float32)
                path = os.path.join(work, "points.npy")
                np.save(path, points)
                s = corvane.suggest(points)
                run = timed([os.path.join(build, "corvane"), "--type", "0", "-I", path, "-O",
                             os.path.join(work, "out"), "--epsilon", repr(s["epsilon"]),
                             "--delta", repr(s["delta"]), "--dim", str(s["dim"])])
                estimate = s["estimate"]
                measured = ("refused" if run is None else
                            f"{run[0]:7.2f} core-s {run[1] / 2**20:8.0f} MB, {run[2]:.2f} s"
                            f" (estimate x {estimate['core_seconds'] / run[0]:4.2f},"
                            f" x {estimate['peak_bytes'] / run[1]:4.2f})")
                print(f"{name:24s} {n:>8d}  mean {s['scales'][8]['mean']:6.1f} dim {s['dim']}"
                      f"  estimate {estimate['core_seconds']:7.2f} core-s"
                      f" {estimate['peak_bytes'] / 2**20:8.0f} MB  measured {measured}", flush=True)


if __name__ == "__main__":
    main()
