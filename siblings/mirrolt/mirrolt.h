// mirrolt: the GDSII writer library of the engine. Reads the engine's KDV file with the
// engine's stream reader, turns the maker's records into standard elements and writes a
// GDSII file that outside readers accept. Entry point: ordinal 1.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

extern "C" int32_t mirrolt_ordinal_1(int argc, char **argv, int32_t dialog, int32_t *cancel);

namespace mirrolt {

using Points = std::vector<int32_t>;  // x, y, x, y, ...

enum ShapeKind { SHAPE_BOUNDARY, SHAPE_PATH, SHAPE_CIRCLE };

struct Shape {
    ShapeKind kind = SHAPE_BOUNDARY;
    int layer = 0;
    bool clear = false;
    int width = 0;      // paths: absolute width in database units
    int pathtype = 0;   // 0, 1, 2 (tool paths are boundaries by now)
    double radius = 0;  // circles: database units, the centre is the one point
    Points points;      // boundaries: no closing point
};

struct Reference {
    std::string name;
    bool array = false;
    bool reflect = false;
    double magnification = 1.0;
    double angle = 0.0;  // degrees
    int columns = 1, rows = 1;
    int32_t xy[6] = {};
};

struct Element {
    bool isReference = false;
    Shape shape;
    Reference ref;
};

struct Structure {
    std::string name;     // as read
    std::string outName;  // valid and unique
    std::vector<Element> elements;
};

struct Options {
    std::string kdvPath, outPath;
    bool boolout = false, inclzwp = false, debug = false;
    bool keepCircles = false;  // filled circles stay circles instead of polygons
};

struct Library {
    double units[2] = {0, 0};
    std::string libName;
    double arcRes = 9.0;  // degrees per segment
    double arcSag = 0.0;  // chord error in user units
    std::string topName = "TOP";
    std::vector<int32_t> toolWidths, toolHeights;
    std::vector<Structure> structures;
    int warnings = 0;
    std::vector<std::string> log;
};

// The transform of a placement: x' = a x + b y + tx, y' = c x + d y + ty.
struct Xf {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    Xf then(const Xf &inner) const
    {
        Xf r;
        r.a = a * inner.a + b * inner.c;
        r.b = a * inner.b + b * inner.d;
        r.c = c * inner.a + d * inner.c;
        r.d = c * inner.b + d * inner.d;
        r.tx = a * inner.tx + b * inner.ty + tx;
        r.ty = c * inner.tx + d * inner.ty + ty;
        return r;
    }
    Points apply(const Points &p) const
    {
        Points out(p.size());
        for (size_t i = 0; i + 1 < p.size(); i += 2) {
            out[i] = (int32_t)std::lround(a * p[i] + b * p[i + 1] + tx);
            out[i + 1] = (int32_t)std::lround(c * p[i] + d * p[i + 1] + ty);
        }
        return out;
    }
};

// Every placement of a reference (one for SREF, columns x rows for AREF).
std::vector<Xf> mrlPlacements(const Reference &r);
// The top structure: the one named as the library's top, else the last one nothing refers
// to; -1 without structures.
int mrlFindTop(const Library &lib);

// Reads the KDV file into the library; false with a message on failure.
bool mrlReadKdv(const Options &options, Library &lib, std::string &error);

// Writes the bytes to an exclusive temporary name beside path and renames it over path; false
// with a message when any step fails (the temporary file is removed then).
bool mrlWriteFileExclusive(const std::string &path, const void *data, size_t size, std::string &error);

// Geometry helpers (database units).
int mrlCircleSegments(const Library &lib, double radius);
Points mrlCirclePolygon(double cx, double cy, double radius, int n);
// A polyline from the exact start along the signed sweep (degrees) to the exact end.
Points mrlArcPolyline(const Library &lib, const int32_t start[2], const int32_t end[2],
                      const double centre[2], double radius, double sweep);
// Convex hull of the tool rectangle at both ends of each segment.
std::vector<Points> mrlToolPathPolygons(const Points &path, int32_t toolWidth, int32_t toolHeight);
// Union or difference (VANTRIX_OP_*) through vantrix; false when it fails.
bool mrlBoolean(const std::vector<Points> &subjects, const std::vector<Points> &clips, int op,
                std::vector<Points> &result);
// Outline polygons covering a path (for the Boolean of a flattened layer).
std::vector<Points> mrlPathPolygons(const Points &path, int width, int pathtype, const Library &lib);

}  // namespace mirrolt
