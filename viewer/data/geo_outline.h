// Small exact geometry routines on 32-bit integer points: the outline a stroked segment
// covers, and the validity checks for polygon windows and filled Gerber outlines.
#pragma once

#include <cstdint>

#include "platform/sys/wintypes.h"

// Aperture shape swept along a segment by geoStrokeOutline.
typedef int StrokeKind;
constexpr StrokeKind STROKE_FLUSH = 0;
constexpr StrokeKind STROKE_OCTAGON = 1;
constexpr StrokeKind STROKE_RECT = 2;

// Most points an outline can take (general octagon stroke).
constexpr int GEO_STROKE_MAX_POINTS = 13;

// Separator between the outlines of an outline list.
constexpr int32_t GEO_SEPARATOR_X = 0x7FFFFFFF;
constexpr int32_t GEO_SEPARATOR_Y = -0x7FFFFFFF;

// Outline of one segment (x0, y0, x1, y1); count: in capacity, out points written.
// 0 written, -1 zero length, -2 capacity too small, 2 both sizes 0 (out = P0, P1).
int geoStrokeOutline(const int32_t segment[4], int width, int height, StrokeKind kind, POINT *out,
                     int *count);
// Moves point away from other by distance along their line.
void geoExtendEndpoint(POINT *point, const POINT *other, int distance);

// Polygon window check: 1 simple, 0 crossing (x, y: start of the offending edge),
// -1 fewer than 3 points after dropping points on edges. May reverse points in place.
int geoCheckPolygon(POINT *points, int count, int32_t *x, int32_t *y);
double geoSignedArea2(const POINT *points, int count);
void geoReverseRing(int count, POINT *points);
int geoOrientation(const POINT &a, const POINT &b, const POINT &c);
bool geoPointOnSegment(const POINT &p, const POINT &a, const POINT &b);
bool geoInWedge(const POINT &a, const POINT &b, const POINT &c, const POINT &d);
// Drops points lying on the edge between their neighbours; n in/out (no closing point).
void geoDropPointsOnEdges(POINT *ring, int *n);

// Outline check of filled Gerber outlines. coords: length ints (closed outline);
// scratch: length - 2 bytes. 0 passes, 2k + 1 for the offending edge k, length - 1 when open.
int geoCheckOutline(const int32_t *coords, int length, uint8_t *scratch, int flags);
// Outline list with separators; scratch: 2 * count bytes. 0 passes, else k + 1.
int geoCheckOutlines(const POINT *points, int count, uint8_t *scratch, int flags);
