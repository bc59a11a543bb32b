// State the parts of the aperture editor share: the editor's own (one editor at a time), the
// Extended table's, and small helpers over the row controls.
#pragma once

#include <cstdint>
#include <string>

#include "common/app_services.h"
#include "viewer/app/aperture_editor.h"
#include "viewer/data/aperture_table.h"

// Where the user is on a page; each table keeps its own.
struct AedRowState {
    int curRow, curCol;  // last button or field that notified
    int focusRow;        // row last clicked or entered
    int prevRow;         // row last entered; entering another checks this one
};

struct AedEditorState {
    int top;    // slot of row 0
    int thumb;  // thumb track while the scroll-bar thumb is dragged
    AedRowState rows;
    int pickerRow;  // row whose type field the shape picker edits (both tables)
    int changed;    // a field's text changed since it got the focus
    int skipCheck;  // the next row check returns at once
    char settingsPath[APP_PATH_MAX];
    char defaultType[16];
    char defaultX[64], defaultY[64];
    char defaultTool[16], defaultDiameter[64];
    HGLOBAL backup[APT_TABLE_SIZE];  // copies of the records as the editor opened
    int backupCount;                 // slots covered (gExtApertureEnd at opening)
    bool holdsBackups;
    bool storedToDb;  // a save put the edited table into the keyword database
    int savedHelp;
    bool helpSaved;
};
extern AedEditorState gAed;

struct AedExtState {
    int slot;  // the DCPointer record's slot
    HGLOBAL list;
    int entries;
    int top, thumb;  // list position of row 0
    AedRowState rows;
};
extern AedExtState gAedExt;

// The field's text read with at most `chars` characters.
std::string aedFieldText(HWND dialog, int row, int column, int chars);
void aedSetField(HWND dialog, int row, int column, const char *text);
// Stores the row's type, X and Y (the Y text cut at its first comma, the rest a Thermal's
// further fields) into the slot's record.
void aedStoreRow(HWND dialog, int row, int slot, const std::string &type);
// Moves the keyboard focus to the field (its text selected).
void aedFocusField(HWND dialog, int row, int column);
// Half away from zero; false when the value is no 32-bit integer (out is then clamped).
bool aedRound32(double value, int32_t *out);
// A Thermal's Y field: "Y,second,third".
std::string aedThermalText(int32_t y, int32_t second, double third);
// The instance the editor's templates and strings belong to.
HINSTANCE aedInstance();
// A notification of the field `id` (a type, X or Y field, or a hook's field) reported at row
// and column, as both tables take it; `extended` picks the Extended table's completion.
void aedFieldEvent(HWND dialog, AedRowState &rows, int id, int row, int column, UINT code, bool extended);

// What tells the editor's page and the Extended table apart; one dialog procedure runs both.
struct AedTableOps {
    AedRowState *rows;
    bool extended;  // the Extended table's completion
    void (*init)(HWND dialog, LPARAM param);
    void (*scroll)(HWND dialog, DWORD request);
    void (*button)(HWND dialog, int row);  // a D-code or layer button
    void (*ok)(HWND dialog);
    void (*cancel)(HWND dialog);
    void (*checkRow)(HWND dialog, int row);  // the posted row check
    void (*clearLine)(HWND dialog);
    void (*clearAll)(HWND dialog);
};
INT_PTR aedTableDlgProc(const AedTableOps &ops, HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
