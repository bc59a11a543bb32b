// DXF text of the DXF stand-ins. R12 entities carry only their layer; R14 entities carry a
// handle and their subclass markers, and the R14 tables list the block records that its
// blocks need.
#include "siblings/dxfout/dxf_writer.h"

#include <cmath>
#include <cstdio>

namespace dxf {

// Builds DXF text by appending pairs of group code and value to out_; all other output methods
// come down to the string form of group. version_ chooses between the R12 and R14 shape of each
// entity, and nextHandle_ numbers the R14 objects across tables, blocks and entities. sectionOpen_
// remembers whether an ENDSEC is due. The calls follow the file's order: header, tables,
// beginBlocks with its blocks, beginEntities with the entities, then finish. Filled outlines take
// a detour through dxfTriangulate for R12 and become hatches for R14.
Writer::Writer(Version version) : version_(version) {}

void Writer::group(int code, const std::string &value)
{
    char head[16];
    std::snprintf(head, sizeof head, "%3d\n", code);
    out_ += head;
    out_ += value;
    out_ += '\n';
}

void Writer::group(int code, double value)
{
    char text[40];
    // Drawing units round-trip at 12 significant digits; -0 is written as 0.
    std::snprintf(text, sizeof text, "%.12g", value == 0.0 ? 0.0 : value);
    group(code, std::string(text));
}

void Writer::group(int code, int value) { group(code, std::to_string(value)); }

// Handles come from one running counter, written in hexadecimal, so no two objects of a file share
// one. R12 output gets none.
void Writer::handle()
{
    if (version_ != Version::R14) return;
    char text[16];
    std::snprintf(text, sizeof text, "%X", nextHandle_++);
    group(5, std::string(text));
}

// Writes the groups common to all entities in the order R14 readers expect: type, handle, base
// marker, layer, then the subclass marker. The caller's own groups must follow directly, since
// they belong to the last marker written.
void Writer::entity(const char *type, const std::string &layer, const char *subclass)
{
    group(0, std::string(type));
    handle();
    if (version_ == Version::R14) group(100, std::string("AcDbEntity"));
    group(8, layer);
    if (version_ == Version::R14 && subclass) group(100, std::string(subclass));
}

// Does nothing when no section is open, so beginEntities and finish can call it whether or not
// blocks were written.
void Writer::endSection()
{
    if (!sectionOpen_) return;
    group(0, std::string("ENDSEC"));
    sectionOpen_ = false;
}

void Writer::header(Point extMin, Point extMax)
{
    group(0, std::string("SECTION"));
    group(2, std::string("HEADER"));
    sectionOpen_ = true;
    group(9, std::string("$ACADVER"));
    group(1, std::string(version_ == Version::R14 ? "AC1014" : "AC1009"));
    if (version_ == Version::R14) {
        // The seed is the next free handle. The header is written before the handles are given
        // out, so a fixed high value stands here; it holds as long as the handles stay below
        // FFFFF, which is 1,048,575.
        group(9, std::string("$HANDSEED"));
        group(5, std::string("FFFFF"));
    }
    group(9, std::string("$EXTMIN"));
    group(10, extMin.x);
    group(20, extMin.y);
    group(9, std::string("$EXTMAX"));
    group(10, extMax.x);
    group(20, extMax.y);
    endSection();
}

// Layer 0 is put in front of the given layers, so a list that already contains it would name it
// twice. The CONTINUOUS line type is defined first because every layer record refers to it.
void Writer::tables(const std::vector<std::string> &layers, const std::vector<std::string> &blocks)
{
    group(0, std::string("SECTION"));
    group(2, std::string("TABLES"));
    sectionOpen_ = true;
    auto table = [&](const char *name, size_t count) {
        group(0, std::string("TABLE"));
        group(2, std::string(name));
        handle();
        if (version_ == Version::R14) group(100, std::string("AcDbSymbolTable"));
        group(70, (int)count);
    };
    // Writes only the start of a record; the groups particular to its kind are added by the code
    // after the call.
    auto record = [&](const char *type, const char *subclass, const std::string &name) {
        group(0, std::string(type));
        handle();
        if (version_ == Version::R14) {
            group(100, std::string("AcDbSymbolTableRecord"));
            group(100, std::string(subclass));
        }
        group(2, name);
    };
    table("LTYPE", 1);
    record("LTYPE", "AcDbLinetypeTableRecord", "CONTINUOUS");
    group(70, 0);
    group(3, std::string("Solid line"));
    group(72, 65);
    group(73, 0);
    group(40, 0.0);
    group(0, std::string("ENDTAB"));
    table("LAYER", layers.size() + 1);
    std::vector<std::string> all{"0"};
    all.insert(all.end(), layers.begin(), layers.end());
    for (size_t i = 0; i < all.size(); ++i) {
        record("LAYER", "AcDbLayerTableRecord", all[i]);
        group(70, 0);
        // Keeps colours in 1 to 255: layer 0 gets 1, index 254 gets 255, and index 255 starts
        // again at 1.
        group(62, (int)(i % 255) + 1);  // a colour of its own per layer
        group(6, std::string("CONTINUOUS"));
    }
    group(0, std::string("ENDTAB"));
    if (version_ == Version::R14) {
        // Model and paper space have records of their own ahead of the named blocks. Names passed
        // in must match those given to beginBlock.
        std::vector<std::string> records{"*MODEL_SPACE", "*PAPER_SPACE"};
        records.insert(records.end(), blocks.begin(), blocks.end());
        table("BLOCK_RECORD", records.size());
        for (const std::string &b : records) record("BLOCK_RECORD", "AcDbBlockTableRecord", b);
        group(0, std::string("ENDTAB"));
    }
    endSection();
}

void Writer::beginBlocks()
{
    group(0, std::string("SECTION"));
    group(2, std::string("BLOCKS"));
    sectionOpen_ = true;
}

// The base point is the origin, so insert places the block's own (0, 0) at the given point.
// Entities written from here until endBlock belong to the block.
void Writer::beginBlock(const std::string &name)
{
    entity("BLOCK", "0", "AcDbBlockBegin");
    group(2, name);
    group(70, 0);
    group(10, 0.0);
    group(20, 0.0);
    group(30, 0.0);
    group(3, name);
}

void Writer::endBlock() { entity("ENDBLK", "0", "AcDbBlockEnd"); }

void Writer::beginEntities()
{
    // Closes the BLOCKS section, which has no closing call of its own.
    endSection();
    group(0, std::string("SECTION"));
    group(2, std::string("ENTITIES"));
    sectionOpen_ = true;
}

void Writer::finish()
{
    endSection();
    group(0, std::string("EOF"));
}

// R14 holds all points in one entity, while R12 needs a header, one VERTEX entity per point and a
// closing SEQEND. A closed outline is marked by flag 1 in group 70, so the first point need not be
// repeated at the end.
void Writer::polyline(const std::string &layer, const std::vector<Point> &points, bool closed, double width)
{
    if (version_ == Version::R14) {
        entity("LWPOLYLINE", layer, "AcDbPolyline");
        group(90, (int)points.size());
        group(70, closed ? 1 : 0);
        group(43, width);
        for (const Point &p : points) {
            group(10, p.x);
            group(20, p.y);
        }
        return;
    }
    entity("POLYLINE", layer, nullptr);
    // Announces that VERTEX entities follow; without it an R12 reader does not look for them.
    group(66, 1);
    group(10, 0.0);
    group(20, 0.0);
    group(30, 0.0);
    group(70, closed ? 1 : 0);
    if (width != 0.0) {
        group(40, width);
        group(41, width);
    }
    for (const Point &p : points) {
        entity("VERTEX", layer, nullptr);
        group(10, p.x);
        group(20, p.y);
        group(30, 0.0);
    }
    entity("SEQEND", layer, nullptr);
}

void Writer::circle(const std::string &layer, Point centre, double radius)
{
    entity("CIRCLE", layer, "AcDbCircle");
    group(10, centre.x);
    group(20, centre.y);
    group(30, 0.0);
    group(40, radius);
}

// A solid, non-associative hatch with one boundary path, in the elevation plane.
void Writer::hatchBegin(const std::string &layer)
{
    // Opens the hatch up to the path count of 1 in group 91. The caller must write exactly one
    // boundary path next and then call hatchEnd, because the groups are read by position.
    entity("HATCH", layer, "AcDbHatch");
    group(10, 0.0);
    group(20, 0.0);
    group(30, 0.0);
    group(210, 0.0);
    group(220, 0.0);
    group(230, 1.0);
    group(2, std::string("SOLID"));
    group(70, 1);
    group(71, 0);
    group(91, 1);
}

void Writer::hatchEnd()
{
    // Group 97 still belongs to the boundary path, giving zero source objects, and so comes before
    // the style and pattern groups.
    group(97, 0);
    group(75, 0);
    group(76, 1);
    group(98, 0);
}

// Fewer than three points enclose nothing and write nothing. R12 has no HATCH entity, so there the
// area is laid out as SOLID triangles.
void Writer::fillPolygon(const std::string &layer, const std::vector<Point> &outline)
{
    if (outline.size() < 3) return;
    if (version_ == Version::R12) {
        for (const auto &t : dxfTriangulate(outline)) {
            entity("SOLID", layer, nullptr);
            // SOLID takes four corners; repeating the third makes it a triangle. Corner k uses
            // codes 10 + k, 20 + k and 30 + k, so the last one is written as 13, 23 and 33.
            const Point corners[4] = {t[0], t[1], t[2], t[2]};
            for (int k = 0; k < 4; ++k) {
                group(10 + k, corners[k].x);
                group(20 + k, corners[k].y);
                group(30 + k, 0.0);
            }
        }
        return;
    }
    hatchBegin(layer);
    group(92, 3);  // external, polyline
    group(72, 0);
    group(73, 1);
    group(93, (int)outline.size());
    for (const Point &p : outline) {
        group(10, p.x);
        group(20, p.y);
    }
    hatchEnd();
}

// R14 writes a true circle from the centre and radius and ignores the outline, while R12 fills
// only the outline. The caller must pass both for the same circle.
void Writer::fillCircle(const std::string &layer, Point centre, double radius,
                        const std::vector<Point> &outline)
{
    if (version_ == Version::R12) {
        fillPolygon(layer, outline);
        return;
    }
    hatchBegin(layer);
    group(92, 1);  // external, edges
    group(93, 1);
    group(72, 2);  // circular arc edge
    group(10, centre.x);
    group(20, centre.y);
    group(40, radius);
    group(50, 0.0);
    group(51, 360.0);
    group(73, 1);
    hatchEnd();
}

void Writer::insert(const std::string &layer, const std::string &block, Point at, double xScale,
                    double yScale, double angleDegrees)
{
    entity("INSERT", layer, "AcDbBlockReference");
    group(2, block);
    group(10, at.x);
    group(20, at.y);
    group(30, 0.0);
    // Scales of 1 and an angle of 0 are what a reader assumes when the groups are absent, so they
    // are left out.
    if (xScale != 1.0) group(41, xScale);
    if (yScale != 1.0) group(42, yScale);
    if (angleDegrees != 0.0) group(50, angleDegrees);
}

// Replaces each other byte by an underscore, so "top metal.1" becomes "top_metal_1". Different
// names can therefore come out equal, and an empty name gives "_".
std::string dxfName(const std::string &name)
{
    std::string out;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-' || c == '$';
        out += ok ? c : '_';
    }
    return out.empty() ? std::string("_") : out;
}

// Twice the signed area, positive for counter-clockwise points; the last point joins back to the
// first. The square (0,0), (1,0), (1,1), (0,1) gives 2.
double dxfArea2(const std::vector<Point> &p)
{
    double a = 0;
    for (size_t i = 0, n = p.size(); i < n; ++i) {
        const Point &u = p[i], &v = p[(i + 1) % n];
        a += u.x * v.y - v.x * u.y;
    }
    return a;
}

// Convex outlines are cut as a fan; others lose one ear at a time, an ear being a left-turning
// corner whose triangle holds no other point. A simple outline of n corners gives at most n - 2
// triangles.
std::vector<std::array<Point, 3>> dxfTriangulate(const std::vector<Point> &polygon)
{
    std::vector<std::array<Point, 3>> out;
    std::vector<Point> p = polygon;
    if (p.size() < 3) return out;
    // The corner and inside tests below take left turns as positive, so a clockwise outline is
    // reversed first.
    if (dxfArea2(p) < 0) std::vector<Point>(p.rbegin(), p.rend()).swap(p);
    auto cross = [](Point a, Point b, Point c) {
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    };
    auto inside = [&](Point q, Point a, Point b, Point c) {
        // Points on an edge count as inside, so a corner whose triangle is merely touched by
        // another point is not cut.
        return cross(a, b, q) >= 0 && cross(b, c, q) >= 0 && cross(c, a, q) >= 0;
    };
    bool convex = true;
    for (size_t i = 0, n = p.size(); i < n && convex; ++i)
        convex = cross(p[i], p[(i + 1) % n], p[(i + 2) % n]) >= 0;
    if (convex) {
        // A fan from the first corner: flashes and circles are convex, and large.
        for (size_t i = 1; i + 1 < p.size(); ++i) out.push_back({p[0], p[i], p[i + 1]});
        return out;
    }
    size_t guard = 0;
    // Each pass removes one corner, as an ear or as a dropped one, so six corners need three
    // passes; the guard's bound lies far above that.
    while (p.size() > 3 && guard < 4 * polygon.size() * polygon.size() + 16) {
        ++guard;
        bool cut = false;
        const size_t n = p.size();
        for (size_t i = 0; i < n; ++i) {
            const Point a = p[(i + n - 1) % n], b = p[i], c = p[(i + 1) % n];
            if (cross(a, b, c) <= 0) continue;  // reflex or flat
            bool empty = true;
            for (size_t k = 0; k < n && empty; ++k) {
                if (k == i || k == (i + n - 1) % n || k == (i + 1) % n) continue;
                if (inside(p[k], a, b, c)) empty = false;
            }
            if (!empty) continue;
            out.push_back({a, b, c});
            p.erase(p.begin() + (long)i);
            cut = true;
            // The erase shifts the indexes and makes n stale, so the search starts afresh.
            break;
        }
        if (!cut) {
            // Only flat corners are left (or the outline touches itself): drop one and go on.
            p.erase(p.begin());
        }
    }
    // A flat remainder has no area and adds no triangle.
    if (p.size() == 3 && cross(p[0], p[1], p[2]) > 0) out.push_back({p[0], p[1], p[2]});
    return out;
}

}  // namespace dxf
