// Net and node labels: owns the label array (grown by NET_LABEL_GROWTH records, the texts on
// the heap), the current label, the two pick modes, the label font state and the label
// window. Everything is drawn straight into the view (normally, toggled or erasing: NetPen);
// the saved picture of the view is renewed after each change, so that its fast repaint keeps
// the labels.
#include "viewer/app/net_labels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>

#include "common/app_services.h"
#include "platform/gdi/gdi.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"
#include "viewer/app/app_shell.h"
#include "viewer/app/net_link.h"
#include "viewer/display/display_api.h"
#include "viewer/display/display_seams.h"
#include "viewer/display/pen_kit.h"
#include "viewer/display/txt_draw.h"
#include "viewer/display/view_coords.h"
#include "viewer/display/view_marks.h"
#include "viewer/display/view_paint.h"
#include "viewer/display/view_window.h"

HWND gCoordLabelWnd;

namespace {

NetLabel *gLabels = nullptr;
int gCount = 0;
int gCapacity = 0;
int gNetCount = 0;
int gNodeCount = 0;
int gCurrent = -1;
int gPickCoordinate = 0;
int gPickLabel = 0;
int gReady = 0;
TxtState gNetTxt;
char gTextBuffer[NET_LABEL_TEXT_MAX + 1];
char gNameBuffer[NET_LABEL_TEXT_MAX + 1];

constexpr const char *NO_LABEL = "No label has been selected.";
constexpr const char *NO_COORDINATE = "No coordinate has been selected.";

const DlgTemplate COORD_LABEL_TEMPLATE = {
    NET_COORD_LABEL_TEMPLATE,
    0,
    "Net/Node Coordinate Label",
    (DWORD)(WS_POPUP | WS_CAPTION | WS_SYSMENU),
    0,
    0,
    200,
    124,
    {
        {WC_STATIC, -1, "Name", 8, 8, 40, 9, SS_LEFT},
        {WC_EDIT, NET_ID_NAME, "", 52, 6, 140, 12, (DWORD)(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP)},
        {WC_STATIC, -1, "Stackup", 8, 24, 40, 9, SS_LEFT},
        {WC_EDIT, NET_ID_STACKUP, "", 52, 22, 50, 12, (DWORD)(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP)},
        {WC_STATIC, -1, "X", 8, 40, 10, 9, SS_LEFT},
        {WC_EDIT, NET_ID_X, "", 20, 38, 74, 12, (DWORD)(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP)},
        {WC_STATIC, -1, "Y", 104, 40, 10, 9, SS_LEFT},
        {WC_EDIT, NET_ID_Y, "", 116, 38, 76, 12, (DWORD)(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP)},
        {WC_BUTTON, NET_ID_SELECT_COORDINATE, "Select Coordinate", 8, 56, 92, 10,
         (DWORD)(BS_AUTOCHECKBOX | WS_TABSTOP)},
        {WC_BUTTON, NET_ID_SELECT_LABEL, "Select Label", 104, 56, 88, 10,
         (DWORD)(BS_AUTOCHECKBOX | WS_TABSTOP)},
        {WC_BUTTON, NET_ID_GROUP, "Node Label Entry", 8, 70, 184, 28, (DWORD)BS_GROUPBOX},
        {WC_BUTTON, NET_ID_NET, "Net", 16, 82, 50, 10, (DWORD)(BS_AUTORADIOBUTTON | WS_TABSTOP)},
        {WC_BUTTON, NET_ID_NODE, "Node", 80, 82, 50, 10, (DWORD)BS_AUTORADIOBUTTON},
        {WC_BUTTON, IDOK, "Accept", 8, 104, 56, 14, (DWORD)(BS_DEFPUSHBUTTON | WS_TABSTOP)},
        {WC_BUTTON, NET_ID_REMOVE, "Remove", 72, 104, 56, 14, (DWORD)(BS_PUSHBUTTON | WS_TABSTOP)},
        {WC_BUTTON, IDCANCEL, "Quit", 136, 104, 56, 14, (DWORD)(BS_PUSHBUTTON | WS_TABSTOP)},
    },
};

void netSay(const char *text) { MessageBoxA(HWND{}, text, nullptr, MB_OK); }

bool netValid(int i) { return i >= 0 && i < gCount; }

void netCountKind(int kind, int step)
{
    if (kind == NET_KIND_NET) gNetCount += step;
    else if (kind == NET_KIND_NODE) gNodeCount += step;
}

// A heap copy of a label text (at most NET_LABEL_TEXT_MAX characters), or null.
char *netCopyText(const char *text)
{
    const size_t n = strnlen(text, NET_LABEL_TEXT_MAX);
    char *copy = new (std::nothrow) char[n + 1];
    if (!copy) return nullptr;
    std::memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}

void netAllocationFailed()
{
    char text[80];
    std::snprintf(text, sizeof text, "Memory allocation error for (%d) via entry.", gCount);
    netSay(text);
}

int netFindPlaceholder()
{
    for (int i = 0; i < gCount; ++i)
        if (!gLabels[i].text) return i;
    return -1;
}

int32_t netSaturate(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// How a drawing goes into the view: normally in palette entry 1 (entry 0 on a background of
// that colour), toggled (XOR with the background, showing the same colour there, so that a
// second drawing takes it away), or erasing in the background colour. A label drawn normally
// is erased so, not toggled: its strokes cross, and a pixel toggled twice would stay.
enum class NetPen { NORMAL, TOGGLED, ERASE };

COLORREF netColour(NetPen mode)
{
    if (mode == NetPen::ERASE) return gBackgroundColor;
    if (gBackgroundColor == gPalette.colours[PEN_SLOT_BLACK]) return gPalette.colours[PEN_SLOT_WHITE];
    return mode == NetPen::TOGGLED ? gBackgroundColor : gPalette.colours[PEN_SLOT_BLACK];
}

// A device context of the view in its mapping, with the pen of the drawing mode selected; the
// colour and raster mode before come back when it closes.
struct NetViewDC {
    HWND view;
    HDC dc;
    HRGN clip{};
    bool own;
    NetPen mode;
    COLORREF remembered;
    int rop = 0;

    NetViewDC(HWND wnd, HDC given, NetPen how)
        : view(wnd ? wnd : gSelViewWindow()), dc(viewGetDC(view, given, &clip)), own(!given), mode(how)
    {
        remembered = gPalette.currentColour;
        if (!dc) return;
        gdiSelectColour(dc, netColour(mode));
        rop = SetROP2(dc, mode == NetPen::TOGGLED ? R2_XORPEN : R2_COPYPEN);
    }
    ~NetViewDC()
    {
        if (dc) {
            SetROP2(dc, rop);
            gdiSelectColour(dc, remembered);
            if (own) ReleaseDC(view, dc);
        }
        if (clip) DeleteObject(clip);
    }
    NetViewDC(const NetViewDC &) = delete;
    NetViewDC &operator=(const NetViewDC &) = delete;
};

void netDrawText(NetViewDC &d, const NetLabel &l)
{
    if (!l.text) return;
    int width = 0, height = 0;
    const int count = txtLayoutAt(gNetTxt, l.text, l.x, l.y, &width, &height);
    if (count > 0) txtDrawStrokes(gNetTxt, d.dc, count);
}

// Marker and text (the placeholder: its marker only).
void netDrawOne(NetViewDC &d, const NetLabel &l)
{
    txtDrawMarkerInto(d.view, d.dc, l.x, l.y);
    netDrawText(d, l);
}

// A box around the label's text, as high as the text and as wide as its layout.
void netDrawHighlight(NetViewDC &d, const NetLabel &l)
{
    if (!l.text) return;
    int width = 0, height = 0;
    if (txtLayoutAt(gNetTxt, l.text, l.x, l.y, &width, &height) <= 0 || height <= 0) return;
    const int64_t dd = viewWindowToWorldLength(NET_TEXT_HEIGHT);
    const int64_t w = std::llround(double(dd) * width / height);
    const POINT world[4] = {{l.x, l.y},
                            {netSaturate(l.x + w), l.y},
                            {netSaturate(l.x + w), netSaturate(l.y + dd)},
                            {l.x, netSaturate(l.y + dd)}};
    POINT corners[4];
    viewWorldToWindow(world, corners, -4);
    for (int i = 0; i < 4; ++i) {
        POINT a, b;
        if (!viewClipSegment(corners[i], corners[(i + 1) % 4], &a, &b)) continue;
        MoveToEx(d.dc, a.x, a.y, nullptr);
        LineTo(d.dc, b.x, b.y);
    }
}

// The saved picture taken anew, the cross-hair cursor kept out of it.
void netRefreshBacking()
{
    viewXorCursor(0, nullptr);
    viewRestoreBacking(0);
    viewSaveBacking();
    viewXorCursor(1, nullptr);
}

// The highlight toggled away when the label is current, then marker and text erased.
void netEraseLabel(int i)
{
    if (!gReady || !netValid(i)) return;
    if (i == gCurrent) {
        NetViewDC d(HWND{}, HDC{}, NetPen::TOGGLED);
        if (d.dc) netDrawHighlight(d, gLabels[i]);
    }
    {
        // The placeholder's diamond, drawn toggled where it was picked, is toggled away.
        NetViewDC d(HWND{}, HDC{}, gLabels[i].text ? NetPen::ERASE : NetPen::TOGGLED);
        if (d.dc) netDrawOne(d, gLabels[i]);
    }
    netRefreshBacking();
}

// Moves the current label's highlight to label i (or takes it away for -1).
void netMoveHighlight(int i)
{
    if (gReady) {
        NetViewDC d(HWND{}, HDC{}, NetPen::TOGGLED);
        if (d.dc) {
            if (netValid(gCurrent)) netDrawHighlight(d, gLabels[gCurrent]);
            if (netValid(i)) netDrawHighlight(d, gLabels[i]);
        }
    }
    gCurrent = netValid(i) ? i : -1;
}

void netMarkerToggled(int32_t x, int32_t y)
{
    if (!gReady) return;
    NetViewDC d(HWND{}, HDC{}, NetPen::TOGGLED);
    if (d.dc) txtDrawMarkerInto(d.view, d.dc, x, y);
}

// The point of a click: client pixels through the view's device context to window units,
// then to world units.
POINT netClickPoint(HDC viewDc, LPARAM position)
{
    POINT p{GET_X_LPARAM(position), GET_Y_LPARAM(position)};
    if (viewDc) DPtoLP(viewDc, &p, 1);
    POINT world;
    viewWindowToWorld(&p, &world, 1);
    return world;
}

bool netWithinPickBox(const NetLabel &l, POINT p)
{
    const int64_t box = viewWindowToWorldLength(NET_PICK_BOX);
    return std::llabs(int64_t(l.x) - p.x) <= box && std::llabs(int64_t(l.y) - p.y) <= box;
}

// The first label from `from` on (the placeholder passed over: it is no net and no node) that
// lies within the pick box of the point; -1 when there is none.
int netHitTest(POINT p, int from = 0)
{
    for (int i = std::max(from, 0); i < gCount; ++i)
        if (gLabels[i].text && netWithinPickBox(gLabels[i], p)) return i;
    return -1;
}

// Moves the placeholder to the point, or appends it; its index, -1 when it cannot be had.
int netPlacePlaceholder(int32_t x, int32_t y)
{
    int i = netFindPlaceholder();
    if (i >= 0) {
        gLabels[i].x = x;
        gLabels[i].y = y;
        return i;
    }
    const NetLabel record{nullptr, NET_KIND_PLACEHOLDER, 0, 0, x, y};
    if (netAddLabel(record) != 0) return -1;
    return gCount - 1;
}

const char *netKindWord(int kind) { return kind == NET_KIND_NET ? "NET" : "NODE"; }

void netFormatCoordPair(int32_t x, int32_t y, char (&tx)[VIEW_COORD_TEXT_MAX],
                        char (&ty)[VIEW_COORD_TEXT_MAX])
{
    viewFormatCoord(x, tx);
    viewFormatCoord(y, ty);
}

bool netWindowShown()
{
    return gCoordLabelWnd && IsWindow(gCoordLabelWnd) && IsWindowVisible(gCoordLabelWnd);
}

void netSendSelectLabels()
{
    if (!netValid(gCurrent)) return;
    const NetLabel &l = gLabels[gCurrent];
    char text[64];
    std::snprintf(text, sizeof text, "SELECT_LABELS\n%d,%s\n", netIndexWithinKind(gCurrent),
                  netKindWord(l.kind));
    netSendLabelEdit(-1, text);
    if (!netWindowShown()) return;
    SetDlgItemTextA(gCoordLabelWnd, NET_ID_NAME, netLabelName(l.text));
    char number[16];
    std::snprintf(number, sizeof number, "%d", l.stackup);
    SetDlgItemTextA(gCoordLabelWnd, NET_ID_STACKUP, number);
    char tx[VIEW_COORD_TEXT_MAX], ty[VIEW_COORD_TEXT_MAX];
    netFormatCoordPair(l.x, l.y, tx, ty);
    SetDlgItemTextA(gCoordLabelWnd, NET_ID_X, tx);
    SetDlgItemTextA(gCoordLabelWnd, NET_ID_Y, ty);
    const int button = l.kind == NET_KIND_NET ? NET_ID_NET : NET_ID_NODE;
    CheckRadioButton(gCoordLabelWnd, NET_ID_NET, NET_ID_NODE, button);
    SendMessageA(gCoordLabelWnd, WM_COMMAND, WPARAM(button), 1);
}

int netCoordinatePickHook(HDC viewDc, LPARAM position)
{
    if (!gPickCoordinate) return 0;
    const POINT p = netClickPoint(viewDc, position);
    viewXorCursor(0, nullptr);
    int i = netFindPlaceholder();
    if (i >= 0) netMarkerToggled(gLabels[i].x, gLabels[i].y);
    i = netPlacePlaceholder(p.x, p.y);
    if (i >= 0) netMarkerToggled(p.x, p.y);
    viewXorCursor(1, nullptr);
    if (gReady) netRefreshBacking();
    char tx[VIEW_COORD_TEXT_MAX], ty[VIEW_COORD_TEXT_MAX];
    netFormatCoordPair(p.x, p.y, tx, ty);
    std::string text = std::string("LABEL_COMMAND\nUPDATE_XY,") + tx + "," + ty + "\n";
    netSendLabelEdit(-1, text.c_str());
    if (netWindowShown()) {
        SetDlgItemTextA(gCoordLabelWnd, NET_ID_X, tx);
        SetDlgItemTextA(gCoordLabelWnd, NET_ID_Y, ty);
    }
    return 1;
}

int netLabelPickHook(HDC viewDc, LPARAM position)
{
    if (!gPickLabel) return 0;
    const int hit = netHitTest(netClickPoint(viewDc, position));
    if (hit < 0) return 1;
    netMoveHighlight(hit);
    netSendSelectLabels();
    if (gReady) netRefreshBacking();
    return 1;
}

// Tab: the next label after the current one within the pick box of its point, else the first
// such label from the start (the current one itself when it is alone there).
void netTabToNext()
{
    if (!netValid(gCurrent)) return;
    const POINT at{gLabels[gCurrent].x, gLabels[gCurrent].y};
    int next = netHitTest(at, gCurrent + 1);
    if (next < 0) next = netHitTest(at);
    if (next < 0) return;
    netMoveHighlight(next);
    netSendSelectLabels();
    if (gReady) netRefreshBacking();
}

// Enter in COORDINATE mode: the picked coordinate is accepted and its placeholder removed.
void netAcceptCoordinate()
{
    const int i = netFindPlaceholder();
    if (i < 0) {
        netSay(NO_COORDINATE);
        return;
    }
    netDeleteLabel(i);
    netSendLabelEdit(-1, "LABEL_COMMAND\nACCEPT\n");
}

// A name typed into the label window travels as a field of a line: a comma or a line break
// in it would break the framing.
bool netNameFits(const char *name)
{
    if (!std::strpbrk(name, ",\r\n")) return true;
    netSay("A label name may not contain a comma or a line break.");
    return false;
}

void netSuggestName()
{
    if (!gCoordLabelWnd) return;
    const bool net = IsDlgButtonChecked(gCoordLabelWnd, NET_ID_NET) == BST_CHECKED;
    char name[32];
    std::snprintf(name, sizeof name, "%s%d", net ? "Net" : "Node", (net ? gNetCount : gNodeCount) + 1);
    SetDlgItemTextA(gCoordLabelWnd, NET_ID_NAME, name);
}

// Names the placeholder: it becomes a net or node label with the text of the name.
void netAddPickedLabel(const char *name, int isNet, int stackup)
{
    const int i = netFindPlaceholder();
    if (i < 0) {
        netSay(NO_COORDINATE);
        return;
    }
    char *text = netCopyText(netFormatLabelText(name, isNet, stackup));
    if (!text) {
        netAllocationFailed();
        return;
    }
    gLabels[i].text = text;
    gLabels[i].kind = isNet ? NET_KIND_NET : NET_KIND_NODE;
    gLabels[i].stackup = stackup;
    netCountKind(gLabels[i].kind, 1);
    netDrawLabel(i);
}

// Label i takes the values of the window's fields (the kind counts stay as they are); true
// when it did.
bool netModifySelected(int i, const char *name)
{
    if (!netValid(i)) {
        netSay(NO_LABEL);
        return false;
    }
    char field[64];
    GetDlgItemTextA(gCoordLabelWnd, NET_ID_X, field, sizeof field);
    int32_t x, y;
    const bool xFits = netUserToDb(std::atof(field), &x);
    GetDlgItemTextA(gCoordLabelWnd, NET_ID_Y, field, sizeof field);
    if (!xFits || !netUserToDb(std::atof(field), &y)) {
        netSay("The position lies outside the range of the drawing.");
        return false;
    }
    GetDlgItemTextA(gCoordLabelWnd, NET_ID_STACKUP, field, sizeof field);
    const int stackup = std::atoi(field);
    const bool isNet = IsDlgButtonChecked(gCoordLabelWnd, NET_ID_NET) == BST_CHECKED;
    char *text = netCopyText(netFormatLabelText(name, isNet, stackup));
    if (!text) {
        netAllocationFailed();
        return false;
    }
    netEraseLabel(i);
    if (i == gCurrent) gCurrent = -1;
    NetLabel &l = gLabels[i];
    delete[] l.text;
    l.text = text;
    l.stackup = stackup;
    l.kind = isNet ? NET_KIND_NET : NET_KIND_NODE;
    l.x = x;
    l.y = y;
    netDrawLabel(i);
    return true;
}

// Remove (Delete): the server hears of it first, while the label still exists.
void netRemoveCurrent()
{
    if (netValid(gCurrent)) netSendLabelEdit(gCurrent, "REMOVE");
    netDeleteLabel(gCurrent);
    gCurrent = -1;
}

void netAcceptWindow(HWND wnd)
{
    char name[NET_LABEL_TEXT_MAX + 1];
    GetDlgItemTextA(wnd, NET_ID_NAME, name, sizeof name);
    if (!netNameFits(name)) return;
    if (IsDlgButtonChecked(wnd, NET_ID_SELECT_LABEL) == BST_CHECKED) {
        const int i = gCurrent;
        if (netModifySelected(i, name)) netSendLabelEdit(i, "MODIFY");
        if (netValid(gCurrent)) netMoveHighlight(-1);
        return;
    }
    const bool isNet = IsDlgButtonChecked(wnd, NET_ID_NET) == BST_CHECKED;
    char field[32];
    GetDlgItemTextA(wnd, NET_ID_STACKUP, field, sizeof field);
    const int placeholder = netFindPlaceholder();
    netAddPickedLabel(name, isNet, std::atoi(field));
    netSuggestName();
    if (placeholder >= 0 && gLabels[placeholder].text) netSendLabelEdit(placeholder, "ADD");
}

void netQuitWindow(HWND wnd)
{
    DestroyWindow(wnd);
    gCoordLabelWnd = HWND{};
    gViewHooks.keyUp = nullptr;
    gViewHooks.rightUp = nullptr;
    gPickCoordinate = gPickLabel = 0;
    netFreeLabels();
    if (gMainWnd) PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
}

INT_PTR netCoordLabelProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg != WM_COMMAND) return FALSE;
    const int id = LOWORD(wParam);
    switch (id) {
    case NET_ID_SELECT_COORDINATE:
    case NET_ID_SELECT_LABEL: {
        const bool coordinate = id == NET_ID_SELECT_COORDINATE;
        if (IsDlgButtonChecked(wnd, id) == BST_CHECKED) {
            gPickCoordinate = coordinate ? 1 : 0;
            gPickLabel = coordinate ? 0 : 1;
            gViewHooks.rightUp = netPickHook;
            CheckDlgButton(wnd, coordinate ? NET_ID_SELECT_LABEL : NET_ID_SELECT_COORDINATE, BST_UNCHECKED);
        } else if (coordinate) {
            gPickCoordinate = 0;
        } else {
            gPickLabel = 0;
        }
        return TRUE;
    }
    case NET_ID_NET:
    case NET_ID_NODE:
        SetDlgItemTextA(wnd, NET_ID_GROUP, id == NET_ID_NET ? "Net Label Entry" : "Node Label Entry");
        if (lParam != 1) netSuggestName();
        return TRUE;
    case IDOK:
        netAcceptWindow(wnd);
        return TRUE;
    case NET_ID_REMOVE:
        netRemoveCurrent();
        return TRUE;
    case IDCANCEL:
        netQuitWindow(wnd);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

const DlgTemplate *netCoordLabelTemplate() { return &COORD_LABEL_TEMPLATE; }

void netInitLabels()
{
    if (!gReady) {
        txtInit(gNetTxt);  // the font's box when it cannot be loaded; the markers are drawn all the same
        gCoordLabelWnd = HWND{};
        netClearLabels();
        gReady = 1;
    }
    // The tool windows stay shown while the view paints under the labels.
    gViewHooks.beforePaint = netNoPaintHook;
    gViewHooks.afterPaint = netNoPaintHook;
}

void netCreateCoordLabel()
{
    if (gCoordLabelWnd && IsWindow(gCoordLabelWnd)) return;
    if (!winFindDialog(gAppInstance, NET_COORD_LABEL_TEMPLATE))
        winRegisterDialog(gAppInstance, &COORD_LABEL_TEMPLATE);
    gCoordLabelWnd =
        CreateDialogParamA(gAppInstance, NET_COORD_LABEL_TEMPLATE, gMainWnd, netCoordLabelProc, 0);
    if (!gCoordLabelWnd) appWarnStringId(gAppInstance, APP_IDS_CREATE_FAILED);
}

void netDrawLabelsImpl(HWND view, HDC dc)
{
    if (!gReady) return;
    {
        NetViewDC d(view, dc, NetPen::NORMAL);
        if (!d.dc) return;
        for (int i = 0; i < gCount; ++i) netDrawOne(d, gLabels[i]);
    }
    if (netValid(gCurrent)) {
        NetViewDC d(view, dc, NetPen::TOGGLED);
        if (d.dc) netDrawHighlight(d, gLabels[gCurrent]);
    }
    if (!dc) netRefreshBacking();
}

int netAddLabel(const NetLabel &record)
{
    if (gCount == gCapacity) {
        NetLabel *grown = new (std::nothrow) NetLabel[size_t(gCapacity) + NET_LABEL_GROWTH];
        if (!grown) {
            netAllocationFailed();
            return 1;
        }
        if (gLabels) std::copy(gLabels, gLabels + gCount, grown);
        delete[] gLabels;
        gLabels = grown;
        gCapacity += NET_LABEL_GROWTH;
    }
    char *text = nullptr;
    if (record.text && !(text = netCopyText(record.text))) {
        netAllocationFailed();
        return 1;
    }
    gLabels[gCount] = record;
    gLabels[gCount].text = text;
    gCount++;
    netCountKind(record.kind, 1);
    return 0;
}

int netLabelCount() { return gCount; }

int netGetLabel(int i, NetLabel *out)
{
    if (!netValid(i)) return 0;
    if (out) *out = gLabels[i];
    return 1;
}

const char *netFormatLabelText(const char *name, int isNet, int stackup)
{
    char suffix[16];
    const int n = std::snprintf(suffix, sizeof suffix, ":%c%d", isNet ? '#' : '*', stackup);
    const size_t room = NET_LABEL_TEXT_MAX - size_t(n);
    const size_t kept = name ? strnlen(name, room) : 0;
    if (kept) std::memcpy(gTextBuffer, name, kept);
    std::memcpy(gTextBuffer + kept, suffix, size_t(n) + 1);
    return gTextBuffer;
}

const char *netLabelName(const char *text)
{
    const size_t n = text ? strnlen(text, NET_LABEL_TEXT_MAX) : 0;
    if (n) std::memcpy(gNameBuffer, text, n);
    gNameBuffer[n] = '\0';
    if (char *colon = std::strrchr(gNameBuffer, ':')) *colon = '\0';
    return gNameBuffer;
}

void netMarkLabel(int i, int mark)
{
    if (netValid(i)) gLabels[i].mark = mark;
}

int netFindNthOfKind(int n, int kind)
{
    if (n < 0) return -1;
    for (int i = 0; i < gCount; ++i)
        if (gLabels[i].kind == kind && n-- == 0) return i;
    return -1;
}

int netIndexWithinKind(int i)
{
    if (!netValid(i)) return -1;
    int n = 0;
    for (int k = 0; k < i; ++k)
        if (gLabels[k].kind == gLabels[i].kind) ++n;
    return n;
}

void netRemoveMarkedLabels()
{
    for (int i = gCount - 1; i >= 0; --i)
        if (gLabels[i].mark == 1) netDeleteLabel(i);
}

int netReplaceLabel(int i, const NetLabel &record)
{
    if (!netValid(i)) return 0;
    char *text = nullptr;
    if (record.text && !(text = netCopyText(record.text))) {
        netAllocationFailed();
        return 0;
    }
    netEraseLabel(i);
    if (i == gCurrent) gCurrent = -1;
    NetLabel &l = gLabels[i];
    delete[] l.text;
    netCountKind(l.kind, -1);
    l = record;
    l.text = text;
    netCountKind(l.kind, 1);
    netDrawLabel(i);
    return 1;
}

void netDrawLabel(int i)
{
    if (!gReady || !netValid(i)) return;
    {
        NetViewDC d(HWND{}, HDC{}, NetPen::NORMAL);
        if (d.dc) netDrawOne(d, gLabels[i]);
    }
    netRefreshBacking();
}

void netDeleteLabel(int i)
{
    if (!netValid(i)) {
        netSay(NO_LABEL);
        return;
    }
    netEraseLabel(i);
    delete[] gLabels[i].text;
    netCountKind(gLabels[i].kind, -1);
    std::copy(gLabels + i + 1, gLabels + gCount, gLabels + i);
    gCount--;
    // The current index keeps naming the same label, or none when that one is gone.
    if (gCurrent == i) gCurrent = -1;
    else if (gCurrent > i) gCurrent--;
}

void netZoomToLabel(int i)
{
    if (!netValid(i)) return;
    const int64_t halfWidth = (int64_t(gView.visible.xmax) - gView.visible.xmin) / 2;
    const int64_t halfHeight = (int64_t(gView.visible.ymax) - gView.visible.ymin) / 2;
    const NetLabel &l = gLabels[i];
    const POINT corners[2] = {{netSaturate(l.x - halfWidth), netSaturate(l.y - halfHeight)},
                              {netSaturate(l.x + halfWidth), netSaturate(l.y + halfHeight)}};
    viewZoomToRect(corners);
    if (gMainWnd) SendMessageA(gMainWnd, WM_COMMAND, VIEW_CMD_REDRAW, 0);
}

void netSetSelectionMode(const char *name)
{
    gPickCoordinate = gPickLabel = 0;
    if (!name) return;
    if (strcasecmp(name, "COORDINATE") == 0) {
        gPickCoordinate = 1;
        gViewHooks.rightUp = netPickHook;
    } else if (strcasecmp(name, "LABEL") == 0) {
        gPickLabel = 1;
        gViewHooks.rightUp = netPickHook;
    } else if (strcasecmp(name, "NONE") == 0) {
        gViewHooks.rightUp = nullptr;
    }
}

void netClearLabels()
{
    for (int i = 0; i < gCount; ++i) delete[] gLabels[i].text;
    delete[] gLabels;
    gLabels = nullptr;
    gCount = gCapacity = gNetCount = gNodeCount = 0;
    gCurrent = -1;
}

void netFreeLabels()
{
    netClearLabels();
    if (gReady) txtFree(gNetTxt);
    gReady = 0;
}

int netCurrentLabel() { return gCurrent; }
bool netLabelsReady() { return gReady != 0; }
bool netCoordinateMode() { return gPickCoordinate != 0; }
bool netLabelMode() { return gPickLabel != 0; }

bool netUserToDb(double user, int32_t *out)
{
    const double v = user * gDbPerUserUnit;
    if (!std::isfinite(v) || std::fabs(v) > 4.0e9) return false;
    const long long r = std::llround(v);
    if (r < INT32_MIN || r > INT32_MAX) return false;
    *out = int32_t(r);
    return true;
}

int netPickHook(HDC viewDc, LPARAM position)
{
    if (gPickCoordinate) return netCoordinatePickHook(viewDc, position);
    if (gPickLabel) return netLabelPickHook(viewDc, position);
    return 0;
}

int netLabelKeyHook(WPARAM keyCode)
{
    if (!gReady) return 0;
    // The letters by their virtual keys only: the keypad keys share the codes of the small
    // letters (VK_NUMPAD3 is 'c') and must change no mode.
    switch (keyCode) {
    case VK_TAB:
        netTabToNext();
        break;
    case VK_RETURN:
        if (gPickCoordinate) netAcceptCoordinate();
        break;
    case VK_DELETE:
        if (gCoordLabelWnd && IsWindow(gCoordLabelWnd))
            SendMessageA(gCoordLabelWnd, WM_COMMAND, NET_ID_REMOVE, 0);
        break;
    case 'C':
        netSetSelectionMode("COORDINATE");
        break;
    case 'L':
        netSetSelectionMode("LABEL");
        break;
    case 'N':
        netSetSelectionMode("NONE");
        break;
    case 'Z':
        netZoomToLabel(0);
        break;
    default:
        break;
    }
    return 0;
}

int netNoPaintHook(HWND, HDC) { return 0; }
