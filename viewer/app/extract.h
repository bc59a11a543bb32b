// Extract to DXF: the include and exclude windows of the Extract panel with the selection
// they apply, the highlight of the selection, the run of sorvex on the job with a clip-window
// file, the preparation of jobs with Extended apertures, and the Extract Settings dialog.
#pragma once

#include "platform/sys/wintypes.h"

struct DlgTemplate;

constexpr const char *XTR_SET_TEMPLATE = "IDD_XTRACTSETDLGBOX";
constexpr UINT XTR_CMD_SETUP = 830;
constexpr UINT XTR_IDS_SAVE_DXF = 70;
constexpr int XTR_ID_DRAWS = 620;
constexpr int XTR_ID_FILL = 621;
constexpr int XTR_ID_BLOCK = 622;
constexpr int XTR_ID_CIRCLES = 623;
constexpr int XTR_ID_R14 = 624;

// "1" Graphics, "0" Connectivity; empty at start (Connectivity). Not saved.
extern char gXtrDrawsControl[2];

// The operations the view calls, installed behind the services of app_services.h.
int xtrDefineWindowImpl(int tool, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void xtrAddWindowImpl();
void xtrClearWindowsImpl();
void xtrDeselectAll();
void xtrHighlightSelectionImpl();
void xtrRunDxfExtractionImpl();

// The argument text of the sorvex run.
void xtrBuildArguments(const char *aptPath, const char *dxfPath, const char *jobPath, const char *clipPath,
                       char *out, size_t size);
// Makes the prepared aperture file and job of a job with Extended apertures in the work
// directory: 1 and their paths (APP_PATH_MAX bytes each), or 0 (the outputs are the inputs).
int xtrPrepareExtendedApertures(const char *apt, const char *job, char *aptOut, char *jobOut);

// The Extract Settings dialog (command 830).
const DlgTemplate *xtrSetTemplate();
void xtrShowXtractSetDlgBox(HWND owner);
INT_PTR xtrXtractSetDlgBoxProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
