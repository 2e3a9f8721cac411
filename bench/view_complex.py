"""Writes a large complex file for the corvane-view benchmark: the Kuhn triangulation of an
m x m x m grid of landmarks up to its triangles (about 12 triangles and 7 edges a landmark).

    python3 bench/view_complex.py M OUTPUT
"""
import itertools
import sys


def main():
    m = int(sys.argv[1])
    steps = [s for s in itertools.product((0, 1), repeat=3) if any(s)]

    def index(x, y, z):
        return (x * m + y) * m + z

    lines = [f"3 {m ** 3}"]
    for x, y, z in itertools.product(range(m), repeat=3):
        lines.append(f"{x} {y} {z} ")
    edges, triangles = [], []
    for x, y, z in itertools.product(range(m), repeat=3):
        v = index(x, y, z)
        for a in steps:
            ax, ay, az = x + a[0], y + a[1], z + a[2]
            if max(ax, ay, az) >= m:
                continue
            w = index(ax, ay, az)
            edges.append(f"2 {w} {v} ")
            # A Kuhn triangle v < v+a < v+a+b: a and b unit steps on disjoint axes.
            for b in steps:
                if any(p and q for p, q in zip(a, b)):
                    continue
                bx, by, bz = ax + b[0], ay + b[1], az + b[2]
                if max(bx, by, bz) >= m:
                    continue
                triangles.append(f"3 {index(bx, by, bz)} {w} {v} ")
    with open(sys.argv[2], "w") as out:
        out.write("\n".join(lines + edges + triangles) + "\n\n")
    print(f"{m ** 3} landmarks, {len(edges)} edges, {len(triangles)} triangles")


main()
