#!/usr/bin/env python3
"""Draws Tessora's numbered-grid texture: 1024 x 1024 pixels, 10 x 10 cells
numbered 0 to 99 from the top left, in two alternating shades with a line
every cell and a finer line every tenth of a cell, so that stretch and
orientation of UVs read at a glance. Standard library only: the script writes
a binary PPM, which ImageMagick turns into the JPEG the viewports load:
    python3 make-numbered-grid.py grid.ppm && convert grid.ppm -quality 85 numberedGrid.jpg
"""
import sys

SIZE = 1024
CELLS = 10
SHADES = ((236, 236, 236), (196, 210, 228))
FINE = (160, 160, 170)
LINE = (40, 40, 48)
DIGIT_INK = (30, 30, 36)

# 5 x 7 digits, one string per row, '#' for ink.
DIGITS = {
    "0": [" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "],
    "1": ["  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    "2": [" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"],
    "3": ["#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "],
    "4": ["   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "],
    "5": ["#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "],
    "6": ["  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "],
    "7": ["#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "],
    "8": [" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "],
    "9": [" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "],
}
SCALE = 5  # pixels per font dot


def cell_colour(x, y):
    cell = SIZE // CELLS
    cx, cy = x // cell, y // cell
    fine = cell // 10
    if x % cell in (0, cell - 1) or y % cell in (0, cell - 1):
        return LINE
    if x % fine == 0 or y % fine == 0:
        return FINE
    return SHADES[(cx + cy) % 2]


def main(path):
    pixels = [[cell_colour(x, y) for x in range(SIZE)] for y in range(SIZE)]
    cell = SIZE // CELLS
    for number in range(CELLS * CELLS):
        row, column = divmod(number, CELLS)
        text = str(number)
        width = len(text) * 6 * SCALE - SCALE
        left = column * cell + (cell - width) // 2
        top = row * cell + (cell - 7 * SCALE) // 2
        for i, digit in enumerate(text):
            for dy, line in enumerate(DIGITS[digit]):
                for dx, dot in enumerate(line):
                    if dot != "#":
                        continue
                    for py in range(SCALE):
                        for px in range(SCALE):
                            x = left + (i * 6 + dx) * SCALE + px
                            y = top + dy * SCALE + py
                            pixels[y][x] = DIGIT_INK
    with open(path, "wb") as out:
        out.write(b"P6 %d %d 255\n" % (SIZE, SIZE))
        out.write(bytes(v for row in pixels for p in row for v in p))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "grid.ppm")
