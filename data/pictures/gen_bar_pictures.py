#!/usr/bin/env python3
"""Draws the button bars' pictures and the zone tools' cursors.

The main toolbar's 14 pictures (80 x 52, 24-bit, on the button face): the figure fills the
upper 30 pixels, the lower part stays plain for the caption the bar writes there: "AUTOOCR" a
page with a green run arrow, "SCAN" a flatbed scanner, "SCFL" a folder with a page, "SORT"
three numbered bars, "OCR" a page of text lines under a magnifier, "globe" a blue globe,
"flatb00" and "file1" the two input sources (scanner, file), "anal00" and "anal01" a page
without and with its blocks marked, "auto00" and "lrn00" automatic (gear) and interactive
(book) learning, "format" a page of coloured lines, "scanset2" a scanner with a slider.
The tool palette's 12 (24 x 24): the selection arrow, text, graphic and table zone tools, page
analysis, deskew, the three zooms and the three rotations. The page selector's four (20 x 24):
"selpage", "selpagea" (the current page, lighter), "prevpage" and "nextpage" (triangles).
The cursors "hand" (an open hand), "poly" and "newcross" (a cross hair with a small polygon or
rectangle), 32 x 32, two colours. Everything is drawn from rectangles, lines and discs on a
pixel grid with gen_pictures's Picture, so the output is the same on every machine.
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from gen_pictures import BLACK, GREY, ICON_SIZE, WHITE, Picture, cursor_bytes, outline_shape  # noqa: E402

FACE = (192, 192, 192)
PAPER = (250, 250, 245)
INK = (40, 40, 40)
BLUE = (40, 90, 200)
GREEN = (40, 150, 60)
RED = (200, 40, 40)
YELLOW = (230, 190, 40)
DARK = (90, 90, 90)

TOOL_W, TOOL_H = 80, 52


def page(p, x0, y0, x1, y1, lines=True):
    p.rect(x0, y0, x1, y1, INK)
    p.rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, PAPER)
    if lines:
        for y in range(y0 + 4, y1 - 3, 4):
            p.rect(x0 + 3, y, x1 - 3, y + 1, GREY)


def scanner(p, cx, top):
    p.rect(cx - 18, top + 10, cx + 18, top + 24, DARK)
    p.rect(cx - 16, top + 12, cx + 16, top + 16, (170, 220, 240))
    p.rect(cx - 18, top + 6, cx + 18, top + 10, GREY)


def arrow_right(p, x, y, colour):
    p.rect(x, y - 2, x + 10, y + 2, colour)
    for i in range(6):
        p.rect(x + 10 + i, y - 6 + i, x + 11 + i, y + 7 - i, colour)


def toolbar_picture(name):
    p = Picture(TOOL_W, TOOL_H, FACE)
    cx = TOOL_W // 2
    if name == "AUTOOCR":
        page(p, cx - 16, 3, cx + 2, 28)
        arrow_right(p, cx + 2, 16, GREEN)
    elif name in ("SCAN", "flatb00"):
        scanner(p, cx, 2)
    elif name in ("SCFL", "file1"):
        p.rect(cx - 18, 8, cx + 18, 28, YELLOW)
        p.rect(cx - 18, 5, cx - 6, 8, YELLOW)
        page(p, cx - 8, 2, cx + 10, 22, lines=False)
        p.rect(cx - 18, 14, cx + 18, 28, (240, 205, 70))
    elif name == "SORT":
        for i in range(3):
            p.rect(cx - 14, 4 + 8 * i, cx + 14, 9 + 8 * i, BLUE)
            p.rect(cx - 12, 5 + 8 * i, cx - 10 + 2 * i, 8 + 8 * i, WHITE)
    elif name == "OCR":
        page(p, cx - 14, 2, cx + 8, 28)
        p.disc(cx + 8, 18, 7, INK)
        p.disc(cx + 8, 18, 5, (170, 220, 240))
        p.line(cx + 12, 23, cx + 18, 29, INK)
    elif name == "globe":
        p.disc(cx, 15, 12, BLUE)
        p.rect(cx - 8, 8, cx - 1, 14, GREEN)
        p.rect(cx + 2, 15, cx + 8, 22, GREEN)
        p.line(cx - 12, 15, cx + 12, 15, (150, 190, 240))
    elif name in ("anal00", "anal01"):
        page(p, cx - 12, 2, cx + 12, 29, lines=False)
        colour = RED if name == "anal01" else GREY
        for (x0, y0, x1, y1) in ((cx - 9, 5, cx + 9, 11), (cx - 9, 13, cx - 1, 26), (cx + 1, 13, cx + 9, 26)):
            p.rect(x0, y0, x1, y0 + 1, colour)
            p.rect(x0, y1 - 1, x1, y1, colour)
            p.rect(x0, y0, x0 + 1, y1, colour)
            p.rect(x1 - 1, y0, x1, y1, colour)
    elif name == "auto00":
        p.disc(cx, 15, 11, DARK)
        for (dx, dy) in ((0, -12), (0, 12), (-12, 0), (12, 0)):
            p.rect(cx + dx - 3, 15 + dy - 3, cx + dx + 3, 15 + dy + 3, DARK)
        p.disc(cx, 15, 5, FACE)
    elif name == "lrn00":
        p.rect(cx - 16, 5, cx, 27, RED)
        p.rect(cx, 5, cx + 16, 27, (160, 30, 30))
        p.rect(cx - 14, 7, cx - 1, 25, PAPER)
        p.rect(cx + 1, 7, cx + 14, 25, PAPER)
    elif name == "format":
        page(p, cx - 12, 2, cx + 12, 29, lines=False)
        for i, colour in enumerate((RED, BLUE, GREEN, INK, BLUE)):
            p.rect(cx - 9, 6 + 4 * i, cx + 9 - 3 * (i % 2), 8 + 4 * i, colour)
    elif name == "scanset2":
        scanner(p, cx - 4, 2)
        p.rect(cx + 16, 3, cx + 18, 28, INK)
        p.rect(cx + 13, 10, cx + 21, 14, RED)
    return p


def frame(p, x0, y0, x1, y1, colour):
    p.rect(x0, y0, x1, y0 + 1, colour)
    p.rect(x0, y1 - 1, x1, y1, colour)
    p.rect(x0, y0, x0 + 1, y1, colour)
    p.rect(x1 - 1, y0, x1, y1, colour)


def curved_arrow(p, clockwise, half):
    """A quarter (or half) turn arrow around the middle of a 24 x 24 picture."""
    from math import cos, sin, pi
    sweep = pi if half else pi / 2
    for i in range(40):
        a = -pi / 2 + (sweep * i / 39) * (1 if clockwise else -1)
        x, y = 12 + 7 * cos(a), 12 + 7 * sin(a)
        p.rect(round(x) - 1, round(y) - 1, round(x) + 1, round(y) + 1, BLUE)
    a = -pi / 2 + sweep * (1 if clockwise else -1)
    hx, hy = round(12 + 7 * cos(a)), round(12 + 7 * sin(a))
    p.disc(hx, hy, 3, RED)


def palette_picture(name):
    p = Picture(24, 24, FACE)
    if name == "arrow":
        for i in range(12):
            p.rect(7, 4 + i, 8 + i * 2 // 3, 5 + i, INK)
        p.line(10, 14, 14, 20, INK)
        p.line(11, 14, 15, 20, INK)
    elif name in ("texttool", "graptool", "tabltool"):
        frame(p, 3, 3, 21, 21, BLUE)
        if name == "texttool":
            for y in (7, 11, 15):
                p.rect(6, y, 18, y + 2, INK)
        elif name == "graptool":
            p.disc(15, 8, 2, YELLOW)
            for i in range(8):
                p.rect(6 + i, 18 - i, 18 - i // 2, 19 - i, GREEN)
        else:
            for x in (9, 15):
                p.rect(x, 4, x + 1, 20, INK)
            for y in (9, 15):
                p.rect(4, y, 20, y + 1, INK)
    elif name == "doblocks":
        page(p, 4, 2, 20, 22, lines=False)
        frame(p, 6, 4, 18, 9, RED)
        frame(p, 6, 11, 18, 20, RED)
    elif name == "dodeskew":
        for i in range(14):
            p.rect(5 + i, 8 + i // 3, 6 + i, 16 + i // 3, INK if i in (0, 13) else PAPER)
        p.line(5, 8, 18, 12, INK)
        p.line(5, 16, 18, 20, INK)
    elif name == "v_fit":
        frame(p, 2, 2, 22, 22, INK)
        page(p, 7, 5, 17, 19, lines=False)
    elif name == "v_width":
        page(p, 2, 6, 22, 18, lines=False)
        p.rect(5, 11, 19, 13, BLUE)
    elif name == "v_100":
        p.rect(5, 6, 7, 18, INK)
        p.rect(11, 9, 13, 11, INK)
        p.rect(11, 14, 13, 16, INK)
        p.rect(17, 6, 19, 18, INK)
    elif name == "rot270":
        curved_arrow(p, False, False)
    elif name == "rot90":
        curved_arrow(p, True, False)
    elif name == "rot180":
        curved_arrow(p, True, True)
    return p


def selector_picture(name):
    p = Picture(20, 24, (255, 250, 210) if name == "selpagea" else FACE)
    if name in ("prevpage", "nextpage"):
        for i in range(7):
            x = 7 + i if name == "prevpage" else 13 - i
            p.rect(x, 12 - i, x + 1, 13 + i, INK)
    return p


def cursor(name):
    on = [[None] * ICON_SIZE for _ in range(ICON_SIZE)]

    def fill(x0, y0, x1, y1, colour=WHITE):
        for y in range(y0, y1):
            for x in range(x0, x1):
                on[y][x] = colour

    if name == "hand":
        for (x0, y0, x1, y1) in ((8, 14, 24, 28), (8, 5, 11, 15), (12, 3, 15, 15), (16, 4, 19, 15), (20, 7, 23, 15),
                                 (4, 13, 8, 19)):
            fill(x0, y0, x1, y1)
        outline_shape(on)
        return cursor_bytes(on, 16, 16)
    fill(15, 2, 16, 29, BLACK)
    fill(2, 15, 29, 16, BLACK)
    if name == "newcross":
        fill(19, 19, 29, 20, BLACK), fill(19, 26, 29, 27, BLACK)
        fill(19, 19, 20, 27, BLACK), fill(28, 19, 29, 27, BLACK)
    else:  # "poly": an L-shaped outline
        fill(19, 19, 29, 20, BLACK), fill(19, 19, 20, 29, BLACK), fill(19, 28, 24, 29, BLACK)
        fill(24, 24, 25, 29, BLACK), fill(24, 24, 29, 25, BLACK), fill(28, 19, 29, 25, BLACK)
    return cursor_bytes(on, 15, 15)


TOOLBAR = ["AUTOOCR", "SCAN", "SCFL", "SORT", "OCR", "globe", "flatb00", "file1", "anal00", "anal01", "auto00",
           "lrn00", "format", "scanset2"]
PALETTE = ["arrow", "texttool", "graptool", "tabltool", "doblocks", "dodeskew", "v_fit", "v_width", "v_100",
           "rot270", "rot90", "rot180"]
SELECTOR = ["selpage", "selpagea", "prevpage", "nextpage"]
CURSORS = ["hand", "poly", "newcross"]


def main(out_dir):
    out = Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)
    for name in TOOLBAR:
        (out / f"tb_{name.lower()}.bmp").write_bytes(toolbar_picture(name).bmp())
    for name in PALETTE:
        (out / f"pal_{name}.bmp").write_bytes(palette_picture(name).bmp())
    for name in SELECTOR:
        (out / f"{name}.bmp").write_bytes(selector_picture(name).bmp())
    for name in CURSORS:
        (out / f"cur_{name}.cur").write_bytes(cursor(name))


if __name__ == "__main__":
    main(sys.argv[1])
