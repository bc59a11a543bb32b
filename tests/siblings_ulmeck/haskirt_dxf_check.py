#!/usr/bin/python3
"""ezdxf's view of haskirt's DXF: a line per polyline, its layer, whether it is closed, and
its area. usage: haskirt_dxf_check.py file.dxf"""
import sys

import ezdxf
from ezdxf.math import area

doc = ezdxf.readfile(sys.argv[1])
for e in doc.modelspace():
    if e.dxftype() == "POLYLINE":
        pts = [(v.dxf.location.x, v.dxf.location.y) for v in e.vertices]
        print("%s %s %.6f" % (e.dxf.layer, "closed" if e.is_closed else "open", area(pts)))
    elif e.dxftype() == "LWPOLYLINE":
        pts = [(x, y) for x, y, *_ in e.get_points()]
        print("%s %s %.6f" % (e.dxf.layer, "closed" if e.closed else "open", area(pts)))
