# KLayout batch: the merged area of every layer of a GDSII file together, in square metres,
# and its shape count. usage: klayout -b -rd gds=file.gds -r extract_gds_area.py
import pya
ly = pya.Layout()
ly.read(gds)
top = ly.top_cell()
reg = pya.Region()
shapes = 0
for li in ly.layer_indexes():
    r = pya.Region(top.begin_shapes_rec(li))
    shapes += r.count()
    reg += r
metres = ly.dbu * 1e-6
print("area %.12g shapes %d" % (reg.area() * metres * metres, shapes))
