# KLayout batch script of the engine's comparison tests: imports an RS-274X file with
# KLayout's own Gerber reader, reads the engine's GDSII, and writes the drawn areas and the
# XOR area of the two to a result file. With a job, GDSII layer i is job layer i and the
# layers are composed in job order by their polarities (Paint added, Scratch taken away);
# without one every GDSII layer is united.
# usage: klayout -b -rd gbr=/abs/f.gbr -rd gds=/abs/u.gds -rd out=/abs/r.txt
#                [-rd job=/abs/x.job] [-rd tol=N] [-rd layers=1,2] -r uni_gerber_xor.py
# tol (nm): XOR slivers narrower than 2*tol are dropped and reported apart, so that the
# approximation of circles (ours and KLayout's) is told from real differences.
import configparser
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


def gds_layers(path):
    # GDSII layer number -> the merged region of everything the top cells draw on it.
    ly = pya.Layout()
    ly.read(path)
    layers = {}
    for li in ly.layer_indexes():
        region = layers.setdefault(ly.get_info(li).layer, pya.Region())
        for top in ly.top_cells():
            r = pya.Region(top.begin_shapes_rec(li))
            if ly.dbu != DBU:
                r.transform(pya.ICplxTrans(ly.dbu / DBU))
            region += r
    return {number: region.merged() for number, region in layers.items()}


def gds_region(path, wanted):
    region = pya.Region()
    count = 0
    for number, layer in gds_layers(path).items():
        if wanted and number not in wanted:
            continue
        region += layer
        count += 1
    return region.merged(), count


def job_polarities(path):
    cp = configparser.RawConfigParser(strict=False, delimiters=("=",), interpolation=None)
    cp.read(path)
    names = [n.strip() for n in cp.get("General", "layers").split(",") if n.strip()]
    return [cp.get(n, "veltolopt", fallback="ON,Paint").split(",")[1].strip().lower() for n in names]


def composed_region(path, polarities):
    layers = gds_layers(path)
    region = pya.Region()
    count = 0
    for number, polarity in enumerate(polarities, start=1):
        layer = layers.get(number)
        if layer is None or layer.is_empty():
            continue
        count += 1
        region = (region + layer).merged() if polarity.startswith("p") else region - layer
    return region, count


tol_nm = int(globals().get("tol", "0"))
wanted = [int(x) for x in globals().get("layers", "").split(",") if x]
ref = gerber_region(gbr)
if "job" in globals():
    ours, layer_count = composed_region(gds, job_polarities(job))
else:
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
