// On-screen text and markers: the labels and diamonds that the polygon and step-and-repeat
// windows draw straight into the view, in the program's stroke font "txt.shx". The font,
// stroke buffer and placement live in a TxtState; the module's own instance gTxt serves the
// view, and a caller with a label set of its own (the net labels) keeps another instance.
#pragma once

#include <cstdint>

#include "common/helpers.h"
#include "platform/sys/wintypes.h"
#include "viewer/display/shx_font.h"

constexpr const char *TXT_FONT_NAME = "txt.shx";
constexpr int TXT_STROKE_INTS = 0x20000 / 4;  // the stroke buffer
constexpr int TXT_LAYOUT_CAPACITY = TXT_STROKE_INTS - 4;
constexpr double TXT_LINE_SPACING = 1.4;  // lines are this times the height above the baseline apart
constexpr int TXT_BLOCK_HEIGHT = 10;      // window units of a drawn text block
constexpr int TXT_MARKER_HALF = 5;        // pixels from the marker's centre to a corner
constexpr int TXT_TEXT_MAX = 4095;        // characters of a text that txtDraw lays out

struct TxtState {
    char fontPath[PATH_BUFFER_SIZE];
    ShxFont font;
    int fontLoaded;    // 1 after a successful load
    int32_t *strokes;  // TXT_STROKE_INTS ints: the list of the last layout
    int users;         // txtInit calls not yet matched by txtFree
    // Placement of the last layout in world units.
    int32_t anchorX, anchorY;
    double scale;  // world units per stroke unit
    int32_t originX, originY;
    double slant;  // degrees
};

extern TxtState gTxt;
// The default instance's parts under the names the window tools use.
extern char (&gTxtFontPath)[PATH_BUFFER_SIZE];
extern ShxFont &gTxtFont;
extern int &gTxtFontLoaded;
extern int32_t *&gTxtStrokes;
extern int gTxtEraseMode;  // text and markers in the background colour

// Opens the state for one more user: the first loads "txt.shx" from the program directory
// (gProgramDir) into a new buffer; later ones share it. 0 when the font is loaded, 1 when not
// (the failure was shown to the first user).
int txtInit();
int txtInit(TxtState &state);
// Loads the state's font path; 1 and the box "Cannot load default font." when it cannot be
// loaded or is not indexed by character (a big font).
int txtLoadDefaultFont();
int txtLoadDefaultFont(TxtState &state);
// Closes one user; the last frees the buffer and the font.
void txtFree();
void txtFree(TxtState &state);
void txtSetEraseMode(int on);
// Lays out the lines of a text (separated by CR; a final CR ignored) into the stroke list,
// changing the text in place. count: ints written, end marker included; width: the widest
// line; height: the block's height above the last baseline (stroke units). Returns 0; with no
// font loaded nothing is laid out (count 0).
int txtToStrokes(char *text, int *count, int *width, int *height, double spacing, double widthFactor,
                 double slant);
int txtToStrokes(TxtState &state, char *text, int *count, int *width, int *height, double spacing,
                 double widthFactor, double slant);
// A stroke point in world units by the state's placement.
void txtStrokePointToWorld(POINT *out, int32_t x, int32_t y);
void txtStrokePointToWorld(const TxtState &state, POINT *out, int32_t x, int32_t y);
// Draws the text into the view with its first character's origin at the world point, the
// block TXT_BLOCK_HEIGHT window units high at any zoom.
void txtDraw(const char *text, int32_t x, int32_t y);
// Draws the diamond centred on the world point.
void txtDrawMarker(int32_t x, int32_t y);
// The parts of txtDraw and txtDrawMarker for a caller with its own state and device context. txtLayoutAt lays the text out and places it as txtDraw does: the ints of the stroke
// list, 0 when there is nothing to draw; width and height of the block in stroke units.
int txtLayoutAt(TxtState &state, const char *text, int32_t x, int32_t y, int *width, int *height);
// Draws the first count ints of the state's stroke list with the device context's pen, in the
// view's mapping.
void txtDrawStrokes(const TxtState &state, HDC dc, int count);
// The diamond drawn into a device context of the view with its selected pen.
void txtDrawMarkerInto(HWND view, HDC dc, int32_t x, int32_t y);
