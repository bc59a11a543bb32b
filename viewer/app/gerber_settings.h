// The Gerber settings dialog OptionDlgBox: edits the header of the open aperture file
// (units, format, zero suppression, data mode, circular interpolation, CR/LF, arc
// resolution). Normal mode saves from the menu; continue mode runs while a job is opened,
// where Continue saves and the opening goes on and Abort drops the job.
#pragma once

#include "platform/sys/wintypes.h"

struct DlgTemplate;

constexpr const char *GSET_TEMPLATE = "OptionDlgBox";
constexpr int GSET_HELP_CONTEXT = 102;
constexpr int GSET_ID_UNIT = 301;
constexpr int GSET_ID_FORMAT = 302;
constexpr int GSET_ID_SUPPRESS_CR = 304;
constexpr int GSET_ID_CIRCULAR = 305;
constexpr int GSET_ID_ARCRES = 307;
constexpr int GSET_ID_SAVE_AS = 321;
constexpr int GSET_ID_ZERO = 329;
constexpr int GSET_ID_MODE = 330;
constexpr int GSET_ID_ABORT = 3;

// The dialog's working copy of the header.
struct GsetDialogState {
    char unit[8];
    char format[4];
    int zeroSuppression;  // 0 none, 1 leading, 2 trailing
    int suppressCr;
    char arcRes[128];
    int circular360;
    int absolute;
};

extern GsetDialogState gGsetState;
extern int gGbrSettingsContinue;  // 1 continue mode, 0 normal mode
extern int gGbrSettingsAborted;   // Abort was pressed

const DlgTemplate *gsetTemplate();
INT_PTR gsetShowOptionDlgBox(HWND owner);
INT_PTR gsetOptionDlgBoxProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
void gsetLoadDialogState();
void gsetStoreDialogState();
// 1 for "D<n>"/"d<n>", 2 for "<n>", n from 10 to 999 without leading zeros; else 0.
int gsetParseDcode(const char *text);
// The arc resolution text as it is saved: below 0.9 "0.9", else the value's shortest text.
double gsetNormaliseArcRes(char *text, size_t size);

// After kdbWrite of the aperture file: the low-memory box (result 1) or a warning owned by the
// dialog naming the path; true when the write succeeded (result 0).
bool gsetReportAptWrite(HWND dialog, int rc, const char *path);
