# KLayout batch script of the engine's comparison tests: imports an RS-274X file with
# KLayout's own Gerber reader, reads the engine's GDSII, and writes the drawn areas and the
# XOR area of the two (every GDSII layer united) to a result file.
# usage: klayout -b -rd gbr=/abs/f.gbr -rd gds=/abs/u.gds -rd out=/abs/r.txt
#                [-rd tol=N] [-rd layers=1,2] -r uni_gerber_xor.py
# tol (nm): XOR slivers narrower than 2*tol are dropped and reported apart, so that the
# approximation of circles (ours and KLayout's) is told from real differences.
import os
import tempfile
import xml.sax.saxutils as sx

import pya

DBU = 0.001  # µm: 1 nm


def gerber_region(path):
    # The reader takes a pcb-project file that names the layer files relative to it.
    # The directory goes when the layout is read.
    with tempfile.TemporaryDirectory(prefix="unixor") as work:
        name = "f_" + os.path.basename(path)
        os.symlink(os.path.abspath(path), os.path.join(work, name))
        project = ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<pcb-project>"
                   "<invert-negative-layers>false</invert-negative-layers><border>5000</border>"
                   "<free-layer-mapping>true</free-layer-mapping>"
                   "<layout-layers><layout-layer>1/0</layout-layer></layout-layers>"
                   "<mounting>top</mounting><free-files><free-file><filename>%s</filename>"
                   "<layout-layers><index>0</index></layout-layers></free-file></free-files>"
                   "<num-circle-points>256</num-circle-points><merge-flag>false</merge-flag>"
                   "<dbu>%g</dbu><cell-name>PCB</cell-name></pcb-project>\n") % (sx.escape(name), DBU)
        prj = os.path.join(work, "import.pcb")
        with open(prj, "w") as f:
            f.write(project)
        ly = pya.Layout()
        ly.read(prj)
    region = pya.Region()
    top = ly.top_cells()[0]
    for li in ly.layer_indexes():
        r = pya.Region(top.begin_shapes_rec(li))
        if ly.dbu != DBU:
            r.transform(pya.ICplxTrans(ly.dbu / DBU))
        region += r
    return region.merged()


def gds_region(path, wanted):
    ly = pya.Layout()
    ly.read(path)
    region = pya.Region()
    tops = ly.top_cells()
    count = 0
    for li in ly.layer_indexes():
        info = ly.get_info(li)
        if wanted and info.layer not in wanted:
            continue
        for top in tops:
            r = pya.Region(top.begin_shapes_rec(li))
            if ly.dbu != DBU:
                r.transform(pya.ICplxTrans(ly.dbu / DBU))
            region += r
        count += 1
    return region.merged(), count


tol_nm = int(globals().get("tol", "0"))
wanted = [int(x) for x in globals().get("layers", "").split(",") if x]
ref = gerber_region(gbr)
ours, layer_count = gds_region(gds, wanted)
xor = ref ^ ours
sized = xor.sized(-tol_nm).sized(tol_nm) if tol_nm else xor
um2 = DBU * DBU
box = ref.bbox()
obox = ours.bbox()
with open(out, "w") as f:
    f.write("layers %d\n" % layer_count)
    f.write("ref %.6f\nours %.6f\nxor %.6f\nxor_beyond_tol %.6f\n" % (
        ref.area() * um2, ours.area() * um2, xor.area() * um2, sized.area() * um2))
    f.write("refbox %d %d %d %d\noursbox %d %d %d %d\n" % (
        box.left, box.bottom, box.right, box.top, obox.left, obox.bottom, obox.right, obox.top))
