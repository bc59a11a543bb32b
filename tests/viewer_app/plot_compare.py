#!/usr/bin/python3
"""Compares the plot library's picture with the reference viewer's render of the same frame.

    plot_compare.py ours.png theirs.png [--edge=N] [--diff=out.png]

Ink is every pixel that is not the paper (white) in our picture and every dark pixel in the
reference's. Pixels within N pixels (default 2) of an edge between ink and paper in either
picture are left out; the agreement is the share of the other pixels that both pictures give
the same value. Prints "agreement <a> pixels <counted> ink <ours> <theirs>".
"""
import argparse
import os
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "viewer_display"))
from render_compare import grow  # noqa: E402


def edges(ink):
    return grow(ink, 1) & grow(~ink, 1)


def main(argv):
    parser = argparse.ArgumentParser(description="Agreement of two pictures away from edges.")
    parser.add_argument("ours")
    parser.add_argument("theirs")
    parser.add_argument("--edge", type=int, default=2)
    parser.add_argument("--diff")
    args = parser.parse_args(argv[1:])
    edge, diff = args.edge, args.diff
    ours = np.asarray(Image.open(args.ours).convert("RGB"), dtype=np.uint8)
    ours = np.any(ours < 250, axis=2)
    theirs = np.asarray(Image.open(args.theirs).convert("L"), dtype=np.uint8) < 128
    if ours.shape != theirs.shape:
        print("sizes differ: %s and %s" % (ours.shape, theirs.shape), file=sys.stderr)
        return 3
    near = grow(edges(ours) | edges(theirs), edge)
    counted = ~near
    same = (ours == theirs) & counted
    n = int(counted.sum())
    agreement = same.sum() / n if n else 1.0
    if diff:
        img = np.full(ours.shape + (3,), 255, dtype=np.uint8)
        img[ours & theirs] = (160, 160, 160)
        img[ours & ~theirs & counted] = (255, 0, 0)   # ink only in ours
        img[~ours & theirs & counted] = (0, 0, 255)   # ink only in the reference
        Image.fromarray(img).save(diff)
    print("agreement %.6f pixels %d ink %d %d" % (agreement, n, int(ours.sum()), int(theirs.sum())))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
