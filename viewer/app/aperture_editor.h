// The aperture editor: the modal table IDD_APTDLGBOX over the viewer's aperture table, sixteen
// D-codes a page, with its drill columns attached through the editor's hooks; the Extended
// D-code table IDD_EXTAPTDLGBOX of a DCPointer aperture; and the aids both share: completion
// of typed shape names, the row check with its choice box IDD_APTERR, and the shape picker
// IDD_TYPEDLGBOX. The application installs the three service entries (aedShowAptDlgBox,
// aedInstallDrillHooks, aedAskAptError) from here in appInstallServices.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sys/wintypes.h"

struct ApertureRecord;

// ---- Templates and controls ------------------------------------------------------------------
constexpr const char *AED_TEMPLATE = "IDD_APTDLGBOX";
constexpr const char *AED_EXT_TEMPLATE = "IDD_EXTAPTDLGBOX";
constexpr const char *AED_ERROR_TEMPLATE = "IDD_APTERR";
constexpr const char *AED_TYPE_TEMPLATE = "IDD_TYPEDLGBOX";

constexpr int AED_ROWS = 16;
constexpr int AED_ROW_BASE = 501;  // row r, column c: 501 + 6r + c
constexpr int AED_ROW_STEP = 6;
constexpr int AED_COL_BUTTON = 0;  // D-code (editor) or layer (Extended table) button
constexpr int AED_COL_TYPE = 1;
constexpr int AED_COL_X = 2;
constexpr int AED_COL_Y = 3;
constexpr int AED_COL_TOOL = 4;      // editor: Tool #; Extended table: the hidden slot number
constexpr int AED_COL_DIAMETER = 5;  // editor: Drill Diameter
constexpr int AED_ID_UNITS = 597;
constexpr int AED_ID_SCROLL = 598;
constexpr int AED_ID_UP = 5033;
constexpr int AED_ID_DOWN = 5034;
constexpr int AED_ID_HOME = 5035;
constexpr int AED_ID_END = 5036;
constexpr int AED_ID_CLEAR_LINE = 609;
constexpr int AED_ID_CLEAR_ALL = 610;
// Commands the dialogs send themselves: check the row in the high word of wParam.
constexpr int AED_CMD_CHECK_ROW = 608;
// The choice box and the shape picker.
constexpr int AED_ID_ERROR_TEXT = 611;
constexpr int AED_ID_CHOICE1 = 612;
constexpr int AED_ID_CHOICE2 = 613;
constexpr int AED_ID_CHOICE3 = 614;
constexpr int AED_ID_TYPE_LIST = 602;

constexpr int AED_TOP_MAX = 9974;  // last page's first slot
constexpr int AED_HELP_CONTEXT = 117;
constexpr UINT AED_IDS_TITLE = 600;  // "Aperture"

// Lengths the fields are read with, and limited to.
constexpr int AED_TYPE_CHARS = 259;
constexpr int AED_EXT_TYPE_CHARS = 63;
constexpr int AED_X_CHARS = 15;
constexpr int AED_Y_CHARS = 63;
constexpr int AED_DRILL_CHARS = 15;
constexpr int AED_TEXT_BYTES = 260;  // buffers of the fields and the default texts
constexpr int AED_BOX_TEXT_BYTES = 256;

inline int aedControlId(int row, int column) { return AED_ROW_BASE + AED_ROW_STEP * row + column; }

// ---- Hooks ---------------------------------------------------------------------------------
// The editor's extension points; each is called only when set. Whoever opens the editor sets
// init just before (aedInstallDrillHooks); init installs the others.
struct AedHooks {
    void (*init)(HWND dialog);
    int (*findField)(HWND dialog, int id, int *row, int *column);
    void (*saveRow)(HWND dialog, int row, int slot);
    void (*showRow)(HWND dialog, int row, const ApertureRecord *record);
    void (*clearRow)(HWND dialog, int row);
    void (*checkRow)(HWND dialog, int row, int dcode, int32_t x, int *error, int *skipCheck);
};
extern AedHooks gAedHooks;

// Where the editor takes its backup copies (aptAllocRecord); a test makes it fail.
extern HGLOBAL (*gAedBackupAlloc)(size_t bytes);

// ---- The service entries -------------------------------------------------------------------
void aedShowAptDlgBoxImpl(HWND owner, const char *settingsPath);
void aedInstallDrillHooksImpl();
int aedAskAptErrorImpl(HWND owner, const char *message, const char *choice1, const char *choice2,
                       const char *choice3);

// Registers the four templates under the instance (once per instance).
void aedRegisterTemplates(HINSTANCE instance);

// ---- Editor page -----------------------------------------------------------------------------
void aedShowRows(HWND dialog, int top);
void aedSaveRows(HWND dialog, int top);
int aedFillRow(HWND dialog, int row, int number, int used, const ApertureRecord *record);
void aedClearRow(HWND dialog, int row, int enable);
void aedClearTypeRow(HWND dialog, int row);
void aedClearAllRows(HWND dialog);
int aedIsExtendedRow(HWND dialog, int row);
int aedFindDcodeButton(HWND dialog, int id);
int aedFindField(HWND dialog, int id, int *row, int *column);

// ---- Drill columns -------------------------------------------------------------------------
void aedDrillInit(HWND dialog);  // the init hook
int aedDrillFindField(HWND dialog, int id, int *row, int *column);
void aedDrillSaveRow(HWND dialog, int row, int slot);
void aedDrillShowRow(HWND dialog, int row, const ApertureRecord *record);
void aedDrillClearRow(HWND dialog, int row);
void aedDrillCheckRow(HWND dialog, int row, int dcode, int32_t x, int *error, int *skipCheck);
void aedDrillFillDefaults(HWND dialog, int row);

// ---- Extended D-code table -----------------------------------------------------------------
INT_PTR aedShowExtAptDlgBox(HWND owner, int slot);
void aedShowExtRows(HWND dialog, const char *list, int top);
void aedSaveExtRows(HWND dialog);
void aedClearExtRows(HWND dialog);
// Entries of a DCPointer list ("layer,id;..."), counted as the table counts them.
int aedCountExtEntries(const char *list);

// ---- Completion, row check, choice box and shape picker ------------------------------------
void aedCompleteType(HWND dialog, int row, int column);
void aedCompleteExtType(HWND dialog, int row, int column);
// The shape name a typed text completes to (the twelve names by prefix, "Round" when none).
const char *aedMatchTypeName(const char *typed);
int aedCheckRow(HWND dialog, int row, const char *label, int *error, int dcode);
int aedCheckEditedRow(HWND dialog, int row, int top, int *error);
INT_PTR aedShowTypeDlgBox(HWND owner, int mode);
INT_PTR aedShowTypePicker(HWND owner);
