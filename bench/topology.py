"""corvane-topology on a development set of shapes of known topology (Betti numbers over Z/2,
dimensions 0 to 2): how often it is right, how often a wrong answer is marked doubtful, and
its time against corvane-suggest and one plain run with the parameters it picked.

    /usr/bin/python3 bench/topology.py BUILD_DIR [--set own|real|both] [COUNT ...]

BUILD_DIR must hold the Python module (make build). The counts default to 10^5; the solids
are drawn at a tenth of the count (their runs need about 160 neighbours and tetrahedra).
The own shapes are this tree's samplers and formulas; the real ones are npm packages' meshes
(bench/mesh_shapes.py, installed by CORVANE_BENCH_DEPS=1 bash scripts/install-deps.sh).
Nothing here was tuned to them."""

import sys
import time

import numpy as np

sys.path.insert(0, f"{sys.argv[1]}/python")
import corvane  # noqa: E402

RNG_SEED = 2026


def on_sphere(rng, count, dimension=3):
    p = rng.normal(size=(count, dimension))
    return p / np.linalg.norm(p, axis=1)[:, None]


def torus(rng, n):
    return corvane.sample("torus-uniform", R=2, r=0.8, count=n, seed=int(rng.integers(1 << 31)))


def sphere(rng, n):
    return corvane.sample("sphere-uniform", r=1, count=n, seed=int(rng.integers(1 << 31)))


def klein_bottle(rng, n):
    u, v = rng.random((2, n)) * 2 * np.pi
    return np.stack([(2 + np.cos(v)) * np.cos(u), (2 + np.cos(v)) * np.sin(u),
                     np.sin(v) * np.cos(u / 2), np.sin(v) * np.sin(u / 2)], 1)


def projective_plane(rng, n):
    x, y, z = on_sphere(rng, n).T
    return np.stack([x * y, x * z, y * y - z * z, 2 * y * z], 1)


def genus_two(rng, n):
    # The zero set of (x (x-1)^2 (x-2) + y^2)^2 + z^2 - 0.01, points of a box moved onto it
    # by Newton steps along the gradient (denser where the surface bends).
    def f_and_gradient(p):
        x, y, z = p.T
        q = x * (x - 1) ** 2 * (x - 2) + y * y
        dq = (x - 1) ** 2 * (x - 2) + 2 * x * (x - 1) * (x - 2) + x * (x - 1) ** 2
        f = q * q + z * z - 0.01
        return f, np.stack([2 * q * dq, 4 * q * y, 2 * z], 1)
    points = []
    while sum(len(p) for p in points) < n:
        p = rng.uniform([-0.3, -0.9, -0.2], [2.3, 0.9, 0.2], size=(4 * n, 3))
        for _ in range(30):
            f, g = f_and_gradient(p)
            p = p - (f / np.maximum((g * g).sum(1), 1e-12))[:, None] * g
        f, _ = f_and_gradient(p)
        points.append(p[np.abs(f) < 1e-7])
    return np.concatenate(points)[:n]


def uneven_torus(rng, n):
    p = torus(rng, 6 * n)
    keep = rng.random(len(p)) < 0.1 + 0.9 * (p[:, 0] - p[:, 0].min()) / np.ptp(p[:, 0])
    return p[keep][:n]


def noisy_sphere(rng, n):
    return sphere(rng, n) + rng.normal(scale=0.02, size=(n, 3))


def swiss_roll(rng, n):
    t = 1.5 * np.pi * (1 + 2 * rng.random(n))
    return np.stack([t * np.cos(t), 20 * rng.random(n), t * np.sin(t)], 1)


def three_circles(rng, n):
    t = rng.random(n) * 2 * np.pi
    k = rng.integers(3, size=n)
    return np.stack([np.cos(t) + 3 * k, np.sin(t), 0.5 * k], 1)


def solid_ball(rng, n):
    return on_sphere(rng, n) * rng.random(n)[:, None] ** (1 / 3)


def solid_torus(rng, n):
    u, v = rng.random((2, n)) * 2 * np.pi
    s = 0.8 * np.sqrt(rng.random(n))
    return np.stack([(2 + s * np.cos(v)) * np.cos(u), (2 + s * np.cos(v)) * np.sin(u),
                     s * np.sin(v)], 1)


def spherical_shell(rng, n):
    return on_sphere(rng, n) * (0.8 + 0.2 * rng.random(n) ** (1 / 3))[:, None]


# name, maker, Betti numbers 0..2, drawn at a tenth of the count
SHAPES = [
    ("torus", torus, [1, 2, 1], False),
    ("sphere", sphere, [1, 0, 1], False),
    ("Klein bottle in R^4", klein_bottle, [1, 2, 1], False),
    ("projective plane in R^4", projective_plane, [1, 1, 1], False),
    ("genus-2 surface", genus_two, [1, 4, 1], False),
    ("uneven torus (1:10)", uneven_torus, [1, 2, 1], False),
    ("noisy sphere", noisy_sphere, [1, 0, 1], False),
    ("swiss roll", swiss_roll, [1, 0, 0], False),
    ("three circles", three_circles, [3, 3, 0], False),
    ("solid ball", solid_ball, [1, 0, 0], True),
    ("solid torus", solid_torus, [1, 1, 0], True),
    ("spherical shell", spherical_shell, [1, 0, 1], True),
]


def measure(name, make, truth, count):
    rng = np.random.default_rng(RNG_SEED)
    points = np.asarray(make(rng, count), dtype=np.float32)
    start = time.perf_counter()
    corvane.suggest(points)
    suggest_seconds = time.perf_counter() - start
    start = time.perf_counter()
    found = corvane.topology(points)
    topology_seconds = time.perf_counter() - start
    chosen = found.parameters
    start = time.perf_counter()
    corvane.induced_complex(points, chosen["epsilon"], chosen["deltas"][0], chosen["dim"])
    plain_seconds = time.perf_counter() - start
    right = found.betti == truth
    print(f"{name:26s} {count:>8d}  true {truth}  found {found.betti}"
          f"  {'right' if right else 'WRONG'}  doubtful {found.doubtful}"
          f"  topology {topology_seconds:6.2f} s = {topology_seconds / plain_seconds:4.2f} x plain,"
          f" suggest {suggest_seconds / plain_seconds:4.2f} x plain", flush=True)
    if not right:
        print("    " + found.evidence.replace("\n", "\n    ").rstrip(), flush=True)
    return right, any(found.doubtful)


def shape_sets(chosen):
    sets = []
    if chosen in ("own", "both"):
        sets.append(("own shapes", SHAPES))
    if chosen in ("real", "both"):
        import mesh_shapes
        sets.append(("real shapes (npm meshes)", mesh_shapes.real_shapes()))
    return sets


def main():
    import warnings
    warnings.simplefilter("ignore")
    arguments = sys.argv[2:]
    chosen = "both"
    if arguments[:1] == ["--set"]:
        chosen, arguments = arguments[1], arguments[2:]
    counts = [int(c) for c in arguments] or [100_000]
    sets = shape_sets(chosen)
    for count in counts:
        for title, shapes in sets:
            results = [measure(name, make, truth, count // 10 if solid else count)
                       for name, make, truth, solid in shapes]
            right = sum(r for r, _ in results)
            wrong = [d for r, d in results if not r]
            certain_right = sum(r and not d for r, d in results)
            print(f"== {title}, {count}: right {right} of {len(results)}; wrong {len(wrong)},"
                  f" of which marked doubtful {sum(wrong)}; right and not doubtful"
                  f" {certain_right}\n", flush=True)


if __name__ == "__main__":
    main()
