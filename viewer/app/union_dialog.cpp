// The union dialog: shows gSizing in its controls, keeps the enable rules, and on OK reads every
// control back, checks the settings and, when they pass, closes itself and runs the union. A
// check that fails leaves the dialog open with the values it read; Cancel keeps them too.
#include "viewer/app/union_dialog.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "common/file_dialogs.h"
#include "common/helpers.h"
#include "common/window_helpers.h"
#include "platform/sys/error.h"
#include "platform/win/dialog.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/app_shell.h"
#include "viewer/app/data_window.h"
#include "viewer/app/export_log.h"
#include "viewer/app/union_args.h"
#include "viewer/app/union_layers.h"
#include "viewer/app/union_run.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/job_file.h"
#include "viewer/data/layer_table.h"
#include "viewer/data/open_gerber.h"
#include "viewer/display/poly_windows.h"
#include "viewer/display/view_coords.h"
#include "viewer/display/view_paint.h"

// The enlarged data extents that last filled the window text. sizInit compares against them, so a
// window the user typed survives reopening the dialog over the same data and is replaced once the
// extents change. The zeros cannot match ordinary data: even extents of 0,0,0,0 enlarge to
// -1,-1,1,1.
int32_t gSizWindowExtentsSeen[4] = {0, 0, 0, 0};

namespace {

constexpr UINT SIZ_IDS_BROWSE_TITLE = 6;
// The upper limits sizClampMaxPoints applies: 4000 for GDS and EGS, 32768 for the other output
// types.
constexpr int SIZ_GDS_MAX_POINTS = 4000, SIZ_MAX_POINTS = 32768;
constexpr int SIZ_DCODE_MIN = 10, SIZ_DCODE_MAX = 9999;  // the converter keeps it in 16 bits
constexpr int SIZ_FILTER_MAX = 3 * OPN_EXT_BYTES + 16;

// Radio index (id less 845) to output type, and back: the same table both ways.
constexpr int RADIO_TYPE[5] = {SIZ_OUT_RS274D, SIZ_OUT_RS274X, SIZ_OUT_DXF, SIZ_OUT_GDS, SIZ_OUT_EGS};
// Indexed by radio like RADIO_TYPE, so the two tables must keep the same order. The EGS entry is a
// name ending without a dot, which is why sizBrowse looks for the dot before it strips one.
constexpr const char *RADIO_EXT[5] = {".gbr", ".hvx", ".dxf", ".gds", "_a"};

// The type of the radio button now selected. gSizing.outputtype takes it over only when OK reads
// the controls, so until then the two may differ, and Browse goes by this one.
int gSizCurrentType = SIZ_OUT_RS274X;
// The file-dialog filters per radio index: pairs of NUL-terminated texts, an empty one last.
char gSizFilter274D[SIZ_FILTER_MAX], gSizFilter274X[SIZ_FILTER_MAX];
// The literal's own terminator follows the last written \0, which gives the empty entry that ends
// the list.
const char FILTER_DXF[] = "DXF Files (*.DXF)\0*.dxf\0All Files (*.*)\0*.*\0";
const char FILTER_GDS[] = "GDSII Files (*.GDS)\0*.gds\0All Files (*.*)\0*.*\0";
const char FILTER_EGS[] = "EGS Files (*_a;*.EGS)\0*_a;*.egs\0All Files (*.*)\0*.*\0";

constexpr DWORD LABEL = WS_CHILD | WS_VISIBLE | SS_LEFT;
constexpr DWORD EDIT = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD BUTTON = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD CHECK = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
// WS_GROUP opens a radio group that runs, in template order, up to the next control with WS_GROUP.
// Checking an automatic radio button clears the others of its group, so a RADIO entry moved ahead
// of its RADIO_FIRST would join the wrong group.
constexpr DWORD RADIO_FIRST = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON;
constexpr DWORD RADIO = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON;
constexpr DWORD GROUP = WS_CHILD | WS_VISIBLE | BS_GROUPBOX;
constexpr DWORD COMBO = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;

// Three columns: the sizing values and the window on the left, partitioning and the Gerber
// settings in the middle, output type and units on the right; the output file below.
const DlgTemplate SIZ_DIALOG = {
    SIZ_TEMPLATE,
    0,
    "Corvane",
    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
    20,
    20,
    426,
    302,
    {
        {WC_BUTTON, -1, "Sizing", 6, 4, 146, 170, GROUP},
        {WC_STATIC, -1, "Sizing", 12, 18, 54, 9, LABEL},
        {WC_EDIT, SIZ_ID_SIZING, nullptr, 68, 16, 44, 12, EDIT},
        {WC_STATIC, 874, nullptr, 114, 18, 34, 9, LABEL},
        {WC_STATIC, -1, "Smoothing", 12, 34, 54, 9, LABEL},
        {WC_EDIT, SIZ_ID_SMOOTHING, nullptr, 68, 32, 44, 12, EDIT},
        {WC_STATIC, 875, nullptr, 114, 34, 34, 9, LABEL},
        {WC_STATIC, -1, "Arc Resolution", 12, 50, 55, 9, LABEL},
        {WC_EDIT, SIZ_ID_ARC_RES, nullptr, 68, 48, 44, 12, EDIT},
        {WC_STATIC, -1, "(Deg)", 114, 50, 34, 9, LABEL},
        {WC_STATIC, -1, "Chord Error", 12, 66, 54, 9, LABEL},
        {WC_EDIT, SIZ_ID_CHORD_ERROR, nullptr, 68, 64, 44, 12, EDIT},
        {WC_STATIC, 876, nullptr, 114, 66, 34, 9, LABEL},
        {WC_BUTTON, SIZ_ID_SLIVER, "Sliver", 12, 82, 54, 10, CHECK},
        {WC_EDIT, SIZ_ID_SLIVER_VALUE, nullptr, 68, 81, 44, 12, EDIT},
        {WC_STATIC, 877, nullptr, 114, 83, 34, 9, LABEL},
        {WC_BUTTON, SIZ_ID_MESH, "Outer Template Mesh", 12, 100, 134, 10, CHECK},
        {WC_STATIC, -1, "Hole Size", 22, 116, 44, 9, LABEL},
        {WC_EDIT, SIZ_ID_HOLE_SIZE, nullptr, 68, 114, 44, 12, EDIT},
        {WC_STATIC, 904, nullptr, 114, 116, 34, 9, LABEL},
        {WC_BUTTON, SIZ_ID_REVERSAL, "Reversal", 12, 132, 54, 10, CHECK},
        {WC_STATIC, 966, nullptr, 114, 132, 34, 9, LABEL},
        {WC_STATIC, SIZ_ID_X_MARGIN_LABEL, "X Margin", 22, 148, 44, 9, LABEL},
        {WC_EDIT, SIZ_ID_X_MARGIN, nullptr, 68, 146, 44, 12, EDIT},
        {WC_STATIC, SIZ_ID_Y_MARGIN_LABEL, "Y Margin", 22, 160, 44, 9, LABEL},
        {WC_EDIT, SIZ_ID_Y_MARGIN, nullptr, 68, 159, 44, 12, EDIT},

        {WC_BUTTON, -1, "Window", 6, 178, 146, 88, GROUP},
        {WC_BUTTON, SIZ_ID_USE_WINDOW, "Use Window", 12, 192, 60, 10, RADIO_FIRST},
        {WC_BUTTON, SIZ_ID_GET_WINDOW, "Get Window...", 76, 190, 70, 14, BUTTON},
        {WC_EDIT, SIZ_ID_WINDOW, nullptr, 12, 208, 134, 12, EDIT},
        {WC_BUTTON, SIZ_ID_DEFAULT, "Default", 96, 222, 50, 14, BUTTON},
        {WC_BUTTON, SIZ_ID_USE_POLYGONS, "Use Polygonal", 12, 240, 66, 10, RADIO},
        {WC_BUTTON, SIZ_ID_GET_POLYGONS, "Get Polygon(s)...", 79, 238, 68, 14, BUTTON},
        {WC_STATIC, SIZ_ID_DEFINED, nullptr, 22, 254, 60, 9, LABEL},

        {WC_BUTTON, -1, "Partitioning", 158, 4, 132, 170, GROUP},
        {WC_BUTTON, SIZ_ID_CUTLINES, "Cutlines", 164, 18, 120, 10, CHECK},
        {WC_BUTTON, SIZ_ID_FLATTEN, "Flatten Only", 164, 32, 120, 10, CHECK},
        {WC_BUTTON, SIZ_ID_PARTITION, "Rectangular Partitioning", 164, 46, 120, 10, CHECK},
        {WC_BUTTON, SIZ_ID_JOIN, "Join Partitioned Windows", 164, 60, 120, 10, CHECK},
        {WC_BUTTON, SIZ_ID_AUTO, "Auto", 174, 74, 40, 10, RADIO_FIRST},
        {WC_BUTTON, SIZ_ID_MANUAL, "Manual", 218, 74, 50, 10, RADIO},
        {WC_STATIC, SIZ_ID_NX_LABEL, "Nx", 174, 90, 14, 9, LABEL},
        {WC_EDIT, SIZ_ID_NX, nullptr, 190, 88, 30, 12, EDIT},
        {WC_STATIC, SIZ_ID_NY_LABEL, "Ny", 228, 90, 14, 9, LABEL},
        {WC_EDIT, SIZ_ID_NY, nullptr, 244, 88, 30, 12, EDIT},
        {WC_STATIC, SIZ_ID_MAX_POINTS_LABEL, nullptr, 164, 108, 120, 9, LABEL},
        {WC_EDIT, SIZ_ID_MAX_POINTS, nullptr, 164, 120, 50, 12, EDIT},
        {WC_BUTTON, SIZ_ID_SINGLE, nullptr, 164, 140, 120, 10, RADIO_FIRST},
        {WC_BUTTON, SIZ_ID_MULTI, nullptr, 164, 154, 120, 10, RADIO},

        {WC_BUTTON, -1, "Gerber and DXF", 158, 178, 132, 88, GROUP},
        {WC_BUTTON, SIZ_ID_FILL, "G36/G37", 164, 192, 60, 10, CHECK},
        {WC_STATIC, -1, "DCode", 164, 208, 40, 9, LABEL},
        {WC_EDIT, SIZ_ID_DCODE, nullptr, 206, 206, 44, 12, EDIT},
        {WC_STATIC, -1, "Diameter", 164, 224, 40, 9, LABEL},
        {WC_EDIT, SIZ_ID_DIAMETER, nullptr, 206, 222, 44, 12, EDIT},
        {WC_STATIC, 878, nullptr, 252, 224, 34, 9, LABEL},
        {WC_STATIC, -1, "DXF Layer", 164, 240, 40, 9, LABEL},
        {WC_EDIT, SIZ_ID_LAYER_BASE, nullptr, 206, 238, 78, 12, EDIT},

        {WC_BUTTON, -1, "Output Type", 296, 4, 124, 80, GROUP},
        {WC_BUTTON, SIZ_ID_RS274D, "RS274D", 304, 18, 60, 10, RADIO_FIRST},
        {WC_BUTTON, SIZ_ID_RS274X, "RS274X", 304, 30, 60, 10, RADIO},
        {WC_BUTTON, SIZ_ID_DXF, "DXF", 304, 42, 60, 10, RADIO},
        {WC_BUTTON, SIZ_ID_GDS, "GDS", 304, 54, 60, 10, RADIO},
        {WC_BUTTON, SIZ_ID_EGS, "EGS", 304, 66, 60, 10, RADIO},

        {WC_BUTTON, -1, "Output Units", 296, 88, 124, 86, GROUP},
        {WC_BUTTON, SIZ_ID_SAME_UNITS, "Same as Input", 304, 102, 80, 10, RADIO_FIRST},
        {WC_BUTTON, SIZ_ID_OTHER_UNITS, "Other", 304, 118, 40, 10, RADIO},
        {WC_COMBOBOX, SIZ_ID_UNITS, nullptr, 350, 116, 62, 70, COMBO},
        {WC_STATIC, -1, "Output Scale", 304, 136, 50, 9, LABEL},
        {WC_EDIT, SIZ_ID_SCALE, nullptr, 356, 134, 56, 12, EDIT},
        {WC_STATIC, -1, "Output Grid", 304, 152, 50, 9, LABEL},
        {WC_EDIT, SIZ_ID_OUTPUT_GRID, nullptr, 356, 150, 56, 12, EDIT},
        {WC_STATIC, 941, nullptr, 356, 163, 56, 9, LABEL},

        {WC_STATIC, SIZ_ID_NAME_LABEL, "Output File Name", 6, 272, 120, 9, LABEL},
        {WC_EDIT, SIZ_ID_OUTPUT_NAME, nullptr, 6, 283, 356, 12, EDIT},
        {WC_BUTTON, SIZ_ID_BROWSE, "Browse...", 368, 282, 52, 14, BUTTON},
        {WC_BUTTON, IDOK, "OK", 296, 184, 58, 14, BUTTON | BS_DEFPUSHBUTTON},
        {WC_BUTTON, IDCANCEL, "Cancel", 362, 184, 58, 14, BUTTON},
        {WC_BUTTON, SIZ_ID_HELP, "Help", 362, 204, 58, 14, BUTTON},
    },
};

// Works for disabled controls too: a box keeps its check while grayed, so the reading and the
// checks at OK still see it.
bool sizChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

void sizCheck(HWND dialog, int id, int on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

// Sets the whole list to one state, so callers with nested conditions make one call for each
// condition.
void sizEnable(HWND dialog, std::initializer_list<int> ids, bool on)
{
    for (int id : ids) EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE);
}

// Writes six decimals, so a smaller part of the value is lost once the text is read back:
// 0.00000012 shows as 0.000000 and returns as 0.
void sizSetDouble(HWND dialog, int id, double v)
{
    // The longest finite double takes 317 characters in this format: a sign, 309 digits, the point
    // and six decimals.
    char text[400];
    std::snprintf(text, sizeof text, "%lf", v);
    SetDlgItemTextA(dialog, id, text);
}

// An edit's text within the bound of the field it goes into (the text fields hold 260 bytes).
std::string sizText(HWND dialog, int id)
{
    char text[APP_PATH_MAX] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// atof gives 0 for an empty or non-numeric text and ignores what follows the number, so a bad
// entry is not reported here; only the checks at OK can stop it.
double sizReadDouble(HWND dialog, int id) { return std::atof(sizText(dialog, id).c_str()); }
int sizReadInt(HWND dialog, int id) { return std::atoi(sizText(dialog, id).c_str()); }

// The inverse of RADIO_TYPE, found by search: SIZ_OUT_DXF gives 2. A type outside the table falls
// back to RS274X, so the result can always index the radio tables.
int sizRadioOfType(int type)
{
    for (int r = 0; r < 5; ++r)
        if (RADIO_TYPE[r] == type) return r;
    return 1;  // RS274X
}

bool sizIsGerber(int type) { return type == SIZ_OUT_RS274X || type == SIZ_OUT_RS274D; }

// The Gerber filters are buffers filled by sizInit, the other three constants, hence a switch in
// place of a table. Index 4 is the default case.
const char *sizFilterOfRadio(int radio)
{
    switch (radio) {
    case 0:
        return gSizFilter274D;
    case 1:
        return gSizFilter274X;
    case 2:
        return FILTER_DXF;
    case 3:
        return FILTER_GDS;
    default:
        return FILTER_EGS;
    }
}

// "%s (%s)|%s||" with every "|" a NUL.
void sizBuildFilter(char *out, const char *name, const char *extensions)
{
    // The bars stand in for the NULs, which snprintf could not write from inside a format string.
    // Name "RS274X" with "*.hvx" gives "RS274X (*.hvx)|*.hvx||", then two texts and the empty
    // entry. snprintf returns the full length even when it cuts, so the loop below stops at the
    // last byte of the buffer.
    const int n = std::snprintf(out, SIZ_FILTER_MAX, "%s (%s)|%s||", name, extensions, extensions);
    const int end = n < SIZ_FILTER_MAX ? n : SIZ_FILTER_MAX - 1;
    for (int i = 0; i < end; ++i)
        if (out[i] == '|') out[i] = '\0';
    // A cut text still ends with the empty entry.
    if (n >= SIZ_FILTER_MAX) out[SIZ_FILTER_MAX - 2] = out[SIZ_FILTER_MAX - 1] = '\0';
}

// The data extents one database unit larger on each side.
void sizEnlargedExtents(int32_t out[4])
{
    // The sum is made in 64 bits and clamped, so an extent already at the limit of int32_t stays
    // there and does not wrap to the other sign.
    auto step = [](int32_t v, int d) {
        const int64_t w = int64_t(v) + d;
        return int32_t(w < INT32_MIN ? INT32_MIN : w > INT32_MAX ? INT32_MAX : w);
    };
    out[0] = step(gDataExtents[0], -1);
    out[1] = step(gDataExtents[1], -1);
    out[2] = step(gDataExtents[2], 1);
    out[3] = step(gDataExtents[3], 1);
}

std::string sizExtentsText(const int32_t e[4])
{
    char c[4][VIEW_COORD_TEXT_MAX];
    for (int k = 0; k < 4; ++k) viewFormatCoord(e[k], c[k]);
    // Four coordinates, three commas and the terminator.
    char text[4 * VIEW_COORD_TEXT_MAX + 4];
    std::snprintf(text, sizeof text, "%s,%s,%s,%s", c[0], c[1], c[2], c[3]);
    return text;
}

// The labels follow the aperture units, in which the sizing values are given, and not the output
// units chosen on the right.
void sizSetUnitLabels(HWND dialog)
{
    const char *label = sizAptUnitsInch() ? "(Inches)" : "(MM)";
    for (int id : SIZ_UNIT_LABELS) SetDlgItemTextA(dialog, id, label);
}

// Fills the controls from gSizing, then derives the enabled states and the output name from them.
// The boxes must be set before the enable helpers and sizApplyOutputType run, because those read
// the controls and not the settings.
void sizInit(HWND dialog)
{
    expOpenExecLog();
    // Taken before the changes below, so the snapshot holds the settings as they were when the
    // dialog opened, without the forced Cutlines or the newly built output name.
    gSizingSnapshot = gSizing;
    SizingSettings &s = gSizing;
    // With two or more layers shown Cutlines is forced on here, and sizEnablePartitionControls
    // grays the box so that it cannot be cleared.
    if (sizCountVisibleLayers() >= 2) s.cutlines = 1;
    sizCheck(dialog, SIZ_ID_CUTLINES, s.cutlines);
    sizCheck(dialog, SIZ_ID_FILL, s.fillon);
    sizCheck(dialog, SIZ_ID_FLATTEN, s.flattenonly);
    sizCheck(dialog, SIZ_ID_JOIN, s.joinpartition);
    sizCheck(dialog, SIZ_ID_MESH, s.outertemplatemesh);
    sizCheck(dialog, SIZ_ID_PARTITION, s.partition);
    sizCheck(dialog, SIZ_ID_REVERSAL, s.reversal);
    sizCheck(dialog, SIZ_ID_SLIVER, s.sliver);
    CheckRadioButton(dialog, SIZ_ID_SAME_UNITS, SIZ_ID_OTHER_UNITS,
                     s.useinputunits ? SIZ_ID_SAME_UNITS : SIZ_ID_OTHER_UNITS);
    SetDlgItemTextA(dialog, SIZ_ID_LAYER_BASE, s.layerbasename);
    sizSetDouble(dialog, SIZ_ID_ARC_RES, s.arcres);
    sizSetDouble(dialog, SIZ_ID_CHORD_ERROR, s.arcsag);
    sizSetDouble(dialog, SIZ_ID_DIAMETER, s.diameter);
    sizSetDouble(dialog, SIZ_ID_HOLE_SIZE, s.holesize);
    sizSetDouble(dialog, SIZ_ID_OUTPUT_GRID, s.outputgrid);
    sizSetDouble(dialog, SIZ_ID_SCALE, s.outputscale);
    sizSetDouble(dialog, SIZ_ID_SIZING, s.sizingvalue);
    sizSetDouble(dialog, SIZ_ID_SLIVER_VALUE, s.slivervalue);
    sizSetDouble(dialog, SIZ_ID_SMOOTHING, s.smoothingvalue);
    sizSetDouble(dialog, SIZ_ID_X_MARGIN, s.xmargin);
    sizSetDouble(dialog, SIZ_ID_Y_MARGIN, s.ymargin);
    CheckRadioButton(dialog, SIZ_ID_AUTO, SIZ_ID_MANUAL, s.autopartition ? SIZ_ID_AUTO : SIZ_ID_MANUAL);
    // The cast only suits the parameter type; TRUE makes the call print the value as signed, so a
    // negative setting shows with its minus sign.
    SetDlgItemInt(dialog, SIZ_ID_DCODE, UINT(s.dcode), TRUE);
    CheckRadioButton(dialog, SIZ_ID_SINGLE, SIZ_ID_MULTI, s.layeroutputmode ? SIZ_ID_MULTI : SIZ_ID_SINGLE);
    SetDlgItemInt(dialog, SIZ_ID_MAX_POINTS, UINT(s.maxpoints), TRUE);
    SetDlgItemInt(dialog, SIZ_ID_NX, UINT(s.partitionNx), TRUE);
    SetDlgItemInt(dialog, SIZ_ID_NY, UINT(s.partitionNy), TRUE);
    // Relies on the five radio ids being consecutive in the order of RADIO_TYPE: SIZ_OUT_RS274X is
    // 0, its radio index is 1, so the button after SIZ_ID_RS274D is checked.
    CheckRadioButton(dialog, SIZ_ID_RS274D, SIZ_ID_EGS, SIZ_ID_RS274D + sizRadioOfType(s.outputtype));
    sizSetUnitLabels(dialog);
    // The dialog opens on Use Window whatever the last run used.
    CheckRadioButton(dialog, SIZ_ID_USE_WINDOW, SIZ_ID_USE_POLYGONS, SIZ_ID_USE_WINDOW);
    char defined[32];
    std::snprintf(defined, sizeof defined, "%d defined", winCount());
    SetDlgItemTextA(dialog, SIZ_ID_DEFINED, defined);

    int32_t e[4];
    sizEnlargedExtents(e);
    // Changed data brings a new default window. The snapshot receives the same text, so settings
    // and snapshot do not disagree about it; with unchanged data both keep the text they had.
    if (std::memcmp(e, gSizWindowExtentsSeen, sizeof e) != 0) {
        const std::string text = sizExtentsText(e);
        appCopy(s.windowtext, sizeof s.windowtext, text.c_str());
        appCopy(gSizingSnapshot.windowtext, sizeof gSizingSnapshot.windowtext, text.c_str());
        std::memcpy(gSizWindowExtentsSeen, e, sizeof e);
    }
    SetDlgItemTextA(dialog, SIZ_ID_WINDOW, s.windowtext);

    sizEnableHoleSize(dialog);
    // The order matters: the first call enables the group by output type, and the second refines
    // DCode and Diameter by the G36/G37 box, which it does only if the first left that box
    // enabled.
    sizEnableFillControls(dialog, s.outputtype);
    sizEnableFillControls(dialog, -1);
    sizEnableSliverValue(dialog);
    sizEnableMargins(dialog);
    sizEnablePartitionControls(dialog);

    sizBuildFilter(gSizFilter274D, "RS274D", gExt274D);
    sizBuildFilter(gSizFilter274X, "RS274X", gExt274X);
    // Comes after the boxes are set because the output name depends on Cutlines. It also fills the
    // units list, the Max Points label and gSizCurrentType, none of which have been set up before
    // this call.
    sizApplyOutputType(dialog, sizRadioOfType(s.outputtype));
}

// Starts from the name in the edit and offers the filter and default extension of the selected
// radio. When the file dialog is cancelled, neither the edit nor the setting changes.
void sizBrowse(HWND dialog)
{
    const int radio = sizRadioOfType(gSizCurrentType);
    char path[APP_PATH_MAX + 1];
    appCopy(path, sizeof path, sizText(dialog, SIZ_ID_OUTPUT_NAME).c_str());
    // The default extension is passed without its dot, ".dxf" as "dxf"; "_a" has none and goes in
    // whole.
    const char *ext = RADIO_EXT[radio][0] == '.' ? RADIO_EXT[radio] + 1 : RADIO_EXT[radio];
    if (dlgOpenFile(gAppInstance, dialog, SIZ_IDS_BROWSE_TITLE, path, ext, sizFilterOfRadio(radio),
                    OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, appGetOutputDir())) {
        appCopy(gSizing.outputname, sizeof gSizing.outputname, path);
        SetDlgItemTextA(dialog, SIZ_ID_OUTPUT_NAME, gSizing.outputname);
    }
}

// There is no help viewer on this system: the launch fails as the box says.
void sizHelp(HWND dialog)
{
    // The box carries the path of the help file as its caption. A null program directory counts as
    // an empty one.
    char path[APP_PATH_MAX], text[64];
    pathJoin(path, gProgramDir ? gProgramDir : "", "corvane.hlp");
    std::snprintf(text, sizeof text, "(%d)Error launching Corvane help", ERROR_NOT_SUPPORTED);
    MessageBoxA(dialog, text, path, MB_OK | MB_ICONEXCLAMATION);
}

void sizSay(HWND owner, const char *text, const char *caption)
{
    MessageBoxA(owner, text, caption, MB_OK | MB_ICONEXCLAMATION);
}

bool sizAsk(HWND dialog, const char *text)
{
    return MessageBoxA(dialog, text, "Corvane", MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
}

// Every control into gSizing, before any check looks at them.
void sizReadControls(HWND dialog)
{
    SizingSettings &s = gSizing;
    s.flattenonly = sizChecked(dialog, SIZ_ID_FLATTEN);
    s.cutlines = sizChecked(dialog, SIZ_ID_CUTLINES);
    s.outertemplatemesh = sizChecked(dialog, SIZ_ID_MESH);
    s.holesize = sizReadDouble(dialog, SIZ_ID_HOLE_SIZE);
    s.layeroutputmode = sizChecked(dialog, SIZ_ID_SINGLE) ? 0 : 1;
    s.fillon = sizChecked(dialog, SIZ_ID_FILL);
    s.dcode = sizReadInt(dialog, SIZ_ID_DCODE);
    s.diameter = sizReadDouble(dialog, SIZ_ID_DIAMETER);
    // The id's distance from the first radio is the index into RADIO_TYPE. With no button checked
    // the earlier type stays.
    for (int id : {SIZ_ID_RS274D, SIZ_ID_RS274X, SIZ_ID_DXF, SIZ_ID_GDS, SIZ_ID_EGS})
        if (sizChecked(dialog, id)) {
            s.outputtype = RADIO_TYPE[id - SIZ_ID_RS274D];
            break;
        }
    s.sizingvalue = sizReadDouble(dialog, SIZ_ID_SIZING);
    s.smoothingvalue = sizReadDouble(dialog, SIZ_ID_SMOOTHING);
    s.arcres = sizReadDouble(dialog, SIZ_ID_ARC_RES);
    s.arcsag = sizReadDouble(dialog, SIZ_ID_CHORD_ERROR);
    s.outputgrid = sizReadDouble(dialog, SIZ_ID_OUTPUT_GRID);
    s.maxpoints = sizReadInt(dialog, SIZ_ID_MAX_POINTS);
    int bound = 0;
    // Has to follow the reading of the output type, on which the bound depends: 10000 typed for
    // GDS becomes 4000, but stays 10000 for DXF. The bound itself is not needed here.
    sizClampMaxPoints(dialog, &bound, &s.maxpoints, s.outputtype);
    s.sliver = sizChecked(dialog, SIZ_ID_SLIVER);
    s.slivervalue = sizReadDouble(dialog, SIZ_ID_SLIVER_VALUE);
    s.reversal = sizChecked(dialog, SIZ_ID_REVERSAL);
    s.xmargin = sizReadDouble(dialog, SIZ_ID_X_MARGIN);
    s.ymargin = sizReadDouble(dialog, SIZ_ID_Y_MARGIN);
    s.useinputunits = sizChecked(dialog, SIZ_ID_SAME_UNITS);
    const std::string unit = sizText(dialog, SIZ_ID_UNITS);
    // Matched by text and not by the selected index, since the list differs by type: "MM" is entry
    // 1 of the Gerber list but 3 in SIZ_UNIT_NAMES. A text that matches no name leaves the setting
    // alone.
    for (int u = 0; u < 5; ++u)
        if (unit == SIZ_UNIT_NAMES[u]) s.outputunits = u;
    s.outputscale = sizReadDouble(dialog, SIZ_ID_SCALE);
    s.partition = sizChecked(dialog, SIZ_ID_PARTITION);
    s.joinpartition = sizChecked(dialog, SIZ_ID_JOIN);
    s.autopartition = sizChecked(dialog, SIZ_ID_AUTO);
    s.partitionNx = sizReadInt(dialog, SIZ_ID_NX);
    s.partitionNy = sizReadInt(dialog, SIZ_ID_NY);
    // An empty or non-numeric box reads as 0 and becomes one partition in that direction.
    if (s.partitionNx < 1) s.partitionNx = 1;
    if (s.partitionNy < 1) s.partitionNy = 1;
    gSizUseWindow = sizChecked(dialog, SIZ_ID_USE_WINDOW);
}

// The checks of OK in their order; false after the box that stopped it.
bool sizCheckSettings(HWND dialog)
{
    SizingSettings &s = gSizing;
    char text[2 * APP_PATH_MAX + 200];
    if (gSizUseWindow) {
        // Besides checking the text, this call stores the window for the run in gSizUnionWindow.
        const int r = sizParseWindowExtents(dialog);
        if (r == 1) {
            sizSay(dialog, "The numberr of parameters for window extents must be 4.", "Corvane");
            return false;
        }
        if (r == 2) {
            sizSay(dialog, "The current window extents form a zero width dimension.", "Corvane");
            return false;
        }
        // Read again after the parse because sizParseWindowExtents has put its corners in order
        // and rewritten the edit. With polygon windows the stored text stays untouched.
        char window[SIZ_WINDOW_TEXT_MAX + 1] = "";
        GetDlgItemTextA(dialog, SIZ_ID_WINDOW, window, sizeof window);
        appCopy(s.windowtext, sizeof s.windowtext, window);
    }
    // The Partition and Join boxes are grayed while Cutlines is off but keep their checks, so this
    // combination can arise by clearing Cutlines last.
    if (!s.flattenonly && !s.cutlines && s.partition && !s.joinpartition) {
        sizSay(HWND(),
               "The \"Join Partitioned Windows\" setting must be\r\nchecked when \"Cutlines\" setting is "
               "unchecked.",
               nullptr);
        return false;
    }
    // The third character of gAptFormat is taken as the number of decimals; the two tests before
    // it keep the index inside a shorter text. A digit 4 gives a precision of 0.0001, a missing or
    // non-digit character gives 1.
    const char d = gAptFormat[0] && gAptFormat[1] ? gAptFormat[2] : '\0';
    const double precision = std::pow(10.0, -(d >= '0' && d <= '9' ? d - '0' : 0));
    const double magnitude = std::fabs(s.sizingvalue);
    // Asks only about a sizing that is set but finer than the format can express. With a precision
    // of 0.0001, 0.00005 brings the question, 0.0001 passes, and anything under 1e-7 counts as no
    // sizing. The sign plays no part.
    if (magnitude >= 1e-7 && magnitude < precision) {
        std::snprintf(text, sizeof text,
                      "The magnitude of sizing is %lf.\r\nIt should be greater than %lf.\r\nProceeding will "
                      "generate a result with 0 sizing.\r\n\r\nDo you wish to continue?",
                      magnitude, precision);
        if (!sizAsk(dialog, text)) return false;
    }
    // Reached with Cutlines or Flatten Only on as well, so a negative sizing needs joined
    // partitions in those modes too.
    if (s.sizingvalue < 0 && s.partition && !s.joinpartition) {
        sizSay(HWND(),
               "The \"Join Partitioned Windows\" setting must be\r\nchecked when \"Sizing\" is negative.",
               nullptr);
        return false;
    }
    if (s.outertemplatemesh && s.sizingvalue < 0) {
        sizSay(HWND(),
               "The \"Outer Template Mesh\" setting may not be\r\nchecked when \"Sizing\" is negative.",
               nullptr);
        return false;
    }
    // The DXF writer's units divide by the grid; the converter keeps the line D-code in 16 bits.
    if (s.outputtype == SIZ_OUT_DXF && !(s.outputgrid > 0)) {
        sizSay(dialog, "The \"Output Grid\" must be greater than 0 for DXF output.", "Corvane");
        return false;
    }
    // The D-code matters only to Gerber output without G36/G37 fill. For other types, or with the
    // fill on, any number in the box passes.
    if (sizIsGerber(s.outputtype) && !s.fillon && (s.dcode < SIZ_DCODE_MIN || s.dcode > SIZ_DCODE_MAX)) {
        std::snprintf(text, sizeof text,
                      "The \"DCode\" must be in range [%d-%d] when \"G36/G37\" is unchecked.", SIZ_DCODE_MIN,
                      SIZ_DCODE_MAX);
        sizSay(dialog, text, "Corvane");
        return false;
    }
    appCopy(s.layerbasename, sizeof s.layerbasename, sizText(dialog, SIZ_ID_LAYER_BASE).c_str());
    // An empty layer name becomes "L_" in the setting, while the edit stays empty.
    if (!s.layerbasename[0]) appCopy(s.layerbasename, sizeof s.layerbasename, "L_");
    appCopy(s.outputname, sizeof s.outputname, sizText(dialog, SIZ_ID_OUTPUT_NAME).c_str());
    // Asked last, so the user is not questioned about overwriting a file when another check would
    // have stopped the run anyway. Answering No keeps the dialog open.
    if (pathExists(s.outputname)) {
        std::snprintf(text, sizeof text,
                      "Proceeding will destroy original file:\r\n%s\r\n\r\n  Do you wish to continue?",
                      s.outputname);
        if (!sizAsk(dialog, text)) return false;
    }
    return true;
}

// The run starts only after the dialog is gone. Everything it needs from the dialog must therefore
// be in gSizing, gSizUseWindow and gSizUnionWindow before the window is destroyed.
void sizOk(HWND dialog)
{
    sizReadControls(dialog);
    if (!sizCheckSettings(dialog)) return;
    // Cleared first, so that the destruction leaves the run log open for the run.
    gSizingDlgWnd = HWND();
    // The dialog is modeless, so it is destroyed directly and not ended with a result. Its handle
    // must not be used below this line.
    DestroyWindow(dialog);
    if (gMainWnd) uiPumpWindow(gMainWnd);
    SetCursor(LoadCursorA(HINSTANCE(), IDC_WAIT));
    sizRunUnion();
    SetCursor(LoadCursorA(HINSTANCE(), IDC_ARROW));
}

void sizCancel(HWND dialog)
{
    // Runs while the dialog still exists. The handle is then cleared before the destruction, as in
    // sizOk, so WM_DESTROY does not take its branch for a dialog destroyed with its owner.
    sizRestoreSettings(-1);
    gSizingDlgWnd = HWND();
    DestroyWindow(dialog);
}

}  // namespace

const DlgTemplate *sizSizingTemplate() { return &SIZ_DIALOG; }

// Reports the upper limit for the type in bound and forces value into SIZ_MAX_POINTS_MIN to bound.
// The limit is set even when value is 0, because sizApplyOutputType prints it in the label.
void sizClampMaxPoints(HWND, int *bound, int *value, int type)
{
    *bound = type == SIZ_OUT_GDS || type == SIZ_OUT_EGS ? SIZ_GDS_MAX_POINTS : SIZ_MAX_POINTS;
    // Must precede the lower limit, which would otherwise raise the 0 to the minimum. Negative
    // values do get raised.
    if (*value == 0) return;  // the engine's default
    if (*value < SIZ_MAX_POINTS_MIN) *value = SIZ_MAX_POINTS_MIN;
    else if (*value > *bound) *value = *bound;
}

// Works in two modes. A type from 0 up enables the Gerber controls or the DXF layer by that type;
// a negative one leaves the type aside and sets DCode and Diameter by the G36/G37 box. Callers
// changing the type use both, in that order.
void sizEnableFillControls(HWND dialog, int type)
{
    if (type >= 0) {
        const bool gerber = sizIsGerber(type);
        sizEnable(dialog, {SIZ_ID_FILL, SIZ_ID_DCODE, SIZ_ID_DIAMETER}, gerber);
        sizEnable(dialog, {SIZ_ID_LAYER_BASE}, type == SIZ_OUT_DXF);
        return;
    }
    // An enabled fill box means a Gerber type is selected. Without this test an unchecked box
    // would enable DCode and Diameter again for DXF, GDS or EGS.
    if (IsWindowEnabled(GetDlgItem(dialog, SIZ_ID_FILL)))
        sizEnable(dialog, {SIZ_ID_DCODE, SIZ_ID_DIAMETER}, !sizChecked(dialog, SIZ_ID_FILL));
}

// Brings whatever depends on the output type into line: the point limit, the output name, the
// wording of the file radios and the units list. It rebuilds the name from the job path, so a name
// typed or browsed earlier is replaced. An index outside the five radios changes nothing.
void sizApplyOutputType(HWND dialog, int radio)
{
    if (radio < 0 || radio > 4) return;
    gSizCurrentType = RADIO_TYPE[radio];
    int bound = 0;
    // Clamps the stored setting, which then refills the edit. A setting of 10000 drops to 4000 on
    // choosing GDS and stays 4000 when RS274X is chosen again.
    sizClampMaxPoints(dialog, &bound, &gSizing.maxpoints, gSizCurrentType);
    char text[64];
    std::snprintf(text, sizeof text, "Max Points [0,%d-%d]", SIZ_MAX_POINTS_MIN, bound);
    SetDlgItemTextA(dialog, SIZ_ID_MAX_POINTS_LABEL, text);
    SetDlgItemInt(dialog, SIZ_ID_MAX_POINTS, UINT(gSizing.maxpoints), TRUE);

    char name[APP_PATH_MAX], file[APP_PATH_MAX];
    pathSplit(gJobPath, nullptr, name);
    // RS274D without Cutlines is the one case that names a base for its files, so it gets no layer
    // suffix and a different label.
    if (gSizCurrentType != SIZ_OUT_RS274D || sizChecked(dialog, SIZ_ID_CUTLINES)) {
        // The suffix goes before the new extension, which follows the name's letter case.
        char stem[APP_PATH_MAX];
        pathSplitExt(name, stem, nullptr);
        pathReplaceExt(file, name, RADIO_EXT[radio]);
        // Splices the suffix in at the length of the stem: job name "board.job" for RS274X gives
        // stem "board" and file "board.hvx", and with layers 2 and 5 shown the result is
        // "board_2_5.hvx". This relies on file beginning with the same stem.
        const std::string withSuffix = std::string(stem) + sizLayerSuffix() + (file + std::strlen(stem));
        appCopy(file, sizeof file, withSuffix.c_str());
        SetDlgItemTextA(dialog, SIZ_ID_NAME_LABEL, "Output File Name");
    } else {
        pathReplaceExt(file, name, ".gbr");
        SetDlgItemTextA(dialog, SIZ_ID_NAME_LABEL, "GBR File Base Name");
    }
    pathJoin(gSizing.outputname, appGetOutputDir(), file);
    SetDlgItemTextA(dialog, SIZ_ID_OUTPUT_NAME, gSizing.outputname);

    const bool gerber = sizIsGerber(gSizCurrentType);
    SetDlgItemTextA(dialog, SIZ_ID_SINGLE, gerber ? "Single File Output" : "Single Layer Output");
    SetDlgItemTextA(dialog, SIZ_ID_MULTI, gerber ? "Multi File Output" : "Multi Layer Output");

    HWND combo = GetDlgItem(dialog, SIZ_ID_UNITS);
    // Emptied first, since the list is refilled at each change of type and would otherwise grow.
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    if (gerber) {
        for (const char *u : {"INCH", "MM"}) SendMessageA(combo, CB_ADDSTRING, 0, LPARAM(u));
        // Gerber output offers only these two units and starts from the aperture units. The other
        // types offer all five and start from the stored unit, or from INCH if that is out of
        // range.
        SendMessageA(combo, CB_SETCURSEL, sizAptUnitsInch() ? 0 : 1, 0);
    } else {
        for (const char *u : SIZ_UNIT_NAMES) SendMessageA(combo, CB_ADDSTRING, 0, LPARAM(u));
        const int u = gSizing.outputunits;
        SendMessageA(combo, CB_SETCURSEL, u >= 0 && u < 5 ? u : 0, 0);
    }
}

// The conditions nest: Partition needs Cutlines, the join, mode and file controls also need
// Partition, and Nx and Ny need Manual besides. Clearing Cutlines thus grays the whole chain,
// while the checks stay and return with it. The window controls follow the Use Window radio
// independently.
void sizEnablePartitionControls(HWND dialog)
{
    const bool c = sizChecked(dialog, SIZ_ID_CUTLINES);
    const bool p = c && sizChecked(dialog, SIZ_ID_PARTITION);
    const bool m = p && sizChecked(dialog, SIZ_ID_MANUAL);
    const bool w = sizChecked(dialog, SIZ_ID_USE_WINDOW);
    sizEnable(dialog, {SIZ_ID_PARTITION}, c);
    sizEnable(dialog, {SIZ_ID_JOIN, SIZ_ID_AUTO, SIZ_ID_MANUAL, SIZ_ID_SINGLE, SIZ_ID_MULTI}, p);
    sizEnable(dialog, {SIZ_ID_NX, SIZ_ID_NY, SIZ_ID_NX_LABEL, SIZ_ID_NY_LABEL}, m);
    sizEnable(dialog, {SIZ_ID_GET_WINDOW, SIZ_ID_DEFAULT, SIZ_ID_WINDOW}, w);
    sizEnable(dialog, {SIZ_ID_GET_POLYGONS, SIZ_ID_DEFINED}, !w);
    sizEnable(dialog, {SIZ_ID_MAX_POINTS_LABEL, SIZ_ID_MAX_POINTS}, c);
    sizEnable(dialog, {SIZ_ID_CUTLINES}, sizCountVisibleLayers() < 2);
}

// Returns 0 when the text is good, 1 when it does not hold exactly four words, and 2 when the
// window has no width or height. Only on 0 does it set gSizUnionWindow and rewrite the edit;
// otherwise both stay as they were.
int sizParseWindowExtents(HWND dialog)
{
    char text[SIZ_WINDOW_TEXT_MAX + 1] = "";
    GetDlgItemTextA(dialog, SIZ_ID_WINDOW, text, sizeof text);
    // Commas become blanks so that strtok splits on either, and runs of separators count as one:
    // "1, 2,,3 4" still gives four words.
    for (char *p = text; *p; ++p)
        if (*p == ',') *p = ' ';
    const char *words[4];
    int n = 0;
    for (char *w = std::strtok(text, " \t"); w; w = std::strtok(nullptr, " \t")) {
        // A fifth word ends the loop before it could be written past the array.
        if (n == 4) return 1;
        words[n++] = w;
    }
    if (n != 4) return 1;
    double x1 = std::atof(words[0]), y1 = std::atof(words[1]);
    double x2 = std::atof(words[2]), y2 = std::atof(words[3]);
    if (x1 == x2 || y1 == y2) return 2;
    // The corners may be typed in any order: "3,4,1,2" becomes 1,2,3,4. The union window then
    // always has its lower corner first.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // The typed values are in user units and the window is kept in database units. The edit gets
    // the user values back, so it can be parsed again with the same result.
    gSizUnionWindow = {viewNearest(x1 * gDbPerUserUnit), viewNearest(y1 * gDbPerUserUnit),
                       viewNearest(x2 * gDbPerUserUnit), viewNearest(y2 * gDbPerUserUnit)};
    // Room for four doubles of up to 317 characters, each with a comma or the terminator.
    char out[4 * 330];
    std::snprintf(out, sizeof out, "%lf,%lf,%lf,%lf", x1, y1, x2, y2);
    SetDlgItemTextA(dialog, SIZ_ID_WINDOW, out);
    return 0;
}

void sizEnableSliverValue(HWND dialog)
{
    sizEnable(dialog, {SIZ_ID_SLIVER_VALUE}, sizChecked(dialog, SIZ_ID_SLIVER));
}

void sizEnableMargins(HWND dialog)
{
    sizEnable(dialog, {SIZ_ID_X_MARGIN_LABEL, SIZ_ID_Y_MARGIN_LABEL, SIZ_ID_X_MARGIN, SIZ_ID_Y_MARGIN},
              sizChecked(dialog, SIZ_ID_REVERSAL));
}

void sizEnableHoleSize(HWND dialog)
{
    sizEnable(dialog, {SIZ_ID_HOLE_SIZE}, sizChecked(dialog, SIZ_ID_MESH));
}

// The return value is FALSE throughout. For WM_INITDIALOG that tells the system not to set the
// keyboard focus itself.
INT_PTR sizSizingDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        sizInit(dialog);
        return FALSE;
    case WM_DESTROY:
        // Destroyed with its owner, not by OK or Cancel: nothing is left pointing at it.
        if (gSizingDlgWnd == dialog) {
            gSizingDlgWnd = HWND();
            expCloseExecLog();
        }
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            sizOk(dialog);
            return FALSE;
        case IDCANCEL:
            sizCancel(dialog);
            return FALSE;
        case SIZ_ID_CUTLINES:
            // Only the RS274D name depends on Cutlines, switching between a base name and a single
            // file with a layer suffix. For the other types the name is left alone, and with it
            // anything the user typed.
            if (sizChecked(dialog, SIZ_ID_RS274D)) sizApplyOutputType(dialog, 0);
            sizEnablePartitionControls(dialog);
            return FALSE;
        case SIZ_ID_BROWSE:
            sizBrowse(dialog);
            return FALSE;
        case SIZ_ID_HELP:
            sizHelp(dialog);
            return FALSE;
        case SIZ_ID_RS274D:
        case SIZ_ID_RS274X:
        case SIZ_ID_DXF:
        case SIZ_ID_GDS:
        case SIZ_ID_EGS:
            // The case labels limit the id to the five radios, so the difference is an index from
            // 0 to 4.
            sizApplyOutputType(dialog, LOWORD(wParam) - SIZ_ID_RS274D);
            sizEnableFillControls(dialog, gSizCurrentType);
            sizEnableFillControls(dialog, -1);
            return FALSE;
        case SIZ_ID_FILL:
            sizEnableFillControls(dialog, -1);
            return FALSE;
        case SIZ_ID_SLIVER:
            sizEnableSliverValue(dialog);
            return FALSE;
        case SIZ_ID_PARTITION:
        case SIZ_ID_AUTO:
        case SIZ_ID_MANUAL:
        case SIZ_ID_USE_WINDOW:
        case SIZ_ID_USE_POLYGONS:
            sizEnablePartitionControls(dialog);
            return FALSE;
        case SIZ_ID_GET_WINDOW:
            // Minimized so that the view is free for picking a window. Opening the dialog again
            // from sizCreateSizingDlg restores it.
            ShowWindow(dialog, SW_MINIMIZE);
            dwinCreateGetDataWindow(0);
            return FALSE;
        case SIZ_ID_PLOT_WINDOW_DONE:
            // The picked corners go into the data window's text and not into this dialog's own
            // edit. If the data window has been closed meanwhile, they are dropped.
            if (gDataWindowWnd) {
                char text[2 * 64 + 2];
                std::snprintf(text, sizeof text, "%s,%s", gPlotWinMinText, gPlotWinMaxText);
                SetDlgItemTextA(gDataWindowWnd, DWIN_TEXT, text);
            }
            return FALSE;
        case SIZ_ID_DEFAULT: {
            int32_t e[4];
            sizEnlargedExtents(e);
            // Changes only the edit. The text reaches gSizing when OK reads it back, like one
            // typed by hand.
            SetDlgItemTextA(dialog, SIZ_ID_WINDOW, sizExtentsText(e).c_str());
            return FALSE;
        }
        case SIZ_ID_MESH:
            sizEnableHoleSize(dialog);
            return FALSE;
        case SIZ_ID_GET_POLYGONS:
            ShowWindow(dialog, SW_MINIMIZE);
            polyWinSelCreate(0);
            return FALSE;
        case SIZ_ID_REVERSAL:
            sizEnableMargins(dialog);
            return FALSE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

void sizCreateSizingDlg()
{
    // At most one dialog exists. An open one is brought to the front with its entries intact, as
    // sizInit does not run again; IsWindow guards against a handle whose window is already gone.
    if (gSizingDlgWnd && IsWindow(gSizingDlgWnd)) {
        if (IsIconic(gSizingDlgWnd)) ShowWindow(gSizingDlgWnd, SW_RESTORE);
        ShowWindow(gSizingDlgWnd, SW_SHOW);
        SetActiveWindow(gSizingDlgWnd);
        BringWindowToTop(gSizingDlgWnd);
        return;
    }
    // sizInit runs inside this call, before gSizingDlgWnd is assigned, so code reached from it
    // must use the dialog handle it is passed and not the global.
    gSizingDlgWnd = CreateDialogParamA(gAppInstance, SIZ_TEMPLATE, gMainWnd, sizSizingDlgProc, 0);
    // The handle stays null after a failure, so the next call tries to create the dialog again.
    if (!gSizingDlgWnd) {
        appWarnStringId(gAppInstance, APP_IDS_CREATE_FAILED);
        return;
    }
    ShowWindow(gSizingDlgWnd, SW_SHOW);
}
