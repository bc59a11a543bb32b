#!/usr/bin/python3
"""Finds net labels in a picture of the viewer showing the board fixture.

    label_marks.py PICTURE X,Y [X,Y ...]

The board's red outline (0 to 3 inches on both axes) gives the scale. For each point, given
in inches, prints the black pixels around it (the label's diamond and the start of its text)
and the pixel of the point: "count px py". A last line gives the outline's left and right
edge and the picture's width.
"""
import sys

from PIL import Image

im = Image.open(sys.argv[1]).convert("RGB")
w, h = im.size
px = im.load()
xs = []
ys = []
for y in range(h):
    for x in range(w):
        if px[x, y] == (255, 0, 0):
            xs.append(x)
            ys.append(y)
if not xs:
    sys.exit("no outline in the picture")
x0, x1, y0, y1 = min(xs), max(xs), min(ys), max(ys)
for arg in sys.argv[2:]:
    ux, uy = (float(v) for v in arg.split(","))
    cx = round(x0 + (x1 - x0) * ux / 3.0)
    cy = round(y1 - (y1 - y0) * uy / 3.0)
    n = 0
    for y in range(cy - 16, cy + 7):
        for x in range(cx - 6, cx + 50):
            if 0 <= x < w and 0 <= y < h and px[x, y] == (0, 0, 0):
                n += 1
    print(n, cx, cy)
print(x0, x1, w)
