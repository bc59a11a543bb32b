#!/usr/bin/python3
"""ezdxf's view of a DXF file of the extraction: the version as read, the entity types of the
drawing (top level), then each drawn entity with block references resolved: its type, box and
area (closed polylines and circles; other entities area 0).
usage: extract_dxf_check.py file.dxf"""
import collections
import math
import sys

import ezdxf
from ezdxf.math import area


def walk(entities):
    for e in entities:
        if e.dxftype() == "INSERT":
            yield from walk(e.virtual_entities())
        else:
            yield e


def points(e):
    if e.dxftype() == "LWPOLYLINE":
        return [(x, y) for x, y, *_ in e.get_points()], e.closed
    return [(v.dxf.location.x, v.dxf.location.y) for v in e.vertices], e.is_closed


doc = ezdxf.readfile(sys.argv[1])
msp = doc.modelspace()
print("version", getattr(doc, "loaded_dxfversion", doc.dxfversion))
print("top", " ".join("%s:%d" % kv for kv in sorted(collections.Counter(e.dxftype() for e in msp).items())))
for e in walk(msp):
    t = e.dxftype()
    if t == "CIRCLE":
        c, r = e.dxf.center, e.dxf.radius
        print("E CIRCLE %.6f %.6f %.6f %.6f %.9f" % (c.x - r, c.y - r, c.x + r, c.y + r, math.pi * r * r))
    elif t in ("LWPOLYLINE", "POLYLINE"):
        pts, closed = points(e)
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        a = area(pts) if closed else 0.0
        print("E %s %.6f %.6f %.6f %.6f %.9f" % ("CLOSED" if closed else "OPEN", min(xs), min(ys), max(xs), max(ys), a))
    else:
        print("E %s 0 0 0 0 0" % t)
