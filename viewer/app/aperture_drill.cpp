// The drill columns of the aperture editor: per row a drill tool number (1 to 99) and a drill
// diameter, kept in the row's aperture record and attached to the editor through its hooks.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/helpers.h"
#include "platform/sys/memory.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "viewer/app/aperture_editor_internal.h"
#include "viewer/app/app_shell.h"

namespace {

// The drill values of a row's texts: an empty text gives 0.
void aedDrillValues(const std::string &tool, const std::string &diameter, int *toolOut, int32_t *diameterOut)
{
    *toolOut = tool.empty() ? 0 : std::atoi(tool.c_str());
    *diameterOut = 0;
    // The diameter is kept as the typed number times gAptScale in a 32-bit integer: at a scale of
    // 1000, the text 0.5 becomes 500.
    if (!diameter.empty()) aedRound32(std::atof(diameter.c_str()) * (double)gAptScale, diameterOut);
}

void aedDrillEnable(HWND dialog, int row, BOOL enable)
{
    EnableWindow(GetDlgItem(dialog, aedControlId(row, AED_COL_TOOL)), enable);
    EnableWindow(GetDlgItem(dialog, aedControlId(row, AED_COL_DIAMETER)), enable);
}

}  // namespace

// Runs as the editor's init hook, after any table load and before the first page is shown, so that
// page already goes through the hooks set here.
void aedDrillInit(HWND dialog)
{
    appCopy(gAed.defaultTool, sizeof gAed.defaultTool, "0");
    numFormatScaledTo(0, gAptScale, gAed.defaultDiameter);
    for (int r = 0; r < AED_ROWS; ++r) {
        SendDlgItemMessageA(dialog, aedControlId(r, AED_COL_TOOL), EM_LIMITTEXT, AED_DRILL_CHARS, 0);
        SendDlgItemMessageA(dialog, aedControlId(r, AED_COL_DIAMETER), EM_LIMITTEXT, AED_DRILL_CHARS, 0);
    }
    gAedHooks.findField = aedDrillFindField;
    gAedHooks.saveRow = aedDrillSaveRow;
    gAedHooks.showRow = aedDrillShowRow;
    gAedHooks.clearRow = aedDrillClearRow;
    gAedHooks.checkRow = aedDrillCheckRow;
}

// aedFindField asks here only for ids that are not a type, X or Y field of the grid. On 0, row and
// column are left untouched.
int aedDrillFindField(HWND, int id, int *row, int *column)
{
    for (int r = 0; r < AED_ROWS; ++r) {
        if (id == aedControlId(r, AED_COL_TOOL) || id == aedControlId(r, AED_COL_DIAMETER)) {
            *row = r;
            // The editor takes the columns as reported: 0 Tool #, 1 Drill Diameter.
            *column = id == aedControlId(r, AED_COL_TOOL) ? 0 : 1;
            return 1;
        }
    }
    return 0;
}

// aedSaveRows calls this after storing the type and sizes, and only for rows with a type, so the
// values go into the record that then stands in the slot.
void aedDrillSaveRow(HWND dialog, int row, int slot)
{
    std::string tool = aedFieldText(dialog, row, AED_COL_TOOL, AED_DRILL_CHARS);
    std::string diameter = aedFieldText(dialog, row, AED_COL_DIAMETER, AED_DRILL_CHARS);
    if (slot < 0 || slot >= APT_SLOTS) return;
    GlobalLockGuard lock(gApertureTable[slot]);
    auto *record = static_cast<ApertureRecord *>(lock.get());
    // An extended row shows blank drill cells; storing them would put zeros into a record that
    // holds a list instead of sizes.
    if (!record || record->type == APT_DCPOINTER) return;
    int t = 0;
    int32_t d = 0;
    // Without a tool number the diameter is dropped too: a blank tool beside 0.5 stores 0 and 0.
    if (!tool.empty()) aedDrillValues(tool, diameter, &t, &d);
    record->tool = t;
    record->drillSize = d;
}

void aedDrillShowRow(HWND dialog, int row, const ApertureRecord *record)
{
    if (!record) return;
    if (record->type == APT_DCPOINTER) {
        aedSetField(dialog, row, AED_COL_TOOL, "");
        aedSetField(dialog, row, AED_COL_DIAMETER, "");
        aedDrillEnable(dialog, row, FALSE);
        return;
    }
    // Tool 0 means no drill and shows as two blank cells whatever drillSize holds; the next save
    // of the row then writes 0 to both.
    if (record->tool == 0) {
        aedDrillClearRow(dialog, row);
        return;
    }
    // The same controls serve every page, so an extended row shown here earlier may have left them
    // disabled.
    aedDrillEnable(dialog, row, TRUE);
    char text[64];
    std::snprintf(text, sizeof text, "%d", record->tool);
    aedSetField(dialog, row, AED_COL_TOOL, text);
    aedSetField(dialog, row, AED_COL_DIAMETER, numFormatScaledTo(record->drillSize, gAptScale, text));
    aedDrillFillDefaults(dialog, row);
}

void aedDrillClearRow(HWND dialog, int row)
{
    aedSetField(dialog, row, AED_COL_TOOL, "");
    aedSetField(dialog, row, AED_COL_DIAMETER, "");
    aedDrillEnable(dialog, row, TRUE);
}

void aedDrillFillDefaults(HWND dialog, int row)
{
    if (aedFieldText(dialog, row, AED_COL_TOOL, AED_DRILL_CHARS).empty())
        aedSetField(dialog, row, AED_COL_TOOL, gAed.defaultTool);
    if (aedFieldText(dialog, row, AED_COL_DIAMETER, AED_DRILL_CHARS).empty())
        aedSetField(dialog, row, AED_COL_DIAMETER, gAed.defaultDiameter);
}

// Leaves 1 in error for a bad tool number and 2 for a negative diameter, even when the user's
// answer has mended the row. skipCheck is set only when the user goes back to edit. x can replace
// the diameter, so it must be in the same scaled units.
void aedDrillCheckRow(HWND dialog, int row, int dcode, int32_t x, int *error, int *skipCheck)
{
    *error = 0;
    std::string toolText = aedFieldText(dialog, row, AED_COL_TOOL, AED_DRILL_CHARS);
    std::string diameterText = aedFieldText(dialog, row, AED_COL_DIAMETER, AED_DRILL_CHARS);
    if (toolText.empty() && diameterText.empty()) return;
    int tool = 0;
    int32_t diameter = 0;
    aedDrillValues(toolText, diameterText, &tool, &diameter);

    char message[AED_BOX_TEXT_BYTES], edit[AED_BOX_TEXT_BYTES], clear[AED_BOX_TEXT_BYTES];
    std::snprintf(edit, sizeof edit, "Edit DCode D%d Drill information", dcode);
    std::snprintf(clear, sizeof clear, "Clear DCode D%d Drill information", dcode);
    // Tool 0 passes only with diameter 0. So 0 with 500 fails, 100 fails with any diameter, and 5
    // with -1 goes on to the sign test below.
    if ((tool < 1 || tool > 99) && (tool != 0 || diameter != 0)) {
        *error = 1;
        std::snprintf(message, sizeof message, "D%d Code Drill Dia. must be in the range [1-99].", dcode);
        if (aedAskAptError(dialog, message, edit, clear, nullptr) == 0) {
            *skipCheck = 1;
            aedFocusField(dialog, row, AED_COL_TOOL);
        } else {
            aedDrillClearRow(dialog, row);
        }
        return;
    }
    if (tool != 0 && diameter < 0) {
        *error = 2;
        std::snprintf(message, sizeof message, "D%d Code Drill Dia. cannot be less than zero.", dcode);
        switch (aedAskAptError(dialog, message, edit, "Set Drill Dia. equal to X", clear)) {
        case 0:
            *skipCheck = 1;
            aedFocusField(dialog, row, AED_COL_DIAMETER);
            return;
        case 1:
            diameter = x;
            break;
        default:
            aedDrillClearRow(dialog, row);
            return;
        }
    }
    char text[64];
    // Both cells are rewritten from the parsed values, so 07 becomes 7 and a blank diameter beside
    // a tool becomes a formatted zero.
    std::snprintf(text, sizeof text, "%d", tool);
    aedSetField(dialog, row, AED_COL_TOOL, text);
    aedSetField(dialog, row, AED_COL_DIAMETER, numFormatScaledTo(diameter, gAptScale, text));
}
