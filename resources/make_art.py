#!/usr/bin/env python3
"""Draws the notifier's icons and pictures and writes them as .ico and .bmp.

    python3 resources/make_art.py [--out DIR] [--check]

Everything is drawn here from simple shapes in the 16 standard colours, so the
files can be rebuilt from this script alone. --check only verifies the
pictures' flood-fill areas (see check_fill_areas) and writes nothing.

The motif: a rural mailbox on a post. No mail: door shut, flag down. New mail:
flag up and a letter leaning against the post.
"""
import argparse
import math
import os
import struct
import sys

# The 16 standard colours in their usual palette order (R, G, B).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = range(8)
GREY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(8, 16)
CLEAR = -1  # transparent (icons only)

# Pixels the notifier flood-fills with the state colour (x, y from the top
# left): the no-mail picture at its corner, the new-mail picture at its
# corner and in the gap behind the letter.
FILL_POINTS = {"nomail": [(0, 0)], "mail": [(0, 0), (32, 77)]}


class Canvas:
    def __init__(self, size, background):
        self.w = self.h = size
        self.px = [[background] * size for _ in range(size)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        """Fills x0..x1, y0..y1 inclusive."""
        for y in range(max(0, y0), min(self.h, y1 + 1)):
            for x in range(max(0, x0), min(self.w, x1 + 1)):
                self.px[y][x] = c

    def framed_rect(self, x0, y0, x1, y1, fill, edge=BLACK, width=1):
        self.rect(x0, y0, x1, y1, edge)
        self.rect(x0 + width, y0 + width, x1 - width, y1 - width, fill)

    def disc(self, cx, cy, r, c):
        """Pixels whose centres lie within r of (cx, cy)."""
        for y in range(self.h):
            for x in range(self.w):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.px[y][x] = c

    def polygon(self, pts, c):
        """Pixels whose centres lie inside the polygon (even-odd rule)."""
        n = len(pts)
        for y in range(self.h):
            py = y + 0.5
            for x in range(self.w):
                px = x + 0.5
                inside = False
                for i in range(n):
                    (ax, ay), (bx, by) = pts[i], pts[(i + 1) % n]
                    if (ay > py) != (by > py):
                        if px < ax + (py - ay) * (bx - ax) / (by - ay):
                            inside = not inside
                if inside:
                    self.px[y][x] = c

    def line(self, a, b, c, width):
        """A straight stroke of the given width with square ends."""
        (ax, ay), (bx, by) = a, b
        length = math.hypot(bx - ax, by - ay)
        nx, ny = -(by - ay) / length * width / 2, (bx - ax) / length * width / 2
        self.polygon([(ax + nx, ay + ny), (bx + nx, by + ny),
                      (bx - nx, by - ny), (ax - nx, ay - ny)], c)


class Frame:
    """Maps local (u, v) coordinates of a tilted rectangle onto the canvas:
    origin at `origin`, u along `u_dir`, v perpendicular to it."""

    def __init__(self, origin, u_dir):
        self.ox, self.oy = origin
        length = math.hypot(*u_dir)
        self.ux, self.uy = u_dir[0] / length, u_dir[1] / length
        self.vx, self.vy = self.uy, -self.ux  # 90 degrees towards the top

    def at(self, u, v):
        return (self.ox + u * self.ux + v * self.vx,
                self.oy + u * self.uy + v * self.vy)

    def quad(self, u0, v0, u1, v1):
        return [self.at(u0, v0), self.at(u1, v0), self.at(u1, v1), self.at(u0, v1)]


# ---------------------------------------------------------------- pictures

def draw_picture(new_mail):
    """96 x 96 picture on white; the surrounding white is flood-filled."""
    cv = Canvas(96, WHITE)
    # Grass under the post, kept clear of the edges so the white around it
    # stays one area.
    cv.framed_rect(8, 85, 87, 90, GREEN)
    cv.rect(9, 86, 86, 86, LIME)
    # Post.
    cv.framed_rect(40, 56, 53, 88, MAROON, width=2)
    cv.rect(43, 58, 44, 86, OLIVE)
    draw_box_96(cv)
    if new_mail:
        draw_raised_flag_96(cv)
        draw_letter_96(cv)
    else:
        draw_lowered_flag_96(cv)
    return cv


def draw_box_96(cv):
    # Body: a long half-round box seen from the front left, its back end
    # rounded at the top.
    cv.rect(20, 20, 76, 61, BLACK)
    cv.disc(76, 32, 12, BLACK)
    cv.rect(76, 32, 88, 61, BLACK)
    cv.rect(20, 23, 76, 58, SILVER)
    cv.disc(76, 32, 9, SILVER)
    cv.rect(76, 32, 85, 58, SILVER)
    cv.rect(22, 51, 85, 58, GREY)          # shade along the bottom
    cv.rect(24, 26, 74, 27, WHITE)         # highlight along the top
    # Door: an arch on the front.
    cv.rect(6, 34, 36, 61, BLACK)
    cv.disc(21, 35, 15, BLACK)
    cv.rect(9, 35, 33, 58, GREY)
    cv.disc(21, 35, 12, GREY)
    cv.framed_rect(31, 38, 37, 44, SILVER)  # latch


def draw_lowered_flag_96(cv):
    cv.framed_rect(48, 40, 74, 45, RED)        # arm, lying along the box
    cv.framed_rect(46, 32, 60, 49, RED, width=2)
    cv.rect(49, 35, 57, 36, MAROON)
    cv.framed_rect(70, 39, 76, 46, GREY)       # pivot


def draw_raised_flag_96(cv):
    cv.framed_rect(68, 6, 74, 45, RED)         # arm, upright
    cv.framed_rect(50, 4, 72, 20, RED, width=2)
    cv.rect(53, 7, 69, 8, MAROON)
    cv.framed_rect(67, 39, 75, 46, GREY)       # pivot


def draw_letter_96(cv):
    # Leaning against the left of the post, bottom edge on the grass; the
    # white gap between its back, the post and the grass is a fill area.
    fr = Frame(origin=(18, 86), u_dir=(23, -30))
    length, height = 38, 23
    cv.polygon(fr.quad(0, 0, length, height), BLACK)
    cv.polygon(fr.quad(2, 2, length - 2, height - 2), WHITE)
    # The flap: two strokes meeting below the middle.
    mid = fr.at(length * 0.5, height * 0.45)
    cv.line(fr.at(2, height - 2), mid, BLACK, 1.6)
    cv.line(fr.at(length - 2, height - 2), mid, BLACK, 1.6)
    cv.polygon(fr.quad(length - 10, 4, length - 4, 10), RED)  # stamp


# ------------------------------------------------------------------- icons

def draw_icon32(new_mail):
    cv = Canvas(32, CLEAR)
    cv.framed_rect(13, 19, 18, 31, MAROON)     # post
    cv.rect(14, 20, 14, 30, OLIVE)
    # Body.
    cv.rect(7, 6, 27, 20, BLACK)
    cv.rect(28, 8, 29, 20, BLACK)
    cv.set(28, 7, BLACK)
    cv.rect(8, 7, 27, 19, SILVER)
    cv.rect(28, 9, 28, 19, SILVER)
    cv.rect(8, 17, 28, 19, GREY)
    cv.rect(9, 8, 26, 8, WHITE)
    # Door arch.
    cv.rect(1, 10, 12, 20, BLACK)
    cv.rect(3, 7, 10, 9, BLACK)
    cv.rect(2, 8, 11, 9, BLACK)
    cv.rect(2, 10, 11, 19, GREY)
    cv.rect(4, 8, 9, 9, GREY)
    cv.rect(3, 9, 10, 9, GREY)
    cv.framed_rect(10, 12, 13, 15, SILVER)     # latch
    if new_mail:
        cv.framed_rect(23, 1, 25, 16, RED)     # arm upright
        cv.framed_rect(16, 1, 24, 7, RED)      # flag
        cv.framed_rect(22, 13, 26, 17, GREY)   # pivot
        draw_letter32(cv)
    else:
        cv.framed_rect(15, 12, 25, 14, RED)    # arm lying down
        cv.framed_rect(14, 10, 19, 16, RED)
        cv.framed_rect(23, 11, 27, 15, GREY)
    return cv


def draw_letter32(cv):
    # Upright envelope leaning on the post.
    cv.framed_rect(0, 20, 14, 30, WHITE)
    for i in range(6):                         # flap
        cv.set(1 + i, 21 + i, BLACK)
        cv.set(13 - i, 21 + i, BLACK)
    cv.set(7, 26, BLACK)
    cv.rect(11, 22, 12, 23, RED)               # stamp


def draw_icon16(new_mail):
    rows_nomail = [
        "................",
        "................",
        "................",
        "................",
        "...KKKKKKKKKK...",
        "..KGGKWWWWWWSK..",
        ".KGGGGKSSSSSSSK.",
        ".KGGGGKRRRRRKSK.",
        ".KGGGSKRRRRRKSK.",
        ".KGGGGKSSSSSSSK.",
        ".KGGGGKGGGGGGGK.",
        ".KGGGGKGGGGGGGK.",
        ".KKKKKKKKKKKKKK.",
        "......KMOK......",
        "......KMOK......",
        "......KKKK......",
    ]
    rows_newmail = [
        ".....KKKKKKK....",
        ".....KRRRRRK....",
        ".....KRRRRRK....",
        ".....KKKKKRK....",
        "...KKKKKKKRKK...",
        "..KGGKWWWKRKSK..",
        ".KGGGGKSSKRKSSK.",
        ".KGGGGKSSKRKSSK.",
        ".KGGGSKSSKKKSSK.",
        ".KGGGGKSSSSSSSK.",
        ".KGGGGKGGGGGGGK.",
        "KKKKKKKGGGGGGGK.",
        "KKWWWKKKKKKKKKK.",
        "KWKKKWKMOK......",
        "KWWWWWKMOK......",
        "KKKKKKKKKK......",
    ]
    return grid_canvas(rows_newmail if new_mail else rows_nomail)


def draw_error16():
    """The no-mail icon with a red badge and a white exclamation mark: the
    last polls failed."""
    cv = draw_icon16(False)
    badge = [
        "..KKK..",
        ".KRWRK.",
        "KRRWRRK",
        "KRRWRRK",
        "KRRRRRK",
        "KRRWRRK",
        ".KRRRK.",
        "..KKK..",
    ]
    for y, row in enumerate(badge):
        for x, letter in enumerate(row):
            if letter != ".":
                cv.set(9 + x, 8 + y, GRID_COLOURS[letter])
    return cv


GRID_COLOURS = {".": CLEAR, "K": BLACK, "W": WHITE, "S": SILVER, "G": GREY,
                "R": RED, "M": MAROON, "O": OLIVE}


def grid_canvas(rows, colours=GRID_COLOURS, background=CLEAR):
    """A square picture from rows of one letter per pixel."""
    cv = Canvas(len(rows), background)
    for y, row in enumerate(rows):
        assert len(row) == cv.w, row
        for x, ch in enumerate(row):
            cv.px[y][x] = colours[ch]
    return cv


# ----------------------------------------------------------- file formats

def palette_bytes():
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)


def dib_4bpp_rows(cv):
    """Bottom-up 4-bit rows, each padded to 4 bytes; CLEAR becomes black."""
    stride = (cv.w * 4 + 31) // 32 * 4
    out = bytearray()
    for y in range(cv.h - 1, -1, -1):
        row = bytearray(stride)
        for x in range(cv.w):
            c = max(cv.px[y][x], 0)
            row[x // 2] |= c << 4 if x % 2 == 0 else c
        out += row
    return bytes(out)


def mask_rows(cv):
    """Bottom-up 1-bit AND mask: 1 where the icon is transparent."""
    stride = (cv.w + 31) // 32 * 4
    out = bytearray()
    for y in range(cv.h - 1, -1, -1):
        row = bytearray(stride)
        for x in range(cv.w):
            if cv.px[y][x] == CLEAR:
                row[x // 8] |= 0x80 >> (x % 8)
        out += row
    return bytes(out)


def bmp_file(cv):
    bits = dib_4bpp_rows(cv)
    info = struct.pack("<IiiHHIIiiII", 40, cv.w, cv.h, 1, 4, 0, len(bits),
                       3780, 3780, 16, 16) + palette_bytes()
    offset = 14 + len(info)
    return (b"BM" + struct.pack("<IHHI", offset + len(bits), 0, 0, offset)
            + info + bits)


def ico_file(canvases):
    images = []
    for cv in canvases:
        xor, mask = dib_4bpp_rows(cv), mask_rows(cv)
        info = struct.pack("<IiiHHIIiiII", 40, cv.w, cv.h * 2, 1, 4, 0,
                           len(xor) + len(mask), 0, 0, 16, 0)
        images.append((cv, info + palette_bytes() + xor + mask))
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for cv, blob in images:
        entries += struct.pack("<BBBBHHII", cv.w % 256, cv.h % 256, 16, 0, 1, 4,
                               len(blob), offset + len(data))
        data += blob
    return head + entries + data


# ------------------------------------------------------------------ checks

def connected_area(cv, start, diagonal, inside):
    """The connected area of pixels whose colour passes inside, holding start
    (4- or 8-connected)."""
    steps = [(1, 0), (-1, 0), (0, 1), (0, -1)]
    if diagonal:
        steps += [(1, 1), (1, -1), (-1, 1), (-1, -1)]
    x, y = start
    if not inside(cv.px[y][x]):
        return set()
    seen, todo = {start}, [start]
    while todo:
        x, y = todo.pop()
        for dx, dy in steps:
            n = (x + dx, y + dy)
            if (0 <= n[0] < cv.w and 0 <= n[1] < cv.h and n not in seen
                    and inside(cv.px[n[1]][n[0]])):
                seen.add(n)
                todo.append(n)
    return seen


def white_area(cv, start, diagonal):
    """The connected area of WHITE pixels holding start (4- or 8-connected)."""
    return connected_area(cv, start, diagonal, lambda c: c == WHITE)


def check_fill_areas(name, cv):
    """Each fill point lies in white; its area is the same whether a fill
    steps diagonally or not (so no fill leaks through a corner); the areas
    of different points are distinct; and every white pixel left unfilled
    is enclosed by drawing, not background cut off by mistake. Returns a
    list of problems."""
    problems = []
    filled = set()
    for p in FILL_POINTS[name]:
        four, eight = white_area(cv, p, False), white_area(cv, p, True)
        if not four:
            problems.append(f"{name}: fill point {p} is not white")
            continue
        if four != eight:
            problems.append(f"{name}: area at {p} leaks through a corner")
        if four & filled:
            problems.append(f"{name}: area at {p} joins another fill area")
        filled |= four
    # White left over must not touch the picture's border: that would be
    # background the fill cannot reach.
    for y in range(cv.h):
        for x in range(cv.w):
            border = x in (0, cv.w - 1) or y in (0, cv.h - 1)
            if border and cv.px[y][x] == WHITE and (x, y) not in filled:
                problems.append(f"{name}: unfilled white at border {(x, y)}")
                return problems
    if name == "mail":
        left = sum(row.count(WHITE) for row in cv.px) - len(filled)
        if left < 200:
            problems.append(f"{name}: the letter's white paper is missing")
    return problems


def outputs():
    pictures = {"nomail": draw_picture(False), "mail": draw_picture(True)}
    files = {
        "nomail.bmp": bmp_file(pictures["nomail"]),
        "mail.bmp": bmp_file(pictures["mail"]),
        "nomail.ico": ico_file([draw_icon32(False), draw_icon16(False)]),
        "newmail.ico": ico_file([draw_icon32(True), draw_icon16(True)]),
        "nomail16.ico": ico_file([draw_icon16(False)]),
        "newmail16.ico": ico_file([draw_icon16(True)]),
        "blank16.ico": ico_file([Canvas(16, CLEAR)]),
        "error16.ico": ico_file([draw_error16()]),
    }
    return pictures, files


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.dirname(os.path.abspath(__file__)))
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--force", action="store_true",
                    help="write the files even when a check fails")
    args = ap.parse_args()
    pictures, files = outputs()
    problems = []
    for name, cv in pictures.items():
        problems += check_fill_areas(name, cv)
    for p in problems:
        print(p, file=sys.stderr)
    if problems and not args.force:
        return 1
    if not args.check:
        os.makedirs(args.out, exist_ok=True)
        for fname, data in files.items():
            with open(os.path.join(args.out, fname), "wb") as f:
                f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
