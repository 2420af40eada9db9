#!/usr/bin/env python3
"""Draws Tessora's icon atlas "AllIcons.png": 32 x 32 cells, row r and
column c at x = 32 c, y = 32 r, transparent where nothing is drawn.

Every icon is a few flat shapes in one palette (light strokes for the dark
theme, one accent colour for what the command acts on), antialiased by 4 x 4
supersampling. Standard library only, so the script runs anywhere:
    python3 make-icon-atlas.py AllIcons.png
"""
import math
import struct
import sys
import zlib

CELL = 32
ROWS, COLUMNS = 13, 12
SAMPLES = 4

INK = (215, 215, 215)
DIM = (120, 120, 120)
ACCENT = (245, 150, 40)
BLUE = (80, 170, 235)
RED = (225, 70, 60)
GREEN = (110, 205, 110)


# ---- shapes: each answers whether a point (cell units) is inside ------------

def segment_distance(px, py, x0, y0, x1, y1):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / length2))
    qx, qy = x0 + t * dx - px, y0 + t * dy - py
    return math.sqrt(qx * qx + qy * qy)


def line(x0, y0, x1, y1, width=2.0):
    r = width / 2
    box = (min(x0, x1) - r, min(y0, y1) - r, max(x0, x1) + r, max(y0, y1) + r)
    return box, lambda x, y: segment_distance(x, y, x0, y0, x1, y1) <= r


def polyline(points, width=2.0):
    return [line(*points[i], *points[i + 1], width) for i in range(len(points) - 1)]


def rect(x0, y0, x1, y1):
    return (x0, y0, x1, y1), lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def frame(x0, y0, x1, y1, width=2.0):
    return polyline([(x0, y0), (x1, y0), (x1, y1), (x0, y1), (x0, y0)], width)


def disc(cx, cy, r):
    return (cx - r, cy - r, cx + r, cy + r), lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, width=2.0, start=0.0, end=360.0):
    outer, inner = r + width / 2, r - width / 2

    def inside(x, y):
        d2 = (x - cx) ** 2 + (y - cy) ** 2
        if not inner * inner <= d2 <= outer * outer:
            return False
        angle = math.degrees(math.atan2(cy - y, x - cx)) % 360
        return start <= angle <= end if start <= end else angle >= start or angle <= end

    return (cx - outer, cy - outer, cx + outer, cy + outer), inside


def polygon(points):
    xs, ys = [p[0] for p in points], [p[1] for p in points]

    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            (xi, yi), (xj, yj) = points[i], points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result

    return (min(xs), min(ys), max(xs), max(ys)), inside


def arrow(x0, y0, x1, y1, width=2.0, head=5.0):
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy)
    ux, uy = dx / length, dy / length
    bx, by = x1 - ux * head, y1 - uy * head
    tip = polygon([(x1, y1), (bx - uy * head * 0.7, by + ux * head * 0.7),
                   (bx + uy * head * 0.7, by - ux * head * 0.7)])
    return [line(x0, y0, bx, by, width), tip]


# ---- recurring pictures -------------------------------------------------------

def grid(x0, y0, x1, y1, n=3, width=1.5, colour=INK):
    parts = []
    for i in range(n + 1):
        x = x0 + (x1 - x0) * i / n
        y = y0 + (y1 - y0) * i / n
        parts += [line(x, y0, x, y1, width), line(x0, y, x1, y, width)]
    return [(colour, parts)]


def island(colour=INK, dx=0.0, dy=0.0, scale=1.0):
    points = [(6, 10), (14, 5), (24, 7), (27, 16), (22, 26), (11, 27), (5, 19)]
    return [(colour, [polygon([(dx + 16 + (x - 16) * scale, dy + 16 + (y - 16) * scale)
                               for x, y in points])])]


def pin(cx, cy, colour=ACCENT):
    return [(colour, [disc(cx, cy - 5, 4), line(cx, cy - 2, cx, cy + 7, 2)])]


def page(colour=INK):
    return [(colour, polyline([(8, 4), (19, 4), (25, 10), (25, 28), (8, 28), (8, 4)], 2)
             + polyline([(19, 4), (19, 10), (25, 10)], 1.5))]


def folder(colour=INK):
    return [(colour, [polygon([(4, 9), (12, 9), (15, 12), (28, 12), (28, 26), (4, 26)])])]


def mode_box(kind):
    """Element modes: a quad with the element kind highlighted."""
    corners = [(7, 7), (25, 7), (25, 25), (7, 25)]
    base = [(DIM, polyline(corners + [corners[0]], 2))]
    if kind == "point":
        return base + [(ACCENT, [disc(x, y, 3.5) for x, y in corners])]
    if kind == "edge":
        return base + [(ACCENT, [line(7, 7, 25, 7, 3.5)])]
    if kind == "polygon":
        return [(ACCENT, [rect(7, 7, 25, 25)])] + base
    return island(ACCENT)


def align(side):
    bars = {"left": [rect(9, 8, 22, 13), rect(9, 18, 27, 23)],
            "right": [rect(10, 8, 23, 13), rect(5, 18, 23, 23)],
            "top": [rect(8, 9, 13, 22), rect(18, 9, 23, 27)],
            "bottom": [rect(8, 10, 13, 23), rect(18, 5, 23, 23)],
            "horizontal": [rect(5, 8, 27, 13), rect(9, 18, 23, 23)],
            "vertical": [rect(8, 5, 13, 27), rect(18, 9, 23, 23)]}[side]
    guide = {"left": line(6, 4, 6, 28), "right": line(26, 4, 26, 28),
             "top": line(4, 6, 28, 6), "bottom": line(4, 26, 28, 26),
             "horizontal": line(16, 4, 16, 28, 1.5), "vertical": line(4, 16, 28, 16, 1.5)}[side]
    return [(INK, bars), (ACCENT, [guide])]


def flip(axis, pivot):
    left = polygon([(14, 8), (14, 24), (5, 24)])
    right = polygon([(18, 8), (18, 24), (27, 24)])
    if axis == "v":
        left = polygon([(8, 14), (24, 14), (24, 5)])
        right = polygon([(8, 18), (24, 18), (24, 27)])
    guides = {("h", "mid"): line(16, 3, 16, 29, 1.5), ("h", "left"): line(3, 3, 3, 29, 1.5),
              ("h", "right"): line(29, 3, 29, 29, 1.5), ("v", "mid"): line(3, 16, 29, 16, 1.5),
              ("v", "top"): line(3, 3, 29, 3, 1.5), ("v", "bottom"): line(3, 29, 29, 29, 1.5)}
    return [(INK, [left]), (DIM, [right]), (ACCENT, [guides[(axis, pivot)]])]


def area_tool(kind):
    shape = {"rect": frame(6, 8, 26, 24, 2), "circle": [ring(16, 16, 10)],
             "polyline": polyline([(5, 24), (10, 8), (20, 14), (27, 6)], 2),
             "lasso": [ring(17, 13, 9, 2, 300, 230)] + polyline([(11, 20), (9, 27)], 2)}[kind]
    return [(INK, [line(4, 29, 9, 29, 1.5)]), (ACCENT, shape)]


def brush(colour):
    return [(DIM, [ring(16, 16, 11, 1.5)]), (colour, [disc(16, 16, 6)])]


def constrain(vertical):
    edge = line(16, 5, 16, 27, 3) if vertical else line(5, 16, 27, 16, 3)
    ends = [disc(16, 5, 3), disc(16, 27, 3)] if vertical else [disc(5, 16, 3), disc(27, 16, 3)]
    return [(ACCENT, [edge]), (INK, ends)]


def fit_grid(kind):
    pictures = grid(4, 4, 28, 28, 2, 1, DIM)
    box = {"larger": frame(4, 4, 28, 28, 2.5), "smaller": frame(10, 10, 22, 22, 2.5),
           "closest": frame(4, 4, 16, 16, 2.5)}[kind]
    return pictures + [(ACCENT, box)]


def rectangularize(orientation):
    quad = [(6, 9), (25, 6), (27, 25), (8, 23)]
    parts = [(DIM, polyline(quad + [quad[0]], 1.5)), (ACCENT, frame(8, 9, 24, 23, 2))]
    if orientation == "h":
        parts.append((INK, arrow(6, 29, 26, 29, 1.5, 3)))
    if orientation == "v":
        parts.append((INK, arrow(29, 26, 29, 6, 1.5, 3)))
    return parts


def plus(colour=ACCENT):
    return [(colour, [rect(8, 14, 24, 18), rect(14, 8, 18, 24)])]


def minus(colour=ACCENT):
    return [(colour, [rect(8, 14, 24, 18)])]


def curved_arrow(clockwise):
    if clockwise:
        return [(INK, [ring(16, 17, 9, 2.5, 330, 180)]),
                (ACCENT, [polygon([(25, 10), (29, 20), (20, 18)])])]
    return [(INK, [ring(16, 17, 9, 2.5, 0, 210)]),
            (ACCENT, [polygon([(7, 10), (3, 20), (12, 18)])])]


def scissors():
    return [(INK, [ring(9, 23, 4), ring(23, 23, 4), line(11, 20, 22, 5, 2.5), line(21, 20, 10, 5, 2.5)])]


def weld(colour=ACCENT):
    return (island(INK, -5, 0, 0.6) + island(INK, 5, 0, 0.6)
            + [(colour, [line(16, 6, 16, 26, 3)])])


# ---- the cells the commands name -------------------------------------------------

ICONS = {
    (0, 0): folder() + [(ACCENT, arrow(16, 23, 16, 13, 2.5, 5))],
    (0, 1): [(INK, [rect(6, 6, 26, 26)]), (DIM, [rect(10, 6, 22, 13), rect(10, 18, 22, 26)])],
    (0, 2): [(INK, [rect(4, 4, 22, 22)]), (DIM, [rect(8, 4, 18, 10)]),
             (ACCENT, [line(16, 28, 28, 16, 3)])],
    (0, 3): island(INK) + [(ACCENT, [line(9, 12, 22, 24, 3)])],
    (0, 4): grid(5, 5, 27, 27, 3) + [(ACCENT, [ring(16, 16, 6, 2.5)])],
    (0, 5): [(INK, [ring(16, 16, 10, 4)]), (ACCENT, [line(6, 16, 26, 16, 2)])],
    (0, 6): [(DIM, [polygon([(6, 6), (20, 3), (26, 14), (14, 12)])]),
             (INK, [rect(5, 18, 27, 28)]), (ACCENT, arrow(16, 8, 16, 20, 2, 4))],
    (0, 7): [(RED, [polygon([(11, 4), (21, 4), (28, 11), (28, 21), (21, 28), (11, 28), (4, 21), (4, 11)])]),
             (INK, [rect(10, 14, 22, 18)])],
    (0, 8): curved_arrow(False),
    (0, 9): curved_arrow(True),
    (1, 0): scissors(),
    (1, 1): [(INK, [polygon([(6, 22), (16, 4), (26, 22)])]), (ACCENT, [rect(4, 25, 28, 28)])],
    (1, 2): [(INK, [rect(4, 4, 17, 15), rect(19, 4, 28, 20), rect(4, 17, 17, 28)]),
             (ACCENT, [rect(19, 22, 28, 28)])],
    (1, 3): weld(),
    (1, 4): [(INK, [polygon([(16, 4), (28, 10), (16, 16), (4, 10)])]),
             (DIM, [polygon([(4, 12), (15, 18), (15, 29), (4, 23)]),
                    polygon([(17, 18), (28, 12), (28, 23), (17, 29)])])],
    (1, 5): [(INK, polyline([(16, 4), (28, 10), (28, 23), (16, 29), (4, 23), (4, 10), (16, 4)], 1.5)
              + polyline([(4, 10), (16, 16), (28, 10)], 1.5) + [line(16, 16, 16, 29, 1.5)])],
    (1, 6): [(DIM, [polygon([(16, 4), (28, 10), (28, 23), (16, 29), (4, 23), (4, 10)])]),
             (INK, polyline([(16, 4), (28, 10), (28, 23), (16, 29), (4, 23), (4, 10), (16, 4)], 1.5)
              + polyline([(4, 10), (16, 16), (28, 10)], 1.5) + [line(16, 16, 16, 29, 1.5)])],
    (1, 7): [(INK, [rect(4 + 8 * i, 4 + 8 * j, 12 + 8 * i, 12 + 8 * j)
                    for i in range(3) for j in range(3) if (i + j) % 2 == 0]),
             (DIM, [rect(4 + 8 * i, 4 + 8 * j, 12 + 8 * i, 12 + 8 * j)
                    for i in range(3) for j in range(3) if (i + j) % 2 == 1])],
    (1, 8): [(ACCENT, [disc(16, 16, 6)] + [line(16 + 9 * math.cos(a * math.pi / 4), 16 + 9 * math.sin(a * math.pi / 4),
                                                 16 + 13 * math.cos(a * math.pi / 4), 16 + 13 * math.sin(a * math.pi / 4), 2)
                                            for a in range(8)])],
    (1, 9): page() + [(ACCENT, arrow(12, 20, 28, 20, 2.5, 5))],
    (1, 10): island(DIM) + [(ACCENT, polyline([(6, 10), (14, 5), (24, 7), (27, 16), (22, 26), (11, 27), (5, 19), (6, 10)], 2.5))],
    (2, 0): island(INK, -6, 0, 0.55) + island(INK, 6, 0, 0.55) + [(ACCENT, arrow(9, 16, 23, 16, 2, 4))],
    (2, 1): grid(4, 4, 28, 28, 3, 1, DIM) + [(ACCENT, polyline([(4, 28), (12, 20), (20, 12), (28, 4)], 3))],
    (2, 2): grid(4, 4, 28, 28, 3, 1, DIM) + [(ACCENT, [line(4, 12, 28, 12, 3)])],
    (2, 3): [(INK, [ring(16, 16, 10, 2), line(16, 2, 16, 9, 2), line(16, 23, 16, 30, 2),
                    line(2, 16, 9, 16, 2), line(23, 16, 30, 16, 2)]), (ACCENT, [disc(16, 16, 3.5)])],
    (2, 4): [(INK, polyline([(4, 11), (4, 4), (11, 4)], 2.5) + polyline([(21, 4), (28, 4), (28, 11)], 2.5)
              + polyline([(28, 21), (28, 28), (21, 28)], 2.5) + polyline([(11, 28), (4, 28), (4, 21)], 2.5)),
             (ACCENT, [rect(10, 10, 22, 22)])],
    (2, 5): [(DIM, polyline([(10, 6), (14, 16), (11, 26)], 1.5)), (ACCENT, [line(20, 5, 20, 27, 3)])],
    (2, 6): [(DIM, polyline([(6, 10), (16, 14), (26, 11)], 1.5)), (ACCENT, [line(5, 21, 27, 21, 3)])],
    (2, 7): [(DIM, polyline([(5, 14), (11, 9), (17, 15), (23, 10), (28, 13)], 1.5)),
             (ACCENT, [line(4, 22, 28, 22, 3)] + [disc(x, 22, 2.5) for x in (6, 16, 26)])],
    (2, 8): island(DIM) + [(ACCENT, [line(10, 22, 24, 22, 2.5), line(10, 8, 10, 22, 2.5)])],
    (2, 9): [(INK, [ring(16, 16, 11, 2.5), line(8, 24, 24, 8, 2.5)])],
    (2, 10): [(ACCENT, [line(5, 22, 20, 8, 2.5), line(12, 26, 27, 12, 2.5)]),
              (DIM, [line(5, 14, 10, 6, 1.5)])],
    (3, 0): grid(4, 4, 28, 28, 4, 1.5, INK) + [(ACCENT, [rect(10, 10, 16, 16)])],
    (3, 1): [(INK, frame(4, 6, 28, 26, 2)), (ACCENT, [disc(11, 12, 3)]),
             (GREEN, [polygon([(6, 24), (14, 15), (19, 20), (23, 16), (27, 24)])])],
    (3, 2): [(INK, [polygon([(8, 4), (8, 26), (13, 21), (17, 29), (20, 28), (16, 20), (23, 20)])])],
    (3, 3): island(DIM) + [(ACCENT, polyline([(6, 10), (14, 5), (24, 7), (27, 16)], 3))],
    (3, 4): island(DIM) + pin(16, 16, ACCENT),
    (3, 5): [(ACCENT, [line(6, 8, 26, 8, 2.5), line(6, 16, 26, 16, 2.5), line(6, 24, 26, 24, 2.5)])],
    (3, 6): mode_box("point"),
    (3, 7): mode_box("edge"),
    (3, 8): mode_box("polygon"),
    (3, 9): mode_box("island"),
    (3, 10): [(INK, [rect(4, 4, 19, 19)]), (DIM, [rect(13, 13, 28, 28)]), (RED, [rect(13, 13, 19, 19)])],
    (4, 0): constrain(True),
    (4, 1): constrain(False),
    (4, 2): [(DIM, [rect(4, 4, 28, 28)]), (ACCENT, frame(9, 9, 23, 23, 2.5))],
    (4, 3): constrain(False) + [(RED, [line(6, 6, 26, 26, 2.5)])],
    (4, 4): pin(16, 16, ACCENT) + [(INK, [line(8, 27, 24, 27, 1.5)])],
    (4, 5): pin(16, 16, DIM) + [(RED, [line(7, 7, 25, 25, 2.5)])],
    (4, 6): pin(9, 16, DIM) + pin(23, 16, DIM) + [(RED, [line(4, 26, 28, 6, 2.5)])],
    (4, 7): scissors(),
    (4, 8): scissors() + [(ACCENT, [disc(25, 7, 5)])],
    (4, 9): scissors() + [(GREEN, [disc(25, 7, 5)])],
    (5, 3): [(DIM, frame(4, 4, 28, 28, 1.5)), (ACCENT, arrow(10, 10, 5, 5, 2, 4) + arrow(22, 22, 27, 27, 2, 4)),
             (INK, [rect(11, 11, 21, 21)])],
    (5, 4): [(DIM, [rect(4, 10, 28, 22)]), (ACCENT, frame(8, 6, 24, 26, 2.5))],
    (5, 5): [(INK, [rect(4, 4, 14, 14), rect(18, 4, 28, 14)]), (ACCENT, arrow(9, 27, 9, 18, 2, 4) + arrow(23, 27, 23, 18, 2, 4))],
    (5, 6): [(DIM, [rect(4, 4, 28, 28)]), (INK, frame(8, 8, 24, 24, 1.5)), (ACCENT, [disc(16, 16, 3)])],
    (5, 7): folder() + [(ACCENT, [rect(13, 15, 25, 23)])],
    (5, 8): [(INK, [polygon([(14, 5), (14, 27), (4, 27)])]), (DIM, [polygon([(18, 5), (18, 27), (28, 27)])]),
             (ACCENT, [line(16, 2, 16, 30, 1.5)])],
    (5, 9): [(INK, frame(4, 6, 28, 26, 2)), (ACCENT, [line(16, 8, 16, 24, 2)]),
             (DIM, [polygon([(14, 10), (14, 22), (7, 22)])])],
    (6, 0): [(INK, frame(4, 6, 28, 26, 2)), (ACCENT, arrow(16, 16, 8, 10, 2, 4) + arrow(16, 16, 24, 22, 2, 4))],
    (6, 2): [(INK, frame(3, 8, 15, 24, 2)), (DIM, frame(17, 8, 29, 24, 2)),
             (ACCENT, arrow(9, 29, 23, 29, 1.5, 3) + arrow(23, 3, 9, 3, 1.5, 3))],
    (6, 3): [(DIM, [ring(16, 16, 11, 1.5)]), (ACCENT, arrow(5, 16, 13, 16, 2, 4) + arrow(27, 16, 19, 16, 2, 4))],
    (6, 4): [(DIM, [ring(16, 16, 11, 1.5)]), (ACCENT, arrow(13, 16, 4, 16, 2, 4) + arrow(19, 16, 28, 16, 2, 4))],
    (6, 5): [(DIM, [ring(12, 20, 8, 1.5)]), (ACCENT, arrow(12, 20, 27, 5, 2.5, 6))],
    (6, 8): plus(),
    (6, 9): minus(),
    (7, 0): island(DIM, -6, -6, 0.5) + island(DIM, 6, 6, 0.5)
            + [(ACCENT, [line(4, 6, 14, 6, 2), line(16, 18, 26, 18, 2)])],
    (7, 1): island(INK, -6, -6, 0.5) + island(DIM, 6, 6, 0.5) + [(ACCENT, arrow(14, 14, 20, 20, 2, 4))],
    (7, 2): area_tool("rect"),
    (7, 3): area_tool("circle"),
    (7, 4): area_tool("polyline"),
    (7, 5): area_tool("lasso"),
    (7, 6): brush(BLUE),
    (7, 8): brush(ACCENT),
    (7, 9): rectangularize("v"),
    (7, 10): rectangularize("h"),
    (7, 11): rectangularize(None),
    (8, 0): curved_arrow(True) + [(GREEN, [disc(16, 17, 3)])],
    (8, 2): [(INK, [rect(5, 6, 9, 26), rect(23, 6, 27, 26)]), (ACCENT, [disc(16, 11, 2.5), disc(16, 21, 2.5)])],
    (8, 3): [(INK, [ring(9, 16, 5, 2.5), ring(23, 16, 5, 2.5)]), (ACCENT, [line(14, 16, 18, 16, 3)])],
    (8, 4): [(INK, [ring(16, 16, 10, 2.5, 200, 340), ring(16, 16, 10, 2.5, 20, 160)]),
             (ACCENT, [rect(11, 14, 21, 25)] + [ring(16, 14, 4, 2, 0, 180)])],
    (8, 5): island(DIM) + [(ACCENT, [rect(9, 9, 15, 15), rect(17, 17, 23, 23)])],
    (8, 6): brush(RED),
    (8, 7): brush(GREEN),
    (8, 8): align("left"),
    (8, 9): align("right"),
    (9, 0): align("horizontal"),
    (9, 1): align("vertical"),
    (9, 2): [(INK, [rect(5, 14, 13, 22), rect(17, 10, 27, 26)]), (ACCENT, [line(4, 8, 28, 8, 2)])],
    (9, 5): [(INK, [ring(16, 16, 11, 2.5)]), (ACCENT, [disc(16, 16, 4)])],
    (9, 7): island(INK, -5, -5, 0.45) + island(INK, 5, -5, 0.45) + island(ACCENT, 0, 6, 0.45),
    (9, 8): align("top"),
    (9, 9): align("bottom"),
    (10, 0): [(DIM, [rect(4, 4, 20, 20)]), (ACCENT, frame(12, 12, 28, 28, 2))],
    (10, 1): page() + [(ACCENT, [rect(11, 14, 22, 16), rect(11, 19, 22, 21)])],
    (10, 2): [(INK, frame(7, 6, 25, 28, 2)), (ACCENT, [rect(12, 3, 20, 9)])],
    (10, 3): folder() + [(ACCENT, arrow(16, 23, 24, 15, 2, 4))],
    (10, 4): island(INK, -6, 0, 0.5) + island(ACCENT, 6, 0, 0.5),
    (10, 5): island(DIM) + plus(),
    (10, 6): island(DIM) + minus(),
    (10, 7): [(ACCENT, frame(4, 4, 28, 28, 2.5)), (INK, [rect(9, 9, 23, 23)])],
    (10, 8): [(DIM, [polygon([(4, 26), (16, 6), (28, 26)])]), (ACCENT, [line(16, 6, 16, 26, 2.5)])],
    (10, 9): grid(4, 4, 28, 28, 1, 1.5, DIM) + [(ACCENT, [rect(9, 9, 16, 16), rect(18, 18, 24, 24)])],
    (11, 1): [(INK, arrow(16, 16, 16, 3, 2, 5) + arrow(16, 16, 29, 16, 2, 5)), (ACCENT, [disc(16, 16, 3.5)]),
              (BLUE, [ring(16, 16, 9, 1.5, 190, 260)])],
    (11, 3): fit_grid("larger"),
    (11, 4): fit_grid("smaller"),
    (11, 5): fit_grid("closest"),
    (11, 6): [(INK, polyline([(4, 10), (16, 4), (28, 10), (28, 23), (16, 29), (4, 23), (4, 10)], 2)),
              (ACCENT, polyline([(4, 10), (16, 16), (28, 10)], 2) + [line(16, 16, 16, 29, 2)])],
    (12, 0): flip("h", "left"),
    (12, 1): flip("h", "mid"),
    (12, 2): flip("h", "right"),
    (12, 3): flip("v", "top"),
    (12, 4): flip("v", "mid"),
    (12, 5): flip("v", "bottom"),
}


# ---- rasterising and PNG writing ------------------------------------------------

def flatten(picture):
    """[(colour, [shape or list of shapes])] -> [(colour, shape)]."""
    for colour, parts in picture:
        for part in parts:
            if isinstance(part, list):
                for shape in part:
                    yield colour, shape
            else:
                yield colour, part


def draw_cell(pixels, width, row, column, picture):
    for colour, (box, inside) in flatten(picture):
        x0, y0 = max(0, int(box[0]) - 1), max(0, int(box[1]) - 1)
        x1, y1 = min(CELL, int(math.ceil(box[2])) + 1), min(CELL, int(math.ceil(box[3])) + 1)
        for y in range(y0, y1):
            for x in range(x0, x1):
                hits = sum(inside(x + (i + 0.5) / SAMPLES, y + (j + 0.5) / SAMPLES)
                           for i in range(SAMPLES) for j in range(SAMPLES))
                if hits == 0:
                    continue
                alpha = hits / (SAMPLES * SAMPLES)
                offset = ((row * CELL + y) * width + column * CELL + x) * 4
                old = pixels[offset:offset + 4]
                old_alpha = old[3] / 255
                out_alpha = alpha + old_alpha * (1 - alpha)
                for k in range(3):
                    blended = (colour[k] * alpha + old[k] * old_alpha * (1 - alpha)) / out_alpha
                    pixels[offset + k] = int(round(blended))
                pixels[offset + 3] = int(round(out_alpha * 255))


def write_png(path, width, height, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    stride = width * 4
    raw = b"".join(b"\0" + bytes(pixels[y * stride:(y + 1) * stride]) for y in range(height))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "AllIcons.png"
    width, height = COLUMNS * CELL, ROWS * CELL
    pixels = bytearray(width * height * 4)
    for (row, column), picture in sorted(ICONS.items()):
        draw_cell(pixels, width, row, column, picture)
    write_png(path, width, height, pixels)


if __name__ == "__main__":
    main()
