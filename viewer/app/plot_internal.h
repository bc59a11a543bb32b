// State of one plot run shared by the stream writer and the flash expansion: the map from the
// structure being walked to the world (arrays and custom flashes compose on it), the contour
// group, the run of reverse outlines, the work buffers, and the checked writes of the
// elements, which cut what one element cannot hold.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/sys/wintypes.h"
#include "viewer/app/plot.h"

struct LayoutLibrary;

// An orientation (one of the eight quarter turns, each with or without a mirror) and a move.
struct PlotTransform {
    int a = 1, b = 0, c = 0, d = 1;
    int64_t tx = 0, ty = 0;

    // The turn of a custom aperture's orientation code: 1 and 5 (x, y) -> (-y, x), 2 and 6
    // (-x, -y), 3 and 7 (y, -x); codes 4 to 7 are then mirrored (x -> -x).
    static PlotTransform orientation(int code);
    bool identity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
    bool mirrored() const { return a * d - b * c < 0; }
    bool swapsAxes() const { return a == 0; }
    POINT turn(POINT p) const;   // the orientation alone
    POINT apply(POINT p) const;  // orientation, then the move
    // This map after another: p -> this(inner(p)).
    PlotTransform then(const PlotTransform &inner) const;
    // An angle in degrees as the orientation turns it (mirrored: reflected).
    double turnAngle(double degrees) const;
};

struct PlotRunState {
    PlotTransform xf;     // structure being walked -> world
    int nesting = 0;      // arrays and custom flashes entered
    int customDepth = 0;  // custom apertures being expanded
    int referenceDepth = 0;
    std::vector<std::pair<const LayoutLibrary *, int>> walking;  // structures being walked
    bool pointsReady = false;  // a synthetic record's points are world points already
    // Reverse outlines that continue an outline: 0 none, 1 collecting, 2 the last piece.
    int runState = 0;
    int32_t *runHead = nullptr;
    // The open contour group.
    bool groupOpen = false;
    int groupFlags = 0;
    int32_t *groupRecord = nullptr;
    int groupKind = 0;
    int32_t groupWidth = 0;
    int pathSlot = 0;  // aperture slot of the path being written
    std::vector<POINT> chain, contours, moved, outline;
    std::vector<int32_t> synthetic;  // records the plot builds
    std::vector<uint8_t> checkScratch;
    int32_t errorRadius = 0;  // database units
    int writeFailed = 0;
    std::vector<int> thermalCodes;  // D-codes of thermals whose gap does not fit
    int vantrix = -1;
};

extern PlotRunState gPlot;

// Whether the run writes inside an array copy or a custom flash (no window test there).
inline bool plotTransformed() { return gPlot.nesting > 0; }
// The layer of a written element: the record's own, else the layer being plotted.
int plotElementLayer(const int32_t *record);
// The record's points as they are to be written (count: their number); the record's own
// while they are world points already.
const POINT *plotTransformPoints(int kind, const int32_t *record, int *count);
// Adds the box of the points widened by (hx, hy) to the extents.
void plotExtendByPoints(const POINT *points, int count, int64_t hx, int64_t hy);

// Checked writes: a write that fails marks the run. A boundary of more points than one
// element holds goes out as pieces covering the same area; a path as consecutive pieces.
void plotPutBoundary(const POINT *points, int count, int layer, int datatype, int flags);
void plotPutPath(const POINT *points, int count, int layer, int datatype, int32_t width, int pathtype,
                 bool toolAttribute = false);
void plotPutCircle(POINT centre, int32_t radius, int datatype, int layer, int pathtype, int32_t width);
// An arc counter-clockwise from start to end about the centre (angles in degrees).
void plotPutArc(double startAngle, double endAngle, double sweep, POINT start, POINT end, POINT centre,
                int32_t radius, int layer, int pathtype, int32_t width);
void plotPutColour(int colour);
void plotPutProperty16(const char *name, int value);

// A custom flash at a world point: the custom aperture's library walked through the turn of
// its orientation code placed there.
void plotEmitCustomFlash(const int32_t *record, POINT at);
