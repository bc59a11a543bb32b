// Tools > Corvane: the modeless union dialog IDD_SIZINGDLG over gSizing. It shows and checks
// the union settings; a valid OK closes it and runs the union of the shown layers. The module
// owns the extents the window text was made for and the output type of the open dialog.
#pragma once

#include <cstdint>

#include "common/app_services.h"
#include "platform/sys/wintypes.h"
#include "viewer/app/union_args.h"
#include "viewer/app/union_run.h"

struct DlgTemplate;

constexpr const char *SIZ_TEMPLATE = "IDD_SIZINGDLG";
constexpr UINT SIZ_HELP_CONTEXT = 150;

// Control ids of the template.
constexpr int SIZ_ID_SIZING = 832, SIZ_ID_SMOOTHING = 833, SIZ_ID_CUTLINES = 836, SIZ_ID_OUTPUT_NAME = 837;
constexpr int SIZ_ID_BROWSE = 838, SIZ_ID_HELP = 839, SIZ_ID_LAYER_BASE = 841, SIZ_ID_OUTPUT_GRID = 842;
constexpr int SIZ_ID_ARC_RES = 843, SIZ_ID_CHORD_ERROR = 844;
constexpr int SIZ_ID_RS274D = 845, SIZ_ID_RS274X = 846, SIZ_ID_DXF = 847, SIZ_ID_GDS = 848, SIZ_ID_EGS = 849;
constexpr int SIZ_ID_FILL = 850, SIZ_ID_DCODE = 851, SIZ_ID_DIAMETER = 852, SIZ_ID_NAME_LABEL = 853;
constexpr int SIZ_ID_MAX_POINTS = 854, SIZ_ID_MAX_POINTS_LABEL = 855, SIZ_ID_SLIVER = 856;
constexpr int SIZ_ID_SLIVER_VALUE = 857, SIZ_ID_PARTITION = 858, SIZ_ID_NX = 859, SIZ_ID_NY = 860;
constexpr int SIZ_ID_NX_LABEL = 861, SIZ_ID_NY_LABEL = 862, SIZ_ID_GET_WINDOW = 863, SIZ_ID_WINDOW = 864;
constexpr int SIZ_ID_PLOT_WINDOW_DONE = 867, SIZ_ID_AUTO = 872, SIZ_ID_MANUAL = 873, SIZ_ID_DEFAULT = 885;
constexpr int SIZ_ID_SINGLE = 898, SIZ_ID_MULTI = 899, SIZ_ID_JOIN = 900, SIZ_ID_FLATTEN = 901;
constexpr int SIZ_ID_MESH = 902, SIZ_ID_HOLE_SIZE = 903, SIZ_ID_USE_WINDOW = 922, SIZ_ID_USE_POLYGONS = 923;
constexpr int SIZ_ID_GET_POLYGONS = 924, SIZ_ID_DEFINED = 925, SIZ_ID_UNITS = 937, SIZ_ID_SCALE = 938;
constexpr int SIZ_ID_SAME_UNITS = 939, SIZ_ID_OTHER_UNITS = 940, SIZ_ID_REVERSAL = 965;
constexpr int SIZ_ID_X_MARGIN_LABEL = 967, SIZ_ID_Y_MARGIN_LABEL = 968, SIZ_ID_X_MARGIN = 969;
constexpr int SIZ_ID_Y_MARGIN = 970;
// The labels that name the aperture units.
constexpr int SIZ_UNIT_LABELS[] = {874, 875, 876, 877, 878, 966, 904, 941};

constexpr int SIZ_MAX_POINTS_MIN = 200;
constexpr int SIZ_WINDOW_TEXT_MAX = 255;  // characters of the window text read from its edit

// The enlarged data extents the window text was last made for. The union window and the
// Use Window choice that OK writes are the run's (union_run.h).
extern int32_t gSizWindowExtentsSeen[4];

const DlgTemplate *sizSizingTemplate();
// Command 653: the dialog, modeless over the main window. A dialog already open comes to the
// front (a second one would share the run log and the settings snapshot).
void sizCreateSizingDlg();
INT_PTR sizSizingDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// type >= 0: the Gerber controls follow the type; -1: DCode and Diameter follow G36/G37.
void sizEnableFillControls(HWND dialog, int type);
// The bound of max points for the type into *bound, and *value clamped to 0 or [200, bound].
void sizClampMaxPoints(HWND dialog, int *bound, int *value, int type);
// radio: the output type radio's index (its id less 845).
void sizApplyOutputType(HWND dialog, int radio);
void sizEnablePartitionControls(HWND dialog);
// The window text checked into gSizUnionWindow: 0, 1 (not four numbers) or 2 (zero width).
int sizParseWindowExtents(HWND dialog);
void sizEnableSliverValue(HWND dialog);
void sizEnableMargins(HWND dialog);
void sizEnableHoleSize(HWND dialog);
