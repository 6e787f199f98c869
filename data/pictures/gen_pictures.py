#!/usr/bin/env python3
"""Draws the program's pictures as 24-bit BMP files: the recognition animation's frames.

CAR<f>0<s> (frame f 1-4, step s 1-6): a small car driving left to right across a 120 x 50
picture, one sixth of the way a step; its wheels turn by a spoke a step and each frame
paints the body another colour. KEYB0<s> (step s 1-6): a keyboard of three rows of keys,
with the key of the step pressed (darker and lower). "null_bck.bmp": what the page view shows
while no page is loaded, a blank sheet with a folded corner and faint lines on a blue-grey
ground, 250 x 350 pixels (the proportions of a page). "bird.ico": the program's icon, a bird
in flight drawn on a transparent 32 x 32 grid (32-bit colour with its AND mask); "update.ico": the
updater's icon, an arrow into a box. FMTOPT1-3: the Text format dialog's three layout modes on a
small page. "firstsplash.bmp" (the start-up picture) and
"splash.bmp" (the About box's ground, 256 colours with a used-colours field of 0, every other
picture 24-bit): a page with lines of text and the bird on a blue band at the right, the left
part white for the version lines. "wizard1.bmp" to "wizard6.bmp": the wizard's page pictures, a
blue-grey panel with the step's figure (page, scanner, glass, globe, sheet, check mark).
"webhand.cur": a pointing hand of 32 x 32, black outline on white, hot spot at the fingertip.
Everything is drawn from rectangles
and discs on a pixel grid, so the output is the same on every machine.
"""
import struct
import sys
from math import cos, sin, pi
from pathlib import Path

WIDTH, HEIGHT = 120, 50
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
GREY = (128, 128, 128)
ROAD = (96, 96, 96)
BODIES = [(200, 30, 30), (30, 90, 200), (30, 150, 60), (220, 160, 20)]  # one colour per frame
WINDOW = (170, 220, 240)
KEY = (225, 225, 225)
KEY_DOWN = (120, 120, 120)


class Picture:
    def __init__(self, width=WIDTH, height=HEIGHT, ground=WHITE):
        self.width, self.height = width, height
        self.px = [[ground] * width for _ in range(height)]

    def rect(self, x0, y0, x1, y1, colour):
        """Fills x0 <= x < x1, y0 <= y < y1 (clipped)."""
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                self.px[y][x] = colour

    def disc(self, cx, cy, r, colour):
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                if 0 <= x < self.width and 0 <= y < self.height and (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.px[y][x] = colour

    def line(self, x0, y0, x1, y1, colour):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            x = round(x0 + (x1 - x0) * i / n)
            y = round(y0 + (y1 - y0) * i / n)
            if 0 <= x < self.width and 0 <= y < self.height:
                self.px[y][x] = colour

    def bmp(self):
        """A bottom-up 24-bit BMP, rows padded to 4 bytes."""
        stride = (self.width * 3 + 3) // 4 * 4
        rows = b""
        for y in range(self.height - 1, -1, -1):
            row = b"".join(bytes((b, g, r)) for (r, g, b) in self.px[y])
            rows += row + b"\0" * (stride - len(row))
        header = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
        info = struct.pack("<IiiHHIIiiII", 40, self.width, self.height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
        return header + info + rows

    def bmp8(self):
        """A bottom-up 8-bit BMP whose colour table holds the picture's colours padded to 256
        entries, with a used-colours field of 0 (so the reader takes 256 from the bit count)."""
        colours = sorted({c for row in self.px for c in row})
        assert len(colours) <= 256, "a 256-colour picture with more colours"
        index = {c: i for i, c in enumerate(colours)}
        table = b"".join(bytes((b, g, r, 0)) for (r, g, b) in colours) + b"\0" * 4 * (256 - len(colours))
        stride = (self.width + 3) // 4 * 4
        rows = b""
        for y in range(self.height - 1, -1, -1):
            row = bytes(index[c] for c in self.px[y])
            rows += row + b"\0" * (stride - len(row))
        offset = 54 + len(table)
        header = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
        info = struct.pack("<IiiHHIIiiII", 40, self.width, self.height, 1, 8, 0, len(rows), 2835, 2835, 0, 0)
        return header + info + table + rows


def car(frame, step):
    p = Picture()
    p.rect(0, 44, WIDTH, 47, ROAD)
    x = 4 + (step - 1) * 14  # the car's left edge
    body = BODIES[frame - 1]
    p.rect(x, 24, x + 44, 38, body)          # body
    p.rect(x + 10, 14, x + 32, 24, body)     # cabin
    p.rect(x + 13, 16, x + 20, 23, WINDOW)   # windows
    p.rect(x + 22, 16, x + 29, 23, WINDOW)
    p.rect(x + 41, 27, x + 44, 30, (255, 240, 120))  # headlight
    for wx in (x + 10, x + 34):
        p.disc(wx, 38, 6, BLACK)
        p.disc(wx, 38, 3, GREY)
        a = (step - 1) * pi / 6
        p.line(wx, 38, round(wx + 5 * cos(a)), round(38 + 5 * sin(a)), WHITE)
    return p


def keyboard(step):
    p = Picture()
    p.rect(4, 6, 116, 46, GREY)
    for row in range(3):
        for col in range(10):
            x0, y0 = 8 + col * 11, 10 + row * 12
            pressed = row == 1 and col == 1 + step  # the step's key, along the middle row
            p.rect(x0, y0 + (1 if pressed else 0), x0 + 9, y0 + 10, KEY_DOWN if pressed else KEY)
    return p


NULL_GROUND = (200, 210, 225)
SHEET_LINE = (215, 215, 215)


def null_background():
    """A blank sheet (white, a grey shadow, the top-right corner folded) on a blue-grey ground."""
    p = Picture(250, 350, NULL_GROUND)
    p.rect(36, 36, 222, 326, (150, 160, 175))  # shadow
    p.rect(30, 30, 216, 320, WHITE)             # sheet
    for i in range(30):                         # folded corner: the ground shows above the fold
        p.rect(216 - 30 + i, 30, 216, 30 + i, NULL_GROUND)
        p.rect(186 + i, 30 + i, 187 + i, 60, (225, 225, 225))
    for y in range(80, 300, 16):                # faint lines of text
        p.rect(50, y, 196 if (y // 16) % 4 else 140, y + 4, SHEET_LINE)
    return p


INK = (60, 60, 60)
PAPER_EDGE = (160, 160, 160)
PHOTO = (90, 150, 210)


def format_option(mode):
    """The Text format dialog's layout modes on a small page: 1 body text (plain lines), 2 the
    words and paragraphs kept (a heading, indented paragraphs), 3 the source recreated (two
    columns and a picture)."""
    p = Picture()
    p.rect(30, 2, 90, 48, PAPER_EDGE)
    p.rect(31, 3, 89, 47, WHITE)
    if mode == 1:
        for i, width in enumerate((50, 46, 52, 40, 50, 48, 30, 50, 44, 36)):
            p.rect(34, 6 + i * 4, 34 + width, 8 + i * 4, INK)
    elif mode == 2:
        p.rect(34, 6, 70, 9, BLACK)  # the heading
        for top in (13, 29):
            for i, width in enumerate((46, 50, 50, 32)):
                x = 38 if i == 0 else 34
                p.rect(x, top + i * 4, x + width - (x - 34), top + 2 + i * 4, INK)
    else:
        p.rect(34, 6, 86, 9, BLACK)
        p.rect(34, 12, 58, 27, PHOTO)  # the picture
        for i in range(9):
            if i >= 4:
                p.rect(34, 13 + i * 4, 58, 15 + i * 4, INK)
            p.rect(62, 13 + i * 4, 86, 15 + i * 4, INK)
    return p


ICON_SIZE = 32
BIRD = (40, 70, 160)
BEAK = (240, 170, 20)


def bird_icon():
    """A 32 x 32 icon file: a body, two raised wings, a tail and a beak; outside them transparent."""
    on = [[None] * ICON_SIZE for _ in range(ICON_SIZE)]

    def put(x, y, colour):
        if 0 <= x < ICON_SIZE and 0 <= y < ICON_SIZE:
            on[y][x] = colour

    for y in range(ICON_SIZE):
        for x in range(ICON_SIZE):
            if ((x - 15) / 9.0) ** 2 + ((y - 19) / 4.5) ** 2 <= 1:  # body
                put(x, y, BIRD)
    for i in range(12):  # wings rising from the body's back
        for t in range(3):
            put(10 + i // 2 - t, 16 - i, BIRD)
            put(16 + i // 2 + t, 16 - i, BIRD)
    for i in range(5):  # tail
        for t in range(-i // 2, i // 2 + 1):
            put(5 - i, 19 + t, BIRD)
    for x in range(24, 29):  # beak
        put(x, 18, BEAK)
    put(21, 17, (255, 255, 255))  # eye
    return icon_file(on)


BOX = (150, 110, 60)
ARROW = (30, 150, 60)


def update_icon():
    """The updater's 32 x 32 icon: a green arrow pointing down into an open brown box."""
    on = [[None] * ICON_SIZE for _ in range(ICON_SIZE)]
    for y in range(18, 30):  # the box, open at the top
        for x in range(4, 28):
            if y >= 27 or x < 7 or x >= 25:
                on[y][x] = BOX
    for y in range(2, 14):  # the arrow's shaft
        for x in range(13, 19):
            on[y][x] = ARROW
    for i in range(8):  # its head
        for x in range(8 + i, 24 - i):
            on[14 + i][x] = ARROW
    return icon_file(on)


def icon_file(on):
    """A 32 x 32 icon file of 32-bit colour from a grid of colours (None: transparent)."""
    xor = b""
    for y in range(ICON_SIZE - 1, -1, -1):
        for x in range(ICON_SIZE):
            c = on[y][x]
            xor += bytes((c[2], c[1], c[0], 255)) if c else b"\0\0\0\0"
    mask = b""
    for y in range(ICON_SIZE - 1, -1, -1):
        bits = 0
        for x in range(ICON_SIZE):
            bits = bits << 1 | (0 if on[y][x] else 1)
        mask += struct.pack(">I", bits)
    info = struct.pack("<IiiHHIIiiII", 40, ICON_SIZE, 2 * ICON_SIZE, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = info + xor + mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", ICON_SIZE, ICON_SIZE, 0, 0, 1, 32, len(image), 22)
    return directory + image


SPLASH_BAND = (40, 70, 160)
SPLASH_BAND_LIGHT = (90, 130, 210)


def splash(width, height):
    """White on the left for the version lines; on the right a blue band in steps with a page
    of text lines and the bird's silhouette above it."""
    p = Picture(width, height, WHITE)
    band = width * 5 // 12
    x0 = width - band
    for i in range(8):  # a stepped gradient, lighter towards the text
        shade = tuple(SPLASH_BAND_LIGHT[k] + (SPLASH_BAND[k] - SPLASH_BAND_LIGHT[k]) * i // 7 for k in range(3))
        p.rect(x0 + band * i // 8, 0, x0 + band * (i + 1) // 8, height, shade)
    px0, py0 = x0 + band // 5, height // 3
    p.rect(px0 + 4, py0 + 4, width - band // 5 + 4, height - 16 + 4, (20, 40, 100))
    p.rect(px0, py0, width - band // 5, height - 16, WHITE)
    for y in range(py0 + 10, height - 24, 9):
        p.rect(px0 + 8, y, width - band // 5 - (8 if (y // 9) % 3 else 30), y + 3, (170, 170, 170))
    cx, cy = x0 + band // 2, height // 6
    for y in range(height):
        for x in range(x0, width):
            if ((x - cx) / 18.0) ** 2 + ((y - cy) / 8.0) ** 2 <= 1:
                p.px[y][x] = WHITE
    for i in range(20):
        for t in range(3):
            p.rect(cx - 14 + i // 2 - t, cy - 4 - i, cx - 13 + i // 2 - t, cy - 3 - i, WHITE)
            p.rect(cx - 2 + i // 2 + t, cy - 4 - i, cx - 1 + i // 2 + t, cy - 3 - i, WHITE)
    return p


WIZ_W, WIZ_H = 120, 200
WIZ_GROUND = (190, 205, 225)


def wizard(step):
    """The wizard page's picture: a panel with the step's figure in its middle."""
    p = Picture(WIZ_W, WIZ_H, WIZ_GROUND)
    p.rect(0, WIZ_H - 30, WIZ_W, WIZ_H, (150, 170, 200))
    cx, cy = WIZ_W // 2, WIZ_H // 2 - 10
    if step == 1:  # a page
        p.rect(cx - 30, cy - 40, cx + 30, cy + 40, WHITE)
        for y in range(cy - 30, cy + 30, 8):
            p.rect(cx - 22, y, cx + 22, y + 3, GREY)
    elif step == 2:  # a flatbed scanner with a sheet going in
        p.rect(cx - 45, cy + 5, cx + 45, cy + 30, (90, 90, 100))
        p.rect(cx - 40, cy + 10, cx + 40, cy + 14, (170, 220, 240))
        p.rect(cx - 25, cy - 40, cx + 25, cy + 5, WHITE)
    elif step == 3:  # the scanner's glass with a light bar
        p.rect(cx - 45, cy - 30, cx + 45, cy + 30, (90, 90, 100))
        p.rect(cx - 40, cy - 25, cx + 40, cy + 25, (170, 220, 240))
        p.rect(cx - 40, cy - 2, cx + 40, cy + 2, (255, 240, 120))
    elif step == 4:  # a globe
        p.disc(cx, cy, 36, (60, 120, 200))
        p.disc(cx - 10, cy - 8, 12, (60, 160, 80))
        p.disc(cx + 14, cy + 12, 9, (60, 160, 80))
    elif step == 5:  # a sheet with a bold first line
        p.rect(cx - 30, cy - 40, cx + 30, cy + 40, WHITE)
        p.rect(cx - 22, cy - 32, cx + 22, cy - 24, BLACK)
        for y in range(cy - 16, cy + 30, 8):
            p.rect(cx - 22, y, cx + 22, y + 3, GREY)
    else:  # a check mark
        for i in range(16):
            p.rect(cx - 30 + i, cy + i - 4, cx - 24 + i, cy + i + 4, (30, 150, 60))
        for i in range(40):
            p.rect(cx - 14 + i, cy + 12 - i, cx - 8 + i, cy + 20 - i, (30, 150, 60))
    return p


def webhand_cursor():
    """A 32 x 32 two-colour cursor: a hand pointing up with its forefinger; hot spot (9, 1)."""
    on = [[None] * ICON_SIZE for _ in range(ICON_SIZE)]
    shape = [(7, 0, 12, 14), (12, 10, 16, 16), (16, 11, 20, 17), (20, 12, 24, 18), (3, 13, 7, 20),
             (6, 14, 25, 27), (9, 27, 23, 31)]
    for (x0, y0, x1, y1) in shape:
        for y in range(y0, y1):
            for x in range(x0, x1):
                on[y][x] = WHITE
    outline_shape(on)
    return cursor_bytes(on, 9, 1)


def outline_shape(on):
    """Blackens every shape pixel of the 32 x 32 grid that lies next to an empty one."""
    for y in range(ICON_SIZE):
        for x in range(ICON_SIZE):
            if on[y][x] and any(not (0 <= x + dx < ICON_SIZE and 0 <= y + dy < ICON_SIZE) or
                                on[y + dy][x + dx] is None for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                on[y][x] = BLACK


def cursor_bytes(on, hot_x, hot_y):
    """A 32 x 32 two-colour cursor file of the grid `on` (WHITE, BLACK, or None where clear)."""
    xor = b""
    mask = b""
    for y in range(ICON_SIZE - 1, -1, -1):
        xbits = mbits = 0
        for x in range(ICON_SIZE):
            xbits = xbits << 1 | (1 if on[y][x] == WHITE else 0)
            mbits = mbits << 1 | (0 if on[y][x] else 1)
        xor += struct.pack(">I", xbits)
        mask += struct.pack(">I", mbits)
    info = struct.pack("<IiiHHIIiiII", 40, ICON_SIZE, 2 * ICON_SIZE, 1, 1, 0, len(xor) + len(mask), 0, 0, 2, 0)
    image = info + b"\0\0\0\0\xff\xff\xff\0" + xor + mask
    directory = struct.pack("<HHH", 0, 2, 1) + struct.pack("<BBBBHHII", ICON_SIZE, ICON_SIZE, 2, 0, hot_x, hot_y, len(image), 22)
    return directory + image


def main(out_dir):
    out = Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)
    for frame in range(1, 5):
        for step in range(1, 7):
            (out / f"car{frame}0{step}.bmp").write_bytes(car(frame, step).bmp())
    for step in range(1, 7):
        (out / f"keyb0{step}.bmp").write_bytes(keyboard(step).bmp())
    (out / "bird.ico").write_bytes(bird_icon())
    (out / "null_bck.bmp").write_bytes(null_background().bmp())
    (out / "update.ico").write_bytes(update_icon())
    for mode in range(1, 4):
        (out / f"fmtopt{mode}.bmp").write_bytes(format_option(mode).bmp())
    (out / "firstsplash.bmp").write_bytes(splash(360, 260).bmp())
    (out / "splash.bmp").write_bytes(splash(360, 260).bmp8())
    for step in range(1, 7):
        (out / f"wizard{step}.bmp").write_bytes(wizard(step).bmp())
    (out / "webhand.cur").write_bytes(webhand_cursor())


if __name__ == "__main__":
    main(sys.argv[1])
