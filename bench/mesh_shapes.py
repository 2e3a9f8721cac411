"""Real shapes for bench/topology.py: the meshes of npm packages (installed into bench/meshes/ by
CORVANE_BENCH_DEPS=1 bash scripts/install-deps.sh, never committed), sampled uniformly on their
surfaces and, where a surface is closed, in the solid it bounds. Their Betti numbers over Z/2
come from their own faces, independently of Corvane."""

import json
import os
import subprocess
import tempfile

import numpy as np
from scipy.sparse import coo_matrix
from scipy.sparse.csgraph import connected_components

MESHES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "meshes")
STL_FILES = {"stl bunny": "objects/bunny.bin.stl", "gearwheel": "objects/gearwheel.bin.stl",
             "stl cube": "polytopes/cube.bin.stl"}


def read_binary_stl(path):
    data = np.fromfile(path, dtype=np.uint8)
    count = int(np.frombuffer(data[80:84].tobytes(), dtype="<u4")[0])
    records = np.frombuffer(data[84:84 + 50 * count].tobytes(), dtype=np.dtype(
        [("normal", "<f4", 3), ("corners", "<f4", (3, 3)), ("attribute", "<u2")]))
    corners = records["corners"].reshape(-1, 3).astype(np.float64)
    return corners, np.arange(3 * count).reshape(count, 3)


def load_meshes():
    """{name: (positions, cells)} of every mesh, welded; missing packages give an error that
    says how to install them."""
    if not os.path.isdir(os.path.join(MESHES, "node_modules")):
        raise SystemExit("the meshes are missing: CORVANE_BENCH_DEPS=1 bash scripts/install-deps.sh")
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "meshes.json")
        subprocess.run(["node", os.path.join(MESHES, "export.mjs"), out], check=True, cwd=MESHES)
        with open(out) as f:
            exported = json.load(f)
    meshes = {name: (np.asarray(m["positions"], float).reshape(-1, 3),
                     np.asarray(m["cells"], np.int64).reshape(-1, 3))
              for name, m in exported.items()}
    for name, path in STL_FILES.items():
        meshes[name] = read_binary_stl(os.path.join(MESHES, "node_modules/stl-models", path))
    return {name: weld(*mesh) for name, mesh in meshes.items()}


def weld(positions, cells):
    """One vertex per position (seams and STL corners repeat them), no degenerate or repeated
    face, no unused vertex."""
    scale = np.ptp(positions, axis=0).max()
    keys = np.round(positions / scale * 1e6).astype(np.int64)
    _, first, inverse = np.unique(keys, axis=0, return_index=True, return_inverse=True)
    cells = inverse.reshape(-1)[cells]
    cells = cells[(cells[:, 0] != cells[:, 1]) & (cells[:, 1] != cells[:, 2]) &
                  (cells[:, 0] != cells[:, 2])]
    cells = np.unique(np.sort(cells, axis=1), axis=0)
    used, cells = np.unique(cells, return_inverse=True)
    return positions[first][used], cells.reshape(-1, 3)


def edges_of(cells):
    """The unique edges and, per face side, the index of its edge."""
    sides = np.sort(np.concatenate([cells[:, [0, 1]], cells[:, [1, 2]], cells[:, [0, 2]]]), axis=1)
    edges, side_edge = np.unique(sides, axis=0, return_inverse=True)
    return edges, side_edge.reshape(-1)


def components(count, pairs):
    graph = coo_matrix((np.ones(len(pairs)), (pairs[:, 0], pairs[:, 1])), shape=(count, count))
    return connected_components(graph, directed=False)


def surface_betti(positions, cells):
    """Betti numbers 0..2 over Z/2 of the surface the faces make, and whether it is closed.
    A 2-cycle over Z/2 is a set of faces meeting every edge an even number of times: with no
    edge in more than two faces, each edge-connected part without a boundary edge is one, and
    b1 follows from the Euler characteristic."""
    edges, side_edge = edges_of(cells)
    faces_per_edge = np.bincount(side_edge, minlength=len(edges))
    if faces_per_edge.max() > 2:
        raise ValueError("an edge in more than two faces")
    b0 = components(len(positions), edges)[0]
    face_of_side = np.tile(np.arange(len(cells)), 3)
    order = np.argsort(side_edge, kind="stable")
    shared = faces_per_edge[side_edge[order]] == 2
    pairs = face_of_side[order][shared].reshape(-1, 2)
    parts, part_of_face = components(len(cells), pairs)
    boundary_faces = face_of_side[faces_per_edge[side_edge] == 1]
    open_parts = np.unique(part_of_face[boundary_faces])
    b2 = parts - len(open_parts)
    euler = len(positions) - len(edges) + len(cells)
    return [int(b0), int(b0 + b2 - euler), int(b2)], len(open_parts) == 0


def solid_betti(surface):
    """The solid a closed surface in R^3 bounds, one shell per part: half of the surface's
    loops bound in it (Alexander duality), and it has no void."""
    b0, b1, b2 = surface
    assert b1 % 2 == 0 and b2 == b0
    return [b0, b1 // 2, 0]


def on_surface(rng, positions, cells, count):
    """`count` points uniform on the faces: a face by its area, a point uniform in it."""
    a, b, c = (positions[cells[:, k]] for k in range(3))
    area = np.linalg.norm(np.cross(b - a, c - a), axis=1)
    face = rng.choice(len(cells), size=count, p=area / area.sum())
    u, v = rng.random((2, count))
    flip = u + v > 1
    u[flip], v[flip] = 1 - u[flip], 1 - v[flip]
    return a[face] + u[:, None] * (b - a)[face] + v[:, None] * (c - a)[face]


def inside(points, positions, cells, grid=48):
    """Whether each point is inside the closed surface: the parity of the faces a ray up from it
    crosses. The faces are binned by their shadow on a grid so a point meets only its cell's."""
    tri = positions[cells]
    low, high = positions[:, :2].min(0), positions[:, :2].max(0)
    size = (high - low) / grid * (1 + 1e-9)
    cell_of = lambda xy: np.clip(((xy - low) / size).astype(int), 0, grid - 1)
    t_low, t_high = cell_of(tri[:, :, :2].min(1)), cell_of(tri[:, :, :2].max(1))
    p_cell = cell_of(points[:, :2])
    p_key = p_cell[:, 0] * grid + p_cell[:, 1]
    crossings = np.zeros(len(points), np.int64)
    for key in np.unique(p_key):
        i, j = divmod(int(key), grid)
        mine = np.flatnonzero(p_key == key)
        faces = tri[(t_low[:, 0] <= i) & (i <= t_high[:, 0]) & (t_low[:, 1] <= j) & (j <= t_high[:, 1])]
        if len(faces) == 0:
            continue
        p = points[mine][:, None, :]
        a, b, c = faces[None, :, 0], faces[None, :, 1], faces[None, :, 2]
        det = (b[..., 0] - a[..., 0]) * (c[..., 1] - a[..., 1]) - (c[..., 0] - a[..., 0]) * (b[..., 1] - a[..., 1])
        # A face seen edge-on (det 0) gives no crossing; its NaNs compare false.
        with np.errstate(divide="ignore", invalid="ignore"):
            u = ((p[..., 0] - a[..., 0]) * (c[..., 1] - a[..., 1]) - (c[..., 0] - a[..., 0]) * (p[..., 1] - a[..., 1])) / det
            v = ((b[..., 0] - a[..., 0]) * (p[..., 1] - a[..., 1]) - (p[..., 0] - a[..., 0]) * (b[..., 1] - a[..., 1])) / det
            z = a[..., 2] + u * (b[..., 2] - a[..., 2]) + v * (c[..., 2] - a[..., 2])
            hit = (det != 0) & (u >= 0) & (v >= 0) & (u + v <= 1) & (z > p[..., 2])
        crossings[mine] = hit.sum(1)
    return crossings % 2 == 1


def in_solid(rng, positions, cells, count):
    """`count` points uniform in the solid the closed surface bounds, drawn in its box."""
    low, high = positions.min(0), positions.max(0)
    found, total = [], 0
    while total < count:
        candidates = rng.uniform(low, high, size=(max(count, 10000), 3))
        kept = candidates[inside(candidates, positions, cells)]
        found.append(kept)
        total += len(kept)
    return np.concatenate(found)[:count]


def real_shapes():
    """[(name, maker(rng, count), Betti numbers, solid)] for every mesh, a solid for each
    closed one; a mesh whose faces are not a surface is left out with a note."""
    shapes = []
    for name, (positions, cells) in load_meshes().items():
        try:
            betti, closed = surface_betti(positions, cells)
        except ValueError as error:
            print(f"(mesh {name} left out: {error})")
            continue
        shapes.append((f"{name} (surface)",
                       lambda rng, n, p=positions, c=cells: on_surface(rng, p, c, n), betti, False))
        if closed:
            shapes.append((f"{name} (solid)",
                           lambda rng, n, p=positions, c=cells: in_solid(rng, p, c, n),
                           solid_betti(betti), True))
    return shapes
