#!/usr/bin/env python3
"""Writes COUNT points uniform by area on the benchmark torus (R = 2, r = 0.8) to PATH as a
float32 .npy file, in chunks, so a 10^8-point file (1.2 GB) is made in about 100 MB of memory;
prints the epsilon of about NEIGHBOURS neighbours per point (default 60).

usage: torus_npy.py COUNT PATH [NEIGHBOURS]
"""
import math
import sys

import numpy as np

R, r = 2.0, 0.8
CHUNK = 1 << 22


def torus_chunk(generator, wanted):
    """About `wanted` points by rejection on the ring radius, so the density is uniform by area."""
    theta = 2 * math.pi * generator.random(2 * wanted)
    phi = 2 * math.pi * generator.random(2 * wanted)
    keep = generator.random(2 * wanted) * (R + r) <= R + r * np.cos(phi)
    theta, phi = theta[keep][:wanted], phi[keep][:wanted]
    ring = R + r * np.cos(phi)
    return np.stack([ring * np.cos(theta), ring * np.sin(theta), r * np.sin(phi)], axis=1).astype(np.float32)


def main():
    count, path = int(sys.argv[1]), sys.argv[2]
    neighbours = int(sys.argv[3]) if len(sys.argv) > 3 else 60
    generator = np.random.default_rng(20261225)
    with open(path, "wb") as out:
        np.lib.format.write_array_header_1_0(
            out, {"descr": "<f4", "fortran_order": False, "shape": (count, 3)})
        made = 0
        while made < count:
            chunk = torus_chunk(generator, min(CHUNK, count - made))
            out.write(chunk.tobytes())
            made += len(chunk)
    area = 4 * math.pi * math.pi * R * r
    print(f"{math.sqrt(neighbours * area / (math.pi * count)):.9g}")


if __name__ == "__main__":
    main()
