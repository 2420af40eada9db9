#!/usr/bin/env python3
"""Draws Tessora's window icon "logo.png", 64 x 64: a dark rounded tile
holding a UV grid whose cells are pulled into a fan, the way a mesh island
lies flat in its tile, in the icon atlas's palette. Antialiased by 4 x 4
supersampling; standard library only, PNG writing shared with the atlas:
    python3 make-logo.py logo.png
"""
import os
import runpy
import sys
import types

SIZE = 64
SAMPLES = 4
TILE = (40, 40, 40)
GRID = (170, 170, 170)
ACCENT = (245, 150, 40)


def load_atlas_module():
    # The atlas script's name is no module name; run it as a file for its PNG
    # writer (its main part runs only as a program).
    here = os.path.dirname(os.path.abspath(__file__))
    return types.SimpleNamespace(**runpy.run_path(os.path.join(here, "make-icon-atlas.py")))


def inside_rounded_tile(x, y, margin=2.0, radius=12.0):
    lo, hi = margin, SIZE - margin
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius and lo <= x <= hi and lo <= y <= hi


def warped(x, y):
    """The grid coordinates of a point: columns fan out towards the top."""
    u = (x - 32.0) / (12.0 + 0.35 * (58.0 - y)) + 0.5
    v = (58.0 - y) / 48.0
    return u, v


def colour_at(x, y):
    if not inside_rounded_tile(x, y):
        return None
    u, v = warped(x, y)
    if 0.0 <= u <= 1.0 and 0.0 <= v <= 1.0:
        # Grid lines every quarter, the island's outline in the accent colour.
        near_u = min(abs(u * 4 - round(u * 4)), 1.0) / 4
        near_v = min(abs(v * 4 - round(v * 4)), 1.0) / 4
        outline = min(u, 1 - u, v, 1 - v) < 0.035
        if outline:
            return ACCENT
        if near_u < 0.02 or near_v < 0.02:
            return GRID
    return TILE


def main():
    atlas = load_atlas_module()
    path = sys.argv[1] if len(sys.argv) > 1 else "logo.png"
    pixels = bytearray(SIZE * SIZE * 4)
    for py in range(SIZE):
        for px in range(SIZE):
            sums = [0.0, 0.0, 0.0]
            covered = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
                    if c is None:
                        continue
                    covered += 1
                    for k in range(3):
                        sums[k] += c[k]
            offset = (py * SIZE + px) * 4
            if covered:
                for k in range(3):
                    pixels[offset + k] = int(round(sums[k] / covered))
                pixels[offset + 3] = int(round(255 * covered / (SAMPLES * SAMPLES)))
    atlas.write_png(path, SIZE, SIZE, pixels)


if __name__ == "__main__":
    main()
