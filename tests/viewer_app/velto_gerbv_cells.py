#!/usr/bin/python3
"""Compares the viewer's window picture of one layer with the reference viewer's export.

    velto_gerbv_cells.py velto.png gerbv.png [--pair=out.png]
    velto_gerbv_cells.py --box picture.png

Both pictures draw the layer in pure red on black. Each is cut to the box of its red ink, so
that the window's frame, the zoom and the margins do not count. Prints

    cells <c> iou <i> ok ours <w>x<h> theirs <w>x<h>

where c is the intersection over union of the inked cells of a 48 x 48 grid laid over each cut
picture (a cell with any ink counts; tolerant of line widths) and i the intersection over
union of the two ink masks scaled to 500 x 500 (strict), followed by the sizes of the two cut
pictures in pixels. "no-velto-ink" or "no-gerbv-ink" takes the place of "ok" (and the sizes are
left out) when a picture has no ink. --pair writes both cut masks side by side (ours left) for
a look.

With --box it prints the box of one picture's red ink in pixels, "box <x0> <y0> <x1> <y1>"
(x1 and y1 included; y counts down from the top), or "box none".
"""
import argparse
import sys

import numpy as np
from PIL import Image

Image.MAX_IMAGE_PIXELS = None
GRID = 48
SIDE = 500


def red(path):
    a = np.asarray(Image.open(path).convert("RGB")).astype(int)
    return (a[:, :, 0] > 200) & (a[:, :, 1] < 80) & (a[:, :, 2] < 80)


def box(mask):
    ys, xs = np.nonzero(mask)
    if len(xs) == 0:
        return None
    return xs.min(), ys.min(), xs.max(), ys.max()


def ink(path):
    m = red(path)
    b = box(m)
    return None if b is None else m[b[1]:b[3] + 1, b[0]:b[2] + 1]


def scaled(mask):
    return np.asarray(Image.fromarray((mask * 255).astype("uint8")).resize((SIDE, SIDE))) > 127


def cells(mask):
    h, w = mask.shape
    ys = np.arange(h) * GRID // h
    xs = np.arange(w) * GRID // w
    out = np.zeros((GRID, GRID), bool)
    yy, xx = np.nonzero(mask)
    out[ys[yy], xs[xx]] = True
    return out


def ratio(a, b):
    union = (a | b).sum()
    return (a & b).sum() / union if union else 0.0


def main(argv):
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("--box")
    parser.add_argument("ours", nargs="?")
    parser.add_argument("theirs", nargs="?")
    parser.add_argument("--pair")
    args = parser.parse_args(argv[1:])
    if args.box:
        b = box(red(args.box))
        print("box none" if b is None else "box %d %d %d %d" % b)
        return 0
    if not args.theirs:
        parser.error("two pictures are needed")
    ours, theirs = ink(args.ours), ink(args.theirs)
    if ours is None or theirs is None:
        print("cells 0 iou 0 %s" % ("no-gerbv-ink" if theirs is None else "no-velto-ink"))
        return 0
    a, g = scaled(ours), scaled(theirs)
    if args.pair:
        img = np.zeros((SIDE, 2 * SIDE + 8), np.uint8)
        img[:, :SIDE] = a * 255
        img[:, SIDE + 8:] = g * 255
        img[:, SIDE:SIDE + 8] = 128
        Image.fromarray(img).save(args.pair)
    print("cells %.4f iou %.4f ok ours %dx%d theirs %dx%d" % (
        ratio(cells(ours), cells(theirs)), ratio(a, g), ours.shape[1], ours.shape[0], theirs.shape[1],
        theirs.shape[0]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
