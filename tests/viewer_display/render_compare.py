#!/usr/bin/python3
"""Compares two renders of the same artwork, ink against background.

    render_compare.py ours.png theirs.png [--tolerance=N] [--diff=out.png]

A pixel counts as a mismatch only when it differs from the other picture and no pixel within
N pixels (default 1) of it in the other picture has its value, so that edges rasterised half
a pixel apart do not count. Prints "ink <ours> <theirs> mismatch <pixels> ratio <r>", where
the ratio is the mismatch over the ink of both pictures together.
"""
import sys

import numpy as np
from PIL import Image


def ink(path):
    a = np.asarray(Image.open(path).convert("L"), dtype=np.uint8)
    return a < 128


def grow(mask, n):
    out = mask.copy()
    for dy in range(-n, n + 1):
        for dx in range(-n, n + 1):
            out |= np.roll(np.roll(mask, dy, axis=0), dx, axis=1)
    return out


def main(argv):
    tolerance = 1
    diff = None
    paths = []
    for a in argv[1:]:
        if a.startswith("--tolerance="):
            tolerance = int(a.split("=", 1)[1])
        elif a.startswith("--diff="):
            diff = a.split("=", 1)[1]
        else:
            paths.append(a)
    if len(paths) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    ours, theirs = ink(paths[0]), ink(paths[1])
    if ours.shape != theirs.shape:
        print("sizes differ: %s and %s" % (ours.shape, theirs.shape), file=sys.stderr)
        return 3
    # Ink of one picture with no ink near it in the other, and background likewise.
    extra = ours & ~grow(theirs, tolerance)
    missing = theirs & ~grow(ours, tolerance)
    extra_bg = ~ours & ~grow(~theirs, tolerance)
    missing_bg = ~theirs & ~grow(~ours, tolerance)
    bad = extra | missing | extra_bg | missing_bg
    union = int((ours | theirs).sum())
    ratio = bad.sum() / union if union else 0.0
    if diff:
        img = np.full(ours.shape + (3,), 255, dtype=np.uint8)
        img[ours & theirs] = (160, 160, 160)
        img[extra | missing_bg] = (255, 0, 0)     # ours has ink the reference lacks
        img[missing | extra_bg] = (0, 0, 255)     # the reference has ink we lack
        Image.fromarray(img).save(diff)
    print("ink %d %d mismatch %d ratio %.5f" % (ours.sum(), theirs.sum(), bad.sum(), ratio))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
