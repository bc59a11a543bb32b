// On-screen text and markers: owns the default TxtState (font, stroke buffer, placement) and
// the erase switch. The font and buffer live from the first txtInit to the last txtFree, so
// two window dialogs open at once share them; every layout and drawing operation does
// nothing over a font that did not load.
#include "viewer/display/txt_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <string>

#include "common/app_services.h"
#include "platform/gdi/gdi.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"
#include "viewer/display/display_seams.h"
#include "viewer/display/pen_kit.h"
#include "viewer/display/shx_strokes.h"
#include "viewer/display/view_coords.h"

TxtState gTxt;
char (&gTxtFontPath)[PATH_BUFFER_SIZE] = gTxt.fontPath;
ShxFont &gTxtFont = gTxt.font;
int &gTxtFontLoaded = gTxt.fontLoaded;
int32_t *&gTxtStrokes = gTxt.strokes;
int gTxtEraseMode;

namespace {

bool nearest64(double v, int64_t *out)
{
    if (!(std::fabs(v) < 4.0e18)) return false;
    *out = std::llround(v);
    return true;
}

int32_t saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The colour of text and markers: the background in erase mode, else white on a black
// background and black on any other.
COLORREF txtColour()
{
    if (gTxtEraseMode) return gPalette.colours[PEN_SLOT_BACKGROUND];
    return gBackgroundColor == gPalette.colours[PEN_SLOT_BLACK] ? gPalette.colours[PEN_SLOT_WHITE]
                                                                : gPalette.colours[PEN_SLOT_BLACK];
}

// A view DC with its clip region and the text colour selected; the colour before is
// selected again when it closes.
struct TxtViewDC {
    HWND view;
    HDC dc;
    HRGN clip{};
    COLORREF remembered;
    COLORREF colour;

    TxtViewDC() : view(gSelViewWindow()), dc(viewGetDC(view, HDC{}, &clip))
    {
        remembered = gPalette.currentColour;
        colour = txtColour();
        if (dc) gdiSelectColour(dc, colour);
    }
    ~TxtViewDC()
    {
        if (dc) {
            gdiSelectColour(dc, remembered);
            ReleaseDC(view, dc);
        }
        if (clip) DeleteObject(clip);
    }
    TxtViewDC(const TxtViewDC &) = delete;
    TxtViewDC &operator=(const TxtViewDC &) = delete;
};

}  // namespace

int txtLoadDefaultFont(TxtState &state)
{
    shxFreeFont(&state.font);
    long errorPos = -1;
    int r = shxLoadFont(state.fontPath, &state.font, &errorPos);
    // A big font indexes by code, not by character: the text operations cannot use it.
    if (r == SHX_LOAD_OK && !shxIsCharIndexed(&state.font)) {
        shxFreeFont(&state.font);
        r = SHX_LOAD_FORMAT;
    }
    if (r == SHX_LOAD_OK) {
        state.fontLoaded = 1;
        return 0;
    }
    state.fontLoaded = 0;
    MessageBoxA(HWND{}, "Cannot load default font.", nullptr, MB_OK);
    return 1;
}

int txtLoadDefaultFont() { return txtLoadDefaultFont(gTxt); }

int txtInit(TxtState &state)
{
    if (state.users++ > 0) return state.fontLoaded ? 0 : 1;
    pathJoin(state.fontPath, gProgramDir ? gProgramDir : "", TXT_FONT_NAME);
    delete[] state.strokes;
    state.strokes = new (std::nothrow) int32_t[TXT_STROKE_INTS]();
    return txtLoadDefaultFont(state);
}

int txtInit() { return txtInit(gTxt); }

void txtFree(TxtState &state)
{
    if (state.users > 1) {
        state.users--;
        return;
    }
    state.users = 0;
    delete[] state.strokes;
    state.strokes = nullptr;
    shxFreeFont(&state.font);
    state.fontLoaded = 0;
}

void txtFree() { txtFree(gTxt); }

void txtSetEraseMode(int on) { gTxtEraseMode = on; }

int txtToStrokes(TxtState &state, char *text, int *count, int *width, int *height, double spacing,
                 double widthFactor, double slant)
{
    *count = *width = *height = 0;
    if (!text || !state.fontLoaded || !state.strokes || !shxIsCharIndexed(&state.font)) return 0;
    size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '\r') text[--length] = '\0';
    int64_t breaks = std::count(text, text + length, '\r');
    const double above = state.font.above;
    int64_t e = static_cast<int64_t>(above * spacing * breaks + 0.5);
    *height = saturate(e + state.font.above);
    double t = 0;
    if (mathTan(slant, &t) != 0) t = 0;

    int32_t *list = state.strokes;
    int p = 0;
    int capacityLeft = TXT_LAYOUT_CAPACITY;
    char *line = text;
    for (;;) {
        char *cr = std::strchr(line, '\r');
        if (cr) *cr = '\0';
        int32_t maxX = 0, maxY = 0;
        int r =
            shxTextToStrokes(line, state.font.code, state.font.index, list + p, capacityLeft, &maxX, &maxY);
        *width = std::max(*width, viewNearest(maxX * widthFactor));
        // Place the line's points; the interpreter ended the list where it stopped.
        const int last = p + capacityLeft + 2;
        int q = p;
        for (;;) {
            if (q >= last) {
                list[last] = SHX_STROKES_END;
                q = last;
                break;
            }
            const int32_t v = list[q];
            if (v == SHX_STROKES_END) break;
            if (v == SHX_STROKE_BREAK || v == SHX_PEN_MARK) {
                q++;
                continue;
            }
            int64_t sx, nx;
            const int64_t ny = static_cast<int64_t>(list[q + 1]) + e;
            if (!nearest64(v * widthFactor, &sx) || !nearest64(sx + list[q + 1] * t, &nx) ||
                !shxIsStrokePoint(nx, ny)) {
                list[q] = SHX_STROKES_END;  // a point the list cannot hold ends the layout
                r = SHX_STROKES_BAD;
                break;
            }
            list[q] = static_cast<int32_t>(nx);
            list[q + 1] = static_cast<int32_t>(ny);
            q += 2;
        }
        const int used = q - p + 1;
        *count += used;
        // A failed line ends the layout where it stopped.
        if (r != SHX_STROKES_OK || !cr || capacityLeft - used <= 0) break;
        list[q] = SHX_STROKE_BREAK;
        breaks--;
        e = static_cast<int64_t>(breaks * above * spacing + 0.5);
        capacityLeft -= used;
        p = q + 1;
        line = cr + 1;
    }
    return 0;
}

int txtToStrokes(char *text, int *count, int *width, int *height, double spacing, double widthFactor,
                 double slant)
{
    return txtToStrokes(gTxt, text, count, width, height, spacing, widthFactor, slant);
}

void txtStrokePointToWorld(const TxtState &state, POINT *out, int32_t x, int32_t y)
{
    out->x = viewNearest((static_cast<double>(x) - state.originX) * state.scale + state.anchorX);
    out->y = viewNearest(state.scale * (static_cast<double>(y) - state.originY) + state.anchorY);
}

void txtStrokePointToWorld(POINT *out, int32_t x, int32_t y) { txtStrokePointToWorld(gTxt, out, x, y); }

int txtLayoutAt(TxtState &state, const char *text, int32_t x, int32_t y, int *width, int *height)
{
    *width = *height = 0;
    if (!text || !state.fontLoaded) return 0;
    // The layout writes into its text: it gets a bounded copy, never the caller's.
    std::string copy(text, strnlen(text, TXT_TEXT_MAX));
    state.anchorX = x;
    state.anchorY = y;
    state.slant = 0;
    int count = 0;
    txtToStrokes(state, copy.data(), &count, width, height, TXT_LINE_SPACING, 1.0,
                 state.slant * std::numbers::pi / 180.0);
    // A font with no height above its baseline gives a block of no height: nothing to scale.
    if (count <= 0 || *height <= 0) return 0;
    state.scale = static_cast<double>(viewWindowToWorldLength(TXT_BLOCK_HEIGHT)) / *height;
    state.originX = state.originY = 0;
    return count;
}

void txtDrawStrokes(const TxtState &state, HDC dc, int count)
{
    bool started = false;
    POINT previous{};
    const int32_t *list = state.strokes;
    for (int q = 0; q < count && q < TXT_STROKE_INTS;) {
        const int32_t v = list[q];
        if (v == SHX_STROKES_END) break;
        if (v == SHX_STROKE_BREAK || v == SHX_PEN_MARK) {
            if (v == SHX_STROKE_BREAK) started = false;
            q++;
            continue;
        }
        if (q + 1 >= count) break;
        POINT world;
        txtStrokePointToWorld(state, &world, v, list[q + 1]);
        q += 2;
        if (started && (world.x != previous.x || world.y != previous.y)) {
            const POINT segment[2] = {previous, world};
            POINT window[2];
            // The pen the caller selected draws: one made for each of the many segments
            // would cost more than the segment.
            if (viewWorldToWindow(segment, window, 2) == 2) Polyline(dc, window, 2);
        }
        previous = world;
        started = true;
    }
}

void txtDraw(const char *text, int32_t x, int32_t y)
{
    TxtState &state = gTxt;
    int width = 0, height = 0;
    const int count = txtLayoutAt(state, text, x, y, &width, &height);
    if (count <= 0) return;
    TxtViewDC view;
    if (view.dc) txtDrawStrokes(state, view.dc, count);
}

void txtDrawMarkerInto(HWND view, HDC dc, int32_t x, int32_t y)
{
    const int32_t e = viewPixelsToWindow(view, TXT_MARKER_HALF);
    const POINT world{x, y};
    POINT c;
    viewWorldToWindow(&world, &c, -1);
    const POINT corners[4] = {{c.x, c.y - e}, {c.x + e, c.y}, {c.x, c.y + e}, {c.x - e, c.y}};
    for (int i = 0; i < 4; ++i) {
        POINT a, b;
        if (!viewClipSegment(corners[i], corners[(i + 1) % 4], &a, &b)) continue;
        MoveToEx(dc, a.x, a.y, nullptr);
        LineTo(dc, b.x, b.y);
    }
}

void txtDrawMarker(int32_t x, int32_t y)
{
    TxtViewDC view;
    if (view.dc) txtDrawMarkerInto(view.view, view.dc, x, y);
}
