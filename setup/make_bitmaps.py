#!/usr/bin/env python3
"""Draws the Notes database browser's pictures and writes them as .bmp.

    python3 setup/make_bitmaps.py [--out DIR] [--check]

directory.bmp and file.bmp (12 x 12) stand before the list's subdirectories
and databases; updir.bmp (24 x 24) is the face of the up-directory button.
All are 16-colour pictures with black outlines, because the browser recolours
them by flood fills bounded by black: the items' background from the top
left pixel; the button's face from (2, 2) and its arrow from (8, 5) and
(8, 15), also when a pressed button shifts the picture one pixel right and
down. --check only verifies those fill areas and writes nothing.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources"))
import make_art  # noqa: E402  (the palette and the .bmp writer)

K, Y, W, S, G, O = (make_art.BLACK, make_art.YELLOW, make_art.WHITE, make_art.SILVER,
                    make_art.GREY, make_art.OLIVE)
COLOURS = {".": W, "K": K, "Y": Y, "W": W, "S": S, "G": G, "O": O}

DIRECTORY = [
    "............",
    "KKKKK.......",
    "KYYYKKKKKKK.",
    "KYWWWWWWWWK.",
    "KYYYYYYYYYK.",
    "KYYYYYYYYYK.",
    "KYYYYYYYYYK.",
    "KYYYYYYYYYK.",
    "KOOOOOOOOOK.",
    "KKKKKKKKKKK.",
    "............",
    "............",
]

FILE = [
    ".KKKKKK.....",
    ".KWWWWKKK...",
    ".KWWWWKWKK..",
    ".KWWWWKKKK..",
    ".KWGGGGGWK..",
    ".KWWWWWWWK..",
    ".KWGGGGGWK..",
    ".KWWWWWWWK..",
    ".KWGGGGGWK..",
    ".KWWWWWWWK..",
    ".KKKKKKKKK..",
    "............",
]


def grid(rows):
    return make_art.grid_canvas(rows, COLOURS, W)


def updir():
    """An arrow pointing up whose foot bends to the right: its head and its
    shaft are two areas, split by the head's black base."""
    cv = make_art.Canvas(24, S)
    head = {(x, y) for y in range(1, 9) for x in range(24) if abs(x - 8) <= min(y - 1, 6)}
    shaft = {(x, y) for y in range(8, 20) for x in range(5, 12)}
    shaft |= {(x, y) for y in range(14, 20) for x in range(5, 22)}
    for x, y in head | shaft:
        cv.px[y][x] = K
    for area in (head, shaft):
        for x, y in area:
            inner = all((x + dx, y + dy) in area for dx in (-1, 0, 1) for dy in (-1, 0, 1))
            if inner and y != 8:
                cv.px[y][x] = Y
    return cv


def area(cv, start, diagonal):
    """The connected non-black area holding start (4- or 8-connected)."""
    return make_art.connected_area(cv, start, diagonal, lambda c: c != K)


def check(name, cv, background, inner):
    """background: the point whose area must reach every border pixel that is
    not black; inner: points that must lie in areas of their own. Every area
    must be the same whether a fill steps diagonally or not."""
    problems = []
    outside = area(cv, background, False)
    if not outside or outside != area(cv, background, True):
        problems.append(f"{name}: the background at {background} is black or leaks")
    for x in range(cv.w):
        for y in range(cv.h):
            border = x in (0, cv.w - 1) or y in (0, cv.h - 1)
            if border and cv.px[y][x] != K and (x, y) not in outside:
                problems.append(f"{name}: border pixel {(x, y)} is not background")
    for p in inner:
        four = area(cv, p, False)
        if not four or four != area(cv, p, True) or four & outside:
            problems.append(f"{name}: the area at {p} is black, leaks or joins the background")
    return problems


def shifted(cv):
    """The picture as a pressed button shows it: copied onto itself one
    pixel right and down (the top row and left column stay)."""
    out = make_art.Canvas(cv.w, W)
    out.px = [row[:] for row in cv.px]
    for y in range(1, cv.h):
        for x in range(1, cv.w):
            out.px[y][x] = cv.px[y - 1][x - 1]
    return out


def outputs():
    pictures = {"directory.bmp": grid(DIRECTORY), "file.bmp": grid(FILE), "updir.bmp": updir()}
    problems = check("directory", pictures["directory.bmp"], (0, 0), [(5, 6)])
    problems += check("file", pictures["file.bmp"], (0, 0), [(5, 6)])
    for label, cv in (("updir", pictures["updir.bmp"]), ("updir pressed", shifted(pictures["updir.bmp"]))):
        problems += check(label, cv, (2, 2), [(8, 5), (8, 15)])
    return pictures, problems


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.dirname(os.path.abspath(__file__)))
    ap.add_argument("--check", action="store_true")
    args = ap.parse_args()
    pictures, problems = outputs()
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        return 1
    if not args.check:
        for name, cv in pictures.items():
            with open(os.path.join(args.out, name), "wb") as f:
                f.write(make_art.bmp_file(cv))
    return 0


if __name__ == "__main__":
    sys.exit(main())
