// The interface of the vantrix library (polygon Boolean and window break) that its callers
// are written against; siblings/vantrix implements it. Polygons are arrays of x, y int
// pairs (database or Gerber units); a set of polygons is an array of vertex-array
// pointers with a parallel array of vertex counts. Result arrays are allocated by the
// library and given back with BoolRelease_memory.
#pragma once

extern "C" {

// Boolean_MT operations.
constexpr int VANTRIX_OP_UNION = 1;       // union of every subject and clip polygon
constexpr int VANTRIX_OP_DIFFERENCE = 2;  // union of the subjects less union of the clips

// Seventh argument of WindowBreak: 1 repeats the first vertex at the end of each piece
// (a closed outline, as a Gerber region wants it), 0 leaves pieces open.
constexpr int VANTRIX_CLOSE_PIECES = 1;

// Opens the library for a caller; returns a handle (0 or more), or -1 on failure.
int vantrixInit_MT();

// Closes a handle taken by vantrixInit_MT; 0, or -1 when no handle is open.
int vantrixClose_MT(int handle);

// Cuts each polygon (even-odd; a repeated closing vertex is allowed) into pieces of at
// most limit vertices (the closing vertex included when closePieces is 1) that together
// cover it exactly. polygons and vertexCounts hold polygonCount entries. Returns the
// number of pieces, stored in *piecePolygons and *pieceCounts, each piece counter-
// clockwise; -1 on failure (bad arguments, limit below 4, a polygon that cannot be cut),
// with *piecePolygons and *pieceCounts null.
int WindowBreak(int **polygons, int *vertexCounts, int polygonCount, int limit, int ***piecePolygons,
                int **pieceCounts, int closePieces, int handle);

// Union or difference (VANTRIX_OP_*) of integer polygons; each input polygon is read
// even-odd on its own. Results are separate closed contours (first vertex repeated):
// outer contours counter-clockwise, each followed by its holes, clockwise. Returns 0
// with the results in *resultPolygons, *resultCounts, *resultNumber (0 results and null
// arrays for an empty result), or -1 on failure with nothing allocated. flags: 0.
int Boolean_MT(int **subjects, int *subjectCounts, int subjectNumber, int **clips, int *clipCounts,
               int clipNumber, int operation, int ***resultPolygons, int **resultCounts, int *resultNumber,
               int flags);

// Frees result arrays of WindowBreak or Boolean_MT (null arrays are ignored).
void BoolRelease_memory(int **polygons, int *counts, int number);
}
