// The window-mode tool bar: a child dialog of the main window in the view tool bar's place,
// with the window kind and selection mode buttons (owner drawn over their up and down
// backgrounds), Clear, the common view commands, and OK and Cancel that end the viewer. Owns
// the two state values, the background bitmaps while the bar exists, and its pictures, drawn
// here in code.
#include "viewer/app/tbar_window_mode.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/app_services.h"
#include "common/dialogs.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/files.h"
#include "platform/win/bitmaps.h"
#include "platform/win/dialog.h"
#include "platform/win/menu.h"
#include "platform/win/window.h"
#include "viewer/app/app_options.h"
#include "viewer/app/app_shell.h"
#include "viewer/display/display_seams.h"
#include "viewer/display/view_panels.h"
#include "viewer/display/view_paint.h"
#include "viewer/display/view_window.h"
#include "viewer/display/win_select.h"

// Runs a child dialog that stands in for the view's tool bar while the viewer is used to define
// windows. tbarSetupWindowMode registers the template and the pictures drawn in code, resets the
// two state values, creates the dialog and hooks the fill toggle. The dialog procedure then hands
// each message to a helper, and this table decides by control id how a button is pictured and what
// a click does. A click on a value button changes gWinModeKind or gWinModeBool, repaints the bar
// and tells the window selection. The bar's end settles the polygon-window file: OK writes it,
// Cancel deletes it, and destruction without either writes it.
const TbarButton TBAR_BUTTONS[TBAR_BUTTON_COUNT] = {
    {2009, 953, -1, 604},  {2010, 954, -1, -1},   {2012, 955, -1, 8208}, {2013, 956, -1, -1},
    {2014, 957, -1, 8203}, {2015, 958, -1, 8204}, {2016, 959, -1, 8206}, {2017, 960, -1, 8207},
    {2018, 961, -1, -1},   {2000, 946, 1, -1},    {2001, 947, 2, -1},    {2005, 948, 0, -1},
    {2002, 949, 1, -1},    {2003, 950, 2, -1},    {2004, 951, 3, -1},    {2006, 952, -1, -1},
};

// Compared with the table's value column when a button is drawn. With both states at 0 only Select
// is drawn down, because no window kind button has the value 0.
int gWinModeKind = 0;
int gWinModeBool = 0;

namespace {

constexpr int ID_LABEL_WINDOW = 962, ID_LABEL_MODE = 963, ID_LABEL_CLEAR = 964, ID_LABEL_VIEW = 965;
constexpr int ID_CLEAR = 952, ID_FILL = 954, ID_RESUME = 956, ID_PAN = 961;
// Positions in the full menu bar, valid only while no entry before them has been deleted;
// stripMenu depends on this.
constexpr int MENU_EDIT = 1, MENU_TOOLS = 3, MENU_INFO = 4, MENU_PLOT = 5;
constexpr UINT CMD_REGEN = 8211;
constexpr int IMAGE_W = 20, IMAGE_H = 19;  // the plain buttons' pictures
constexpr int VALUE_IMAGE = 16;            // the value buttons' pictures, square

// Loaded by initDialog, shared by all value buttons, and deleted and nulled on WM_DESTROY.
HBITMAP gBackgroundUp, gBackgroundDown;
// Must be set before the dialog is created, because WM_INITDIALOG already loads pictures through
// it.
HINSTANCE gTbarInstance;
// OK or Cancel has answered for the polygon-window file: the bar's destruction leaves it.
bool gTbarAnswered = false;

// ---- Template ---------------------------------------------------------------------------
// Dialog units: the plain buttons hold a 20 x 19 picture inside their 2-pixel frame, the value
// buttons their 20 x 22 background.
constexpr DWORD VALUE_STYLE = BS_OWNERDRAW;
// BS_BITMAP makes the button show the bitmap given by BM_SETIMAGE instead of its text.
constexpr DWORD PLAIN_STYLE = BS_PUSHBUTTON | BS_BITMAP;
constexpr DWORD LABEL_STYLE = SS_RIGHT;

DlgTemplate makeTemplate()
{
    DlgTemplate t{TBAR_TEMPLATE, 0, nullptr, (DWORD)(WS_CHILD | DS_CONTROL), 0, 0, 430, 18, {}};
    auto label = [&](int id, const char *text, int x, int cx) {
        t.items.push_back({WC_STATIC, id, text, x, 5, cx, 9, LABEL_STYLE});
    };
    label(ID_LABEL_WINDOW, "Window", 1, 31);
    t.items.push_back({WC_BUTTON, 946, "Rectangle", 34, 2, 14, 14, VALUE_STYLE});
    t.items.push_back({WC_BUTTON, 947, "Polygon", 49, 2, 14, 14, VALUE_STYLE});
    label(ID_LABEL_MODE, "Mode", 65, 23);
    t.items.push_back({WC_BUTTON, 948, "Select", 90, 2, 14, 14, VALUE_STYLE});
    t.items.push_back({WC_BUTTON, 949, "Positive", 105, 2, 14, 14, VALUE_STYLE});
    t.items.push_back({WC_BUTTON, 950, "Negative", 120, 2, 14, 14, VALUE_STYLE});
    label(ID_LABEL_CLEAR, "Clear", 138, 24);
    t.items.push_back({WC_BUTTON, ID_CLEAR, "Clear", 164, 1, 16, 15, PLAIN_STYLE});
    label(ID_LABEL_VIEW, "View", 186, 22);
    // Controls 953 to 961, 16 units wide at a pitch of 17, so one unit lies between neighbours.
    // The last starts at 210 + 8 * 17 = 346 and ends at 362, just before OK at 368.
    for (int i = 0; i < 9; ++i)
        t.items.push_back({WC_BUTTON, 953 + i, nullptr, 210 + i * 17, 1, 16, 15, PLAIN_STYLE});
    // The answer of the window definition: OK writes the windows, Cancel leaves no file.
    t.items.push_back({WC_BUTTON, IDOK, "OK", 368, 2, 26, 14, BS_PUSHBUTTON});
    t.items.push_back({WC_BUTTON, IDCANCEL, "Cancel", 397, 2, 31, 14, BS_PUSHBUTTON});
    return t;
}

// ---- Pictures ---------------------------------------------------------------------------
// A character picture drawn with a few pen strokes: '.' the button face, 'k' black, 'w'
// white, 'd' dark grey, 'r' red, 'g' green, 'b' blue, 'y' yellow.
struct Picture {
    int w, h;
    std::string px;
    // Every pixel starts as button face, so the drawing code sets only the marks.
    Picture(int width, int height) : w(width), h(height), px((size_t)width * height, '.') {}
    // Points outside the picture are dropped, so the shapes below need no clipping of their own.
    void set(int x, int y, char c)
    {
        if (x >= 0 && y >= 0 && x < w && y < h) px[(size_t)y * w + x] = c;
    }
    // Bresenham's line, both ends included and any direction allowed. From (0,0) to (3,1) err
    // starts at 2 and the points are (0,0), (1,0), (2,1), (3,1).
    void line(int x0, int y0, int x1, int y1, char c)
    {
        const int dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 > y0 ? y1 - y0 : y0 - y1;
        const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        int err = dx - dy;
        for (;;) {
            set(x0, y0, c);
            if (x0 == x1 && y0 == y1) return;
            // Both tests use this one value from before the step, so a single step can move in x
            // and y together and give a diagonal.
            const int e2 = 2 * err;
            if (e2 > -dy) err -= dy, x0 += sx;
            if (e2 < dx) err += dx, y0 += sy;
        }
    }
    void frame(int x0, int y0, int x1, int y1, char c)
    {
        line(x0, y0, x1, y0, c);
        line(x1, y0, x1, y1, c);
        line(x1, y1, x0, y1, c);
        line(x0, y1, x0, y0, c);
    }
    // Both corners are included; a range whose end lies before its start draws nothing.
    void fill(int x0, int y0, int x1, int y1, char c)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) set(x, y, c);
    }
    void ring(int cx, int cy, int r, char c)
    {
        for (int y = -r; y <= r; ++y)
            for (int x = -r; x <= r; ++x) {
                const int d = x * x + y * y;
                // Keeps the points whose distance from the centre is within about half a pixel of
                // r. For r = 5 the squared distance must lie in 20 to 30: (4,2) with 20 is drawn,
                // (3,3) with 18 and (4,4) with 32 are not.
                if (d <= r * r + r && d >= r * r - r) set(cx + x, cy + y, c);
            }
    }
    // The 3-D edge of a button picture, inset pixels in: top and left, then bottom and right.
    void edge(char topLeft, char bottomRight, int inset)
    {
        const int r = w - 1 - inset, b = h - 1 - inset;
        line(inset, inset, r, inset, topLeft);
        line(inset, inset, inset, b, topLeft);
        // Starting one pixel in leaves the top right and bottom left corners to the first colour,
        // while the bottom right corner takes the second.
        line(r, inset + 1, r, b, bottomRight);
        line(inset + 1, b, r, b, bottomRight);
    }
    // A magnifying glass whose lens holds a mark drawn by the caller.
    void magnifier()
    {
        // The lens is centred on (8,7), and so are the callers' marks: the plus of picture 2016
        // runs from 6 to 10 on row 7 and from 5 to 9 in column 8.
        ring(8, 7, 5, 'k');
        line(12, 11, 17, 16, 'k');
        line(13, 11, 18, 16, 'k');
        line(12, 12, 17, 17, 'k');
    }
};

// The letters drawPicture uses; a picture that needs a further colour needs its letter here as
// well.
const std::vector<WinBitmapColor> PALETTE = {
    {'.', RGB(192, 192, 192)}, {'k', RGB(0, 0, 0)},   {'w', RGB(255, 255, 255)}, {'d', RGB(128, 128, 128)},
    {'r', RGB(200, 0, 0)},     {'g', RGB(0, 140, 0)}, {'b', RGB(0, 0, 200)},     {'y', RGB(240, 220, 0)},
};

// Draws the picture for one bitmap id at the size its button expects. An id without a case gives a
// blank picture of button face.
Picture drawPicture(int id)
{
    const bool small = id >= 2000 && id <= 2005;
    const bool background = id == TBAR_BITMAP_UP || id == TBAR_BITMAP_DOWN;
    Picture p(small ? VALUE_IMAGE : IMAGE_W, small ? VALUE_IMAGE : background ? 22 : IMAGE_H);
    switch (id) {
    case 2000:  // Rectangle
        p.frame(2, 4, 13, 11, 'b');
        p.frame(3, 5, 12, 10, 'b');
        break;
    case 2001:  // Polygon
        p.line(2, 12, 5, 3, 'b');
        p.line(5, 3, 13, 5, 'b');
        p.line(13, 5, 10, 9, 'b');
        p.line(10, 9, 13, 13, 'b');
        p.line(13, 13, 2, 12, 'b');
        break;
    case 2002:  // Positive: two windows become one
        p.fill(2, 7, 13, 8, 'g');
        p.fill(7, 2, 8, 13, 'g');
        break;
    case 2003:  // Negative: a window cut out
        p.fill(2, 7, 13, 8, 'r');
        break;
    case 2004:  // the fourth mode: the overlap of two windows
        p.frame(1, 1, 9, 9, 'k');
        p.frame(6, 6, 14, 14, 'k');
        // The frames cover 1 to 9 and 6 to 14, so they share 6 to 9; inside the border lines that
        // leaves pixels 7 and 8.
        p.fill(7, 7, 8, 8, 'y');
        break;
    case 2005:  // Select: the arrow
        // Each row is a little longer than those above: row 0 covers only x = 4, row 9 covers 4 to
        // 4 + 54 / 10 = 9.
        for (int y = 0; y < 10; ++y) p.line(4, 2 + y, 4 + y * 6 / 10, 2 + y, 'k');
        p.line(6, 10, 9, 14, 'k');
        p.line(7, 10, 10, 14, 'k');
        break;
    case 2006:  // Clear: a red cross
        // Each stroke is drawn twice, one pixel apart, to make it thicker.
        p.line(4, 3, 15, 14, 'r');
        p.line(5, 3, 16, 14, 'r');
        p.line(15, 3, 4, 14, 'r');
        p.line(16, 3, 5, 14, 'r');
        break;
    case TBAR_BITMAP_UP:
        p.edge('w', 'k', 0);
        p.edge('.', 'd', 1);
        break;
    case TBAR_BITMAP_DOWN:
        // The edge colours of the up background swapped, which makes the button look pressed in.
        p.edge('k', 'w', 0);
        p.edge('d', '.', 1);
        // White on every second pixel, shifted by one on odd rows, gives a checkered face: row 2
        // sets 2, 4, 6 and so on, row 3 sets 3, 5, 7.
        for (int y = 2; y < 20; ++y)
            for (int x = 2 + (y & 1); x < 19; x += 2) p.set(x, y, 'w');
        break;
    case 2009:  // Layer: three sheets
        // Drawn from the back sheet to the front one, so the yellow sheet at the upper left covers
        // parts of the others.
        for (int k = 2; k >= 0; --k) {
            p.fill(3 + k * 3, 2 + k * 3, 12 + k * 3, 9 + k * 3, k == 0 ? 'y' : 'w');
            p.frame(3 + k * 3, 2 + k * 3, 12 + k * 3, 9 + k * 3, 'k');
        }
        break;
    case 2010:  // filled display
        p.fill(4, 3, 15, 15, 'b');
        break;
    case 2011:  // outlines
        p.frame(4, 3, 15, 15, 'b');
        p.frame(5, 4, 14, 14, 'b');
        break;
    case 2012:  // Redraw: a turning arrow
        p.ring(10, 9, 6, 'g');
        // Clears a gap in the ring before the arrow head is drawn into it.
        p.fill(14, 2, 17, 6, '.');
        p.line(13, 3, 17, 3, 'g');
        p.line(17, 3, 17, 7, 'g');
        p.line(13, 3, 17, 7, 'g');
        break;
    case 2013:  // the tool taken up again: an arrow back to a query mark
        p.line(3, 9, 16, 9, 'k');
        p.line(3, 9, 7, 5, 'k');
        p.line(3, 9, 7, 13, 'k');
        p.ring(13, 5, 2, 'r');
        p.line(13, 8, 13, 12, 'r');
        p.set(13, 15, 'r');
        break;
    case 2014:  // All: the four corners of the extents
        p.line(2, 2, 7, 2, 'k'), p.line(2, 2, 2, 6, 'k');
        p.line(12, 2, 17, 2, 'k'), p.line(17, 2, 17, 6, 'k');
        p.line(2, 16, 7, 16, 'k'), p.line(2, 12, 2, 16, 'k');
        p.line(12, 16, 17, 16, 'k'), p.line(17, 12, 17, 16, 'k');
        p.fill(7, 7, 12, 11, 'b');
        break;
    case 2015:  // Window: a framed lens
        p.magnifier();
        for (int x = 5; x <= 11; x += 2) p.set(x, 5, 'b'), p.set(x, 9, 'b');
        p.set(5, 7, 'b'), p.set(11, 7, 'b');
        break;
    case 2016:  // In
        p.magnifier();
        p.line(6, 7, 10, 7, 'k');
        p.line(8, 5, 8, 9, 'k');
        break;
    case 2017:  // Out
        p.magnifier();
        p.line(6, 7, 10, 7, 'k');
        break;
    case 2018:  // Pan: four arrows
        p.line(10, 2, 10, 16, 'k');
        p.line(3, 9, 17, 9, 'k');
        p.line(10, 2, 8, 4, 'k'), p.line(10, 2, 12, 4, 'k');
        p.line(10, 16, 8, 14, 'k'), p.line(10, 16, 12, 14, 'k');
        p.line(3, 9, 5, 7, 'k'), p.line(3, 9, 5, 11, 'k');
        p.line(17, 9, 15, 7, 'k'), p.line(17, 9, 15, 11, 'k');
        break;
    default:
        break;
    }
    return p;
}

HWND viewWindow() { return gViewHwnd; }

// A click leaves the keyboard focus on the button; this returns it to the view, if there is one.
void focusView()
{
    if (HWND v = viewWindow()) SetFocus(v);
}

// The buttons show the new state: the bar is hidden and shown again, and its children, whose
// pictures outlive the hiding, are painted anew as well.
void redrawBar(HWND dialog)
{
    ShowWindow(dialog, SW_HIDE);
    ShowWindow(dialog, SW_SHOW);
    RedrawWindow(dialog, nullptr, HRGN(), RDW_INVALIDATE | RDW_ALLCHILDREN);
}

// Returns a new bitmap on each call, which the caller must delete or hand to a button. A width and
// height of 0 keep the size of the registered picture.
HBITMAP loadPicture(int id, int cx, int cy)
{
    return (HBITMAP)LoadImageA(gTbarInstance, MAKEINTRESOURCEA(id), IMAGE_BITMAP, cx, cy, LR_DEFAULTCOLOR);
}

// Gives a plain button a new picture; the one it had is deleted.
void setButtonPicture(HWND dialog, int control, int bitmap)
{
    HWND button = GetDlgItem(dialog, control);
    if (!button) return;
    HBITMAP picture = loadPicture(bitmap, IMAGE_W, IMAGE_H);
    // BM_SETIMAGE returns the bitmap the button had, which is then ours to delete; otherwise each
    // fill toggle would leave one behind. The first call from initDialog gets null back.
    HGDIOBJ old((uint32_t)SendMessageA(button, BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)picture.id));
    if (old) DeleteObject(old);
}

// Works on WM_DESTROY because the child buttons still exist then. Value buttons are passed over:
// they hold no picture, as drawValueButton loads and deletes one on each paint.
void deleteButtonPictures(HWND dialog)
{
    for (const TbarButton &b : TBAR_BUTTONS) {
        if (b.value >= 0) continue;
        HWND button = GetDlgItem(dialog, b.control);
        if (!button) continue;
        HGDIOBJ old((uint32_t)SendMessageA(button, BM_SETIMAGE, IMAGE_BITMAP, 0));
        if (old) DeleteObject(old);
    }
}

// Sent, not posted: the main window has handled the command when this returns, so a focusView that
// follows has the last word on the focus.
void sendToMain(UINT command)
{
    if (gMainWnd) SendMessageA(gMainWnd, WM_COMMAND, command, 0);
}

// Without a file name there is nobody to answer and nothing is written.
void writeWindows()
{
    if (gOptPolyWinFile[0]) winWriteFile(gOptPolyWinFile);
}

void initDialog(HWND dialog)
{
    gTbarAnswered = false;
    for (const TbarButton &b : TBAR_BUTTONS)
        if (b.value < 0) setButtonPicture(dialog, b.control, b.bitmap);
    gBackgroundUp = loadPicture(TBAR_BITMAP_UP, 0, 0);
    gBackgroundDown = loadPicture(TBAR_BITMAP_DOWN, 0, 0);
    if (!gOptHideWinModeCtrls) return;
    // With the option set, the window and mode controls and Clear are hidden together with their
    // labels. The View buttons, OK and Cancel stay.
    for (const TbarButton &b : TBAR_BUTTONS)
        if (b.value >= 0)
            if (HWND c = GetDlgItem(dialog, b.control)) ShowWindow(c, SW_HIDE);
    for (int id : {ID_CLEAR, ID_LABEL_WINDOW, ID_LABEL_MODE, ID_LABEL_CLEAR})
        if (HWND c = GetDlgItem(dialog, id)) ShowWindow(c, SW_HIDE);
}

void drawValueButton(const DRAWITEMSTRUCT *item)
{
    const int index = tbarButtonIndex((int)item->CtlID);
    // Focus and press changes are ignored, since the look depends only on the state values;
    // redrawBar asks for the full drawing when they change.
    if (index < 0 || !(item->itemAction & ODA_DRAWENTIRE)) return;
    const TbarButton &b = TBAR_BUTTONS[index];
    // Controls 946 and 947 follow the window kind, the later ones the selection mode.
    const int current = b.control <= 947 ? gWinModeKind : gWinModeBool;
    const bool down = b.value == current;
    HDC mem = CreateCompatibleDC(item->hDC);
    const RECT &r = item->rcItem;
    HBITMAP backdrop = down ? gBackgroundDown : gBackgroundUp;
    HGDIOBJ old = SelectObject(mem, backdrop);
    if (backdrop) BitBlt(item->hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, mem, 0, 0, SRCCOPY);
    HBITMAP picture = loadPicture(b.bitmap, VALUE_IMAGE, VALUE_IMAGE);
    if (picture) {
        SelectObject(mem, picture);
        const int at = down ? 1 : 0;
        // A 16 x 16 picture on the 20 x 22 background is centred at (2,3). A pressed button shows
        // it at (3,4), so it seems to move with the button.
        BitBlt(item->hDC, r.left + 2 + at, r.top + 3 + at, VALUE_IMAGE, VALUE_IMAGE, mem, 0, 0, SRCCOPY);
    }
    // The first bitmap must be selected back before the deletions, because a bitmap still selected
    // into a device context cannot be deleted.
    SelectObject(mem, old);
    if (picture) DeleteObject(picture);
    DeleteDC(mem);
}

void paintBar(HWND dialog)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dialog, &ps);
    RECT c;
    GetClientRect(dialog, &c);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    Rectangle(dc, c.left, c.top, c.right, c.bottom);
    // The rectangle was outlined with the context's default black pen. Drawing over the top line
    // in white leaves the border on the left, right and bottom only.
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(WHITE_PEN));
    MoveToEx(dc, c.left, c.top, nullptr);
    LineTo(dc, c.right, c.top);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    EndPaint(dialog, &ps);
}

// Controls with behaviour of their own are handled in the switch; the rest go through the table,
// and ids without an entry are ignored.
void onCommand(HWND dialog, int id)
{
    switch (id) {
    case IDOK:
        writeWindows();
        gTbarAnswered = true;
        // Posted, so this handler has returned before the close destroys the bar it is running in.
        if (gMainWnd) PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
        return;
    case IDCANCEL:
        // The caller reads a file only after OK: no answer is left behind.
        if (gOptPolyWinFile[0]) DeleteFileA(gOptPolyWinFile);
        // Without the flag, WM_DESTROY would write the file that Cancel has just deleted.
        gTbarAnswered = true;
        if (gMainWnd) PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
        return;
    case ID_CLEAR:
        winSelClearAll();
        focusView();
        return;
    case ID_FILL:
        viewToggleFill(gMainWnd);
        focusView();
        return;
    case ID_RESUME:
        if (gViewResumeTool) {
            // Set before the command is sent, because the main window handles it within
            // sendToMain.
            gViewResumePending = 1;
            sendToMain((UINT)gViewResumeTool);
        }
        focusView();
        return;
    case ID_PAN:
        // Sent to the bar itself, so the whole ID_RESUME case has run before the left button is
        // switched to panning.
        SendMessageA(dialog, WM_COMMAND, ID_RESUME, 0);
        panSetLeftButton(1);
        return;
    default:
        break;
    }
    const int index = tbarButtonIndex(id);
    if (index < 0) return;
    const TbarButton &b = TBAR_BUTTONS[index];
    if (id == 946 || id == 947) {
        // A second click on the pressed kind releases it: with kind 2, Polygon gives 0 and
        // Rectangle gives 1.
        gWinModeKind = gWinModeKind == b.value ? 0 : b.value;
        redrawBar(dialog);
        focusView();
        winSelSetMode(gWinModeKind);
    } else if (id >= 948 && id <= 951) {
        // Unlike the kind, a mode cannot be released; clicking it again leaves it set.
        gWinModeBool = b.value;
        winSelSetBooleanMode(gWinModeBool);
        redrawBar(dialog);
        focusView();
    } else if (b.command >= 0) {
        sendToMain((UINT)b.command);
        focusView();
    }
}

// -mnustrip: File, View, Info without its Entity Filter Attributes, and Help remain.
void stripMenu(HWND mainWnd)
{
    HMENU bar = GetMenu(mainWnd);
    if (!bar) return;
    // Deleted from the highest position down, since each deletion moves the later entries up.
    // Removing Edit at 1 first would leave Tools at 2 instead of 3.
    DeleteMenu(bar, MENU_PLOT, MF_BYPOSITION);
    if (HMENU info = GetSubMenu(bar, MENU_INFO)) {
        const int n = GetMenuItemCount(info);
        for (int i = 0; i < n; ++i) {
            char text[64] = "";
            GetMenuStringA(info, (UINT)i, text, sizeof text, MF_BYPOSITION);
            if (std::strcmp(text, "&Entity Filter Attributes") == 0) {
                // The item count is out of date after this, so the loop must end here.
                DeleteMenu(info, (UINT)i, MF_BYPOSITION);
                break;
            }
        }
    }
    DeleteMenu(bar, MENU_TOOLS, MF_BYPOSITION);
    DeleteMenu(bar, MENU_EDIT, MF_BYPOSITION);
    DrawMenuBar(mainWnd);
}

}  // namespace

int tbarButtonIndex(int control)
{
    for (int i = 0; i < TBAR_BUTTON_COUNT; ++i)
        if (TBAR_BUTTONS[i].control == control) return i;
    return -1;
}

// Changes the Fill button to match the new display and posts the regeneration, which therefore
// runs only after the toggling code has returned.
void tbarFillModeCallback(int filled)
{
    if (gVuTBarWnd) setButtonPicture(gVuTBarWnd, ID_FILL, filled ? TBAR_BITMAP_FILL : TBAR_BITMAP_OUTLINE);
    if (gMainWnd) PostMessageA(gMainWnd, WM_COMMAND, CMD_REGEN, 0);
}

INT_PTR tbarTamselTBarDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG:
        initDialog(dialog);
        return TRUE;
    case WM_COMMAND:
        onCommand(dialog, LOWORD(wParam));
        return TRUE;
    case WM_DRAWITEM:
        drawValueButton(reinterpret_cast<const DRAWITEMSTRUCT *>(lParam));
        return TRUE;
    case WM_PAINT:
        paintBar(dialog);
        return TRUE;
    case WM_CTLCOLORSTATIC:
        // The labels stand on the bar's white.
        SetBkColor(HDC((uint32_t)wParam), RGB(255, 255, 255));
        // For this message the result is the brush that paints behind the label. It is a stock
        // object, so nobody deletes it.
        return (INT_PTR)GetStockObject(WHITE_BRUSH).id;
    case WM_DESTROY:
        // The log-off ends the viewer without OK: the windows drawn so far are its answer.
        if (!gTbarAnswered) writeWindows();
        deleteButtonPictures(dialog);
        for (HBITMAP *b : {&gBackgroundUp, &gBackgroundDown})
            if (*b) {
                DeleteObject(*b);
                *b = HBITMAP();
            }
        // Cleared only if it is still this bar's, so a hook set by someone else survives.
        if (gViewHooksFillToggle == tbarFillModeCallback) gViewHooksFillToggle = nullptr;
        return TRUE;
    default:
        return FALSE;
    }
}

void tbarRegisterResources(HINSTANCE instance)
{
    // Static, so the pointer handed to winRegisterDialog stays valid.
    static const DlgTemplate TEMPLATE = makeTemplate();
    static HINSTANCE done[4];
    // Unused slots are null, so without the second test a null instance would count as already
    // registered.
    for (HINSTANCE d : done)
        if (d == instance && d) return;
    for (HINSTANCE &d : done)
        if (!d) {
            d = instance;
            break;
        }
    winRegisterDialog(instance, &TEMPLATE);
    for (int id = TBAR_BITMAP_FIRST; id <= TBAR_BITMAP_LAST; ++id) {
        const Picture p = drawPicture(id);
        winRegisterBitmap(instance, (UINT)id, p.w, p.h, p.px.c_str(), PALETTE);
    }
}

// Menu stripping and the tool bar are independent options. The bar needs its instance, resources
// and state values in place before it is created, as creation loads the pictures and painting
// reads the state.
void tbarSetupWindowMode(HINSTANCE instance, HWND mainWnd)
{
    if (gOptMenuStrip) stripMenu(mainWnd);
    if (!gOptWinMode) return;
    gTbarInstance = instance;
    tbarRegisterResources(instance);
    gWinModeKind = gWinModeBool = 0;
    // The handle variable is shared with the view's own bar, which has to go before the new one
    // takes its place.
    dlgDestroyModeless(&gVuTBarWnd);
    gVuTBarWnd = CreateDialogParamA(instance, TBAR_TEMPLATE, mainWnd, tbarTamselTBarDlgProc, 0);
    if (!gVuTBarWnd) {
        // The viewer cannot serve the calling program without the bar, so the view is removed, the
        // user warned and the main window ended.
        viewDestroy();
        appWarnStringId(instance, APP_IDS_CREATE_FAILED);
        SendMessageA(mainWnd, WM_DESTROY, 0, 0);
        return;
    }
    RECT client;
    GetClientRect(mainWnd, &client);
    // Packed as in WM_SIZE, width in the low word and height in the high word, to lay the view out
    // around the new bar.
    viewLayout(MAKELPARAM(client.right - client.left, client.bottom - client.top));
    viewShowPanels(0);
    // Set last: destroying an earlier window-mode bar above clears this hook.
    gViewHooksFillToggle = tbarFillModeCallback;
}
