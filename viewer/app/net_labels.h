// Net and node labels: the label set that the net-label server sends and edits, drawn over
// the view as diamonds with stroke-font texts beside them, the picks and keys that reach it
// through the view's hooks, and the hidden label window IDD_COORDLABEL whose fields hold the
// current label's values.
//
// Invariants: the current label index names an existing label or is -1; at most one label
// is the placeholder of a picked coordinate (no text, kind 0); the highlight box is on the
// screen exactly while its label is current; the array owns every label's text.
#pragma once

#include <cstdint>

#include "platform/sys/wintypes.h"

constexpr int NET_KIND_PLACEHOLDER = 0;
constexpr int NET_KIND_NET = 1;
constexpr int NET_KIND_NODE = 2;
constexpr int NET_LABEL_TEXT_MAX = 259;  // characters of a label text
constexpr int NET_LABEL_GROWTH = 4096;   // records the array grows by
constexpr int NET_PICK_BOX = 5;          // window units around a label's point that a pick hits
constexpr int NET_TEXT_HEIGHT = 10;      // window units of a label's text

// The label window and its controls.
constexpr const char *NET_COORD_LABEL_TEMPLATE = "IDD_COORDLABEL";
constexpr int NET_ID_NAME = 907;
constexpr int NET_ID_STACKUP = 908;
constexpr int NET_ID_X = 909;
constexpr int NET_ID_Y = 910;
constexpr int NET_ID_SELECT_COORDINATE = 911;
constexpr int NET_ID_SELECT_LABEL = 912;
constexpr int NET_ID_NET = 913;
constexpr int NET_ID_NODE = 914;
constexpr int NET_ID_REMOVE = 915;
constexpr int NET_ID_GROUP = 916;

struct NetLabel {
    char *text;  // "%s:%c%d" of name, '#' or '*', stackup; null for the placeholder
    int kind;    // NET_KIND_*
    int stackup;
    int mark;      // 1: removed by netRemoveMarkedLabels
    int32_t x, y;  // database units of the displayed layers
};

extern HWND gCoordLabelWnd;

struct DlgTemplate;
// The template of the label window (registered under the program's instance on first use).
const DlgTemplate *netCoordLabelTemplate();

// Loads the font and stroke buffer once (the box "Cannot load default font." when it cannot be
// loaded) and replaces the view's before-paint and after-paint hooks by netNoPaintHook.
void netInitLabels();
// Creates the label window hidden, owned by the main window, unless it exists.
void netCreateCoordLabel();
// The label overlay: every marker and text, the current label's highlight. The painter passes
// its device context; other callers pass none, and the saved picture is renewed then.
void netDrawLabelsImpl(HWND view, HDC dc);

// Appends a copy of the record (its text copied too): 0, or 1 with a message box when the array
// or the text cannot be had.
int netAddLabel(const NetLabel &record);
int netLabelCount();
// Label i into out (its text still owned by the array): 1, or 0 when i names no label.
int netGetLabel(int i, NetLabel *out);
// "%s:%c%d" in a static buffer, the name cut so that the text fits NET_LABEL_TEXT_MAX.
const char *netFormatLabelText(const char *name, int isNet, int stackup);
// The text up to its last ':' in a static buffer (the whole text when it has none).
const char *netLabelName(const char *text);
void netMarkLabel(int i, int mark);
// Index of the n-th label (from 0) of the kind, -1 when there is none.
int netFindNthOfKind(int n, int kind);
// Index of label i among the labels of its kind, -1 when label i does not exist.
int netIndexWithinKind(int i);
void netRemoveMarkedLabels();
// Erases label i, puts a copy of the record in its place and draws it: 1, or 0 when i names no
// label (or the text cannot be had). A replaced current label is current no more.
int netReplaceLabel(int i, const NetLabel &record);
// Draws label i normally and renews the saved picture.
void netDrawLabel(int i);
// Erases label i and removes it; "No label has been selected." when i names none.
void netDeleteLabel(int i);
// Centres the view on label i at the same size and redraws.
void netZoomToLabel(int i);
// "COORDINATE", "LABEL" or "NONE" in any case; another name switches both pick modes off.
void netSetSelectionMode(const char *name);
// Empties the set (the texts and the array freed, no current label).
void netClearLabels();
// netClearLabels, then the font and stroke buffer; the module is not ready afterwards.
void netFreeLabels();

// The state of the module as the picks and keys see it.
int netCurrentLabel();
bool netLabelsReady();
bool netCoordinateMode();
bool netLabelMode();

// Database units of a coordinate in user units, rounded half away from zero: false when it is
// no number or leaves the 32-bit range.
bool netUserToDb(double user, int32_t *out);

// The view hooks: right-button-up (a pick in the mode that is on; 1 consumes the click), key-up
// (never consumes the key), and the paint hooks that do nothing.
int netPickHook(HDC viewDc, LPARAM position);
int netLabelKeyHook(WPARAM keyCode);
int netNoPaintHook(HWND wnd, HDC dc);
