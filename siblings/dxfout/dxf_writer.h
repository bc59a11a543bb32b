// DXF writer of the DXF stand-ins: the text of a drawing file in AutoCAD R12 (AC1009) or R14
// (AC1014) form, with a layer table, blocks and the entities the stand-ins write (polylines
// with or without width, circles, solid fills and block references). Coordinates are
// drawing units; the writer keeps them as given.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace dxf {

enum class Version { R12, R14 };

struct Point {
    double x, y;
};

class Writer {
public:
    explicit Writer(Version version);

    // The sections, in this order: header, tables, blocks (each begun and ended), entities.
    void header(Point extMin, Point extMax);
    void tables(const std::vector<std::string> &layers, const std::vector<std::string> &blocks);
    void beginBlocks();
    void beginBlock(const std::string &name);
    void endBlock();
    void beginEntities();
    // Ends the open section and the file; the text is complete afterwards.
    void finish();

    void polyline(const std::string &layer, const std::vector<Point> &points, bool closed, double width);
    void circle(const std::string &layer, Point centre, double radius);
    // A filled area: R14 a solid HATCH over the outline, R12 SOLID triangles covering it.
    void fillPolygon(const std::string &layer, const std::vector<Point> &outline);
    // A filled circle: R14 a HATCH with a circle edge; R12 SOLID triangles of the outline given.
    void fillCircle(const std::string &layer, Point centre, double radius, const std::vector<Point> &outline);
    void insert(const std::string &layer, const std::string &block, Point at, double xScale, double yScale,
                double angleDegrees);

    const std::string &text() const { return out_; }
    Version version() const { return version_; }

private:
    void group(int code, const std::string &value);
    void group(int code, double value);
    void group(int code, int value);
    void handle();
    void entity(const char *type, const std::string &layer, const char *subclass);
    void endSection();
    void hatchBegin(const std::string &layer);
    void hatchEnd();

    Version version_;
    std::string out_;
    unsigned nextHandle_ = 0x30;
    bool sectionOpen_ = false;
};

// A valid layer or block name: letters, digits, '_', '-' and '$' kept, others become '_'.
std::string dxfName(const std::string &name);

// Triangles covering a simple polygon (ear clipping; either orientation, no closing point).
std::vector<std::array<Point, 3>> dxfTriangulate(const std::vector<Point> &polygon);

// Twice the signed area of a polygon (counter-clockwise positive).
double dxfArea2(const std::vector<Point> &polygon);

}  // namespace dxf
