// The merge-layers dialog: outputs composed of inputs, each input painted or scratched, with
// the keep marks of the inputs. Its tables have fixed sizes; a request beyond them is refused
// with a message instead of writing past their end.
#include "filmmerge/flm_layers_dlg.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/helpers.h"
#include "filmmerge/flm_job.h"
#include "filmmerge/flm_paths.h"

// Lets the user name outputs and fill each with an ordered run of inputs. An output's position in
// the list box is also its row in gMergeTables, and currentOutput names the one being edited.
// Sixteen rows of controls act as a window on that output's inputs, starting at m_firstRow;
// ShowRows redraws them and OnVScroll moves the window. Edits go straight into the tables, while
// the keep marks are saved and turned into text only by OnOK.
const LayerRowIds gLayerRowIds[FLM_LAYER_ROWS] = {
    {1542, 1009, 1230}, {1543, 1010, 1231}, {1544, 1011, 1232}, {1545, 1012, 1233},
    {1546, 1013, 1243}, {1547, 1014, 1244}, {1548, 1015, 1245}, {1549, 1016, 1246},
    {1550, 1017, 1247}, {1551, 1018, 1250}, {1552, 1019, 1251}, {1553, 1020, 1252},
    {1554, 1021, 1253}, {1555, 1022, 1254}, {1556, 1023, 1255}, {1557, 1024, 1256},
};

// The composition stays here after the dialog closes; OnInitDialog clears it for the next run.
MergeTables gMergeTables;

// Everything is allocated at full size at the start, each output owning a run of
// FLM_MAX_OUTPUT_INPUTS places. Adding only fills a place, so the limit checks in OnClickedAdd and
// OnDblclkInputList are what keep the indexes inside.
MergeTables::MergeTables()
    : outputInputs((size_t)FLM_MAX_OUTPUTS * FLM_MAX_OUTPUT_INPUTS, 0),
      outputScratch((size_t)FLM_MAX_OUTPUTS * FLM_MAX_OUTPUT_INPUTS, 0), outputCounts(FLM_MAX_OUTPUTS, 0),
      keep(FLM_MAX_LIST_INPUTS, 0), listMap(FLM_MAX_LIST_INPUTS, 0), savedKeep(FLM_MAX_LIST_INPUTS, 0)
{
}

// Leaves the keep marks, the list map and currentOutput alone; both callers in the dialog set
// currentOutput to 0 themselves.
void MergeTables::ClearOutputs()
{
    std::fill(outputInputs.begin(), outputInputs.end(), 0);
    std::fill(outputScratch.begin(), outputScratch.end(), 0);
    std::fill(outputCounts.begin(), outputCounts.end(), 0);
}

namespace {

const char *TEXT_NO_INPUTS =
    "No output is selected for merging.\nSelect some layers for output before merging.";
const char *TEXT_TOO_MANY_OUTPUTS = "No more outputs can be added: the list holds 1024 outputs.";
const char *TEXT_TOO_MANY_INPUTS = "No more inputs can be added to this output: it holds 1024 inputs.";

}  // namespace

// The Delete and Paint/Scratch buttons of the sixteen rows have no entries here; OnCommand handles
// them by id.
BEGIN_MESSAGE_MAP(CMergeLayersDlg, CDialog)
ON_BN_CLICKED(IDC_FLM_ADD_OUTPUT, OnClickedAdd)
ON_BN_CLICKED(IDC_FLM_DELETE_OUTPUT, OnClickedDelete)
ON_LBN_SELCHANGE(IDC_FLM_OUTPUT_LIST, OnSelchangeOutputList)
ON_BN_CLICKED(IDC_FLM_KEEP, OnClickedKeep)
ON_LBN_DBLCLK(IDC_FLM_INPUT_LIST, OnDblclkInputList)
ON_WM_VSCROLL()
END_MESSAGE_MAP()

CMergeLayersDlg::CMergeLayersDlg(UINT templateId, CWnd *parent)
    : CDialog(templateId, parent), m_inputPaths(&m_ownInputPaths), m_inputIndexList(&m_ownIndexList),
      m_defaultExt(".wf2"), m_defaultName("merge1.wf2"), m_perInputEnables(FLM_MAX_LIST_INPUTS, 0)
{
}

CMergeLayersDlg::CMergeLayersDlg(CWnd *parent) : CMergeLayersDlg(IDD_FLM_MERGE_LAYERS, parent)
{
    // With this off, ShowRows enables the paint buttons by the common m_rowsEnabled flag instead
    // of the table per input.
    m_perInputEnablesOn = 0;
}

void CMergeLayersDlg::DoDataExchange(CDataExchange *dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_FLM_TABLE_SCROLL, m_scrollBar);
    DDX_Control(dx, IDC_FLM_INPUT_LIST, m_inputList);
    DDX_Control(dx, IDC_FLM_OUTPUT_LIST, m_outputList);
}

// Goes from list position through listMap to the input path; an index outside the path table gives
// an empty path. The mark is part of the text, so a list line has to be replaced when its mark
// changes.
std::string CMergeLayersDlg::InputLine(int listPos) const
{
    const MergeTables &t = gMergeTables;
    int index = t.listMap[(size_t)listPos];
    std::string path =
        index >= 0 && (size_t)index < m_inputPaths->size() ? (*m_inputPaths)[(size_t)index] : "";
    return std::string(t.keep[(size_t)listPos] ? "[x] " : "[ ] ") + path;
}

void CMergeLayersDlg::ShowRows(int first)
{
    MergeTables &t = gMergeTables;
    int cur = t.currentOutput;
    int n = t.outputCounts[(size_t)cur];
    for (int r = 0; r < FLM_LAYER_ROWS; r++) {
        // Row r shows input first + r: with first 15 the top row shows input 15 and the bottom row
        // input 30.
        int p = first + r;
        const LayerRowIds &row = gLayerRowIds[r];
        HWND paint = GetDlgItemHandle(row.paint);
        HWND del = GetDlgItemHandle(row.del);
        // Rows past the last input are blanked and disabled, so nothing of a longer output remains
        // visible.
        if (p > n - 1) {
            SetDlgItemText(row.name, "");
            SetDlgItemText(row.paint, "Paint");
            ::EnableWindow(paint, FALSE);
            ::EnableWindow(del, FALSE);
            continue;
        }
        int input = t.input(cur, p);
        std::string name = input >= 0 && (size_t)input < m_inputPaths->size()
                               ? flmNameOf((*m_inputPaths)[(size_t)input])
                               : std::string();
        SetDlgItemText(row.name, name.c_str());
        SetDlgItemText(row.paint, t.scratch(cur, p) ? "Scratch" : "Paint");
        // Governs only the paint button; Delete is enabled for every filled row.
        BOOL enabled = m_perInputEnablesOn
                           ? (input >= 0 && input < FLM_MAX_LIST_INPUTS && m_perInputEnables[(size_t)input])
                           : m_rowsEnabled;
        ::EnableWindow(paint, enabled ? TRUE : FALSE);
        ::EnableWindow(del, TRUE);
    }
    // The first input of an output is always painted.
    if (first == 0) ::EnableWindow(GetDlgItemHandle(gLayerRowIds[0].paint), FALSE);
    m_scrollBar.EnableScrollBar(n > 0 ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
}

void CMergeLayersDlg::ScrollToLastPage(int first)
{
    int n = gMergeTables.outputCounts[(size_t)gMergeTables.currentOutput];
    // Pages after the first start one row early, so the last input of the page before stays in
    // view: 17 inputs give 16 * 1 - 1 = 15, 33 give 31. Up to 16 inputs the result is -1, raised
    // to 0 below.
    int last = n > 0 ? 16 * ((n - 1) / 16) - 1 : 0;
    if (last < 0) last = 0;
    // OnVScroll redraws only when the position changes, so an unchanged one is drawn directly.
    if (last == first) ShowRows(last);
    else SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, last), (LPARAM)m_scrollBar.m_hWnd.id);
}

BOOL CMergeLayersDlg::OnInitDialog()
{
    // The base call runs DoDataExchange, which attaches the list and scroll bar members; they
    // cannot be used before it.
    CDialog::OnInitDialog();
    MergeTables &t = gMergeTables;
    t.ClearOutputs();
    std::fill(t.listMap.begin(), t.listMap.end(), 0);
    // Cleared only on the first opening. Later openings start with the marks of the last OK, which
    // belong to list positions and not to file names.
    if (!t.savedKeepValid) {
        std::fill(t.savedKeep.begin(), t.savedKeep.end(), 0);
        t.savedKeepValid = 1;
    }
    t.keep = t.savedKeep;
    SetDlgItemText(IDC_FLM_OUTPUT_NAME, m_defaultName);
    if (!m_inputIndexList->empty()) {
        int pos = 0;
        const char *p = m_inputIndexList->c_str();
        while (*p && pos < FLM_MAX_LIST_INPUTS) {
            char *end = nullptr;
            long i = strtol(p, &end, 10);
            // No number could be read, so p would never advance; stopping here ends the loop on
            // malformed text.
            if (end == p) break;
            // An index without a path uses up no list position, which keeps the list box and
            // listMap in step: "0,5,1" with two paths fills positions 0 and 1 with inputs 0 and 1.
            // The map is set first because InputLine reads it.
            if (i >= 0 && (size_t)i < m_inputPaths->size()) {
                t.listMap[(size_t)pos] = (int)i;
                m_inputList.AddString(InputLine(pos).c_str());
                pos++;
            }
            p = end;
            while (*p == ',' || *p == ' ') p++;
        }
    } else {
        MessageBoxA(HWND(), TEXT_NO_INPUTS, "", MB_OK);
    }
    // The scroll position is the number of the first input shown, not a page number.
    m_scrollBar.SetScrollRange(0, FLM_LAST_FIRST_ROW, FALSE);
    m_scrollBar.SetScrollPos(0, TRUE);
    m_firstRow = 0;
    t.currentOutput = 0;
    ::EnableWindow(GetDlgItemHandle(IDC_FLM_INPUT_LIST), FALSE);
    ::EnableWindow(GetDlgItemHandle(IDC_FLM_KEEP), FALSE);
    return TRUE;
}

void CMergeLayersDlg::OnClickedAdd()
{
    char text[FLM_PATH_MAX] = {};
    GetDlgItemText(IDC_FLM_OUTPUT_NAME, text, FLM_PATH_MAX);
    if (!text[0]) return;
    std::string name = text;
    // A dot anywhere in the text means it is taken as typed; otherwise the default extension is
    // applied. The buffer has 16 characters to spare for that.
    if (!strchr(text, '.')) {
        char out[FLM_PATH_MAX + 16];
        pathReplaceExt(out, text, m_defaultExt);
        name = out;
    }
    // Tested after the extension is added, so "top" cannot be entered beside an existing
    // "top.wf2". A repeated name is ignored without a message.
    if (m_outputList.FindStringExact(-1, name.c_str()) != LB_ERR) return;
    if (m_outputList.GetCount() >= FLM_MAX_OUTPUTS) {
        MessageBoxA(HWND(), TEXT_TOO_MANY_OUTPUTS, "", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The list is unsorted, so the new name lands at the end and its position is the next unused
    // table row.
    int index = m_outputList.AddString(name.c_str());
    if (index < 0) return;
    gMergeTables.currentOutput = index;
    m_outputList.SetCurSel(index);
    SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0), (LPARAM)m_scrollBar.m_hWnd.id);
    // Needed even after the scroll message, which redraws nothing when the window already stands
    // at 0.
    ShowRows(m_firstRow);
    // Inputs can be added or marked only once an output exists; OnInitDialog and the deletion of
    // the last output disable these controls.
    if (index == 0) {
        ::EnableWindow(GetDlgItemHandle(IDC_FLM_INPUT_LIST), TRUE);
        ::EnableWindow(GetDlgItemHandle(IDC_FLM_KEEP), TRUE);
    }
}

void CMergeLayersDlg::OnClickedDelete()
{
    MergeTables &t = gMergeTables;
    int m = m_outputList.GetCount();
    if (m <= 0) return;
    int cur = t.currentOutput;
    if (cur < 0 || cur >= m) return;
    // Every later output moves down one row, so table rows keep matching the list positions once
    // the name is deleted below.
    for (int k = cur; k < m - 1; k++) {
        for (int p = 0; p < FLM_MAX_OUTPUT_INPUTS; p++) {
            t.input(k, p) = t.input(k + 1, p);
            t.scratch(k, p) = t.scratch(k + 1, p);
        }
        t.outputCounts[(size_t)k] = t.outputCounts[(size_t)k + 1];
    }
    // The freed last row must be empty: OnClickedAdd reuses it without clearing, and
    // OnDblclkInputList does not set the scratch mark of a new input.
    t.outputCounts[(size_t)m - 1] = 0;
    for (int p = 0; p < FLM_MAX_OUTPUT_INPUTS; p++) t.scratch(m - 1, p) = 0;
    m_outputList.DeleteString(cur);
    if (m - 1 == 0) {
        SetDlgItemText(IDC_FLM_OUTPUT_NAME, m_defaultName);
        ::EnableWindow(GetDlgItemHandle(IDC_FLM_INPUT_LIST), FALSE);
        ::EnableWindow(GetDlgItemHandle(IDC_FLM_KEEP), FALSE);
        t.ClearOutputs();
        t.currentOutput = 0;
    } else {
        // The output behind the deleted one moves into its place and becomes current. Only when
        // the last was deleted does the selection step back: removing position 2 of 3 selects 1.
        if (cur >= m - 1) t.currentOutput = cur - 1;
        m_outputList.SetCurSel(t.currentOutput);
    }
    ShowRows(m_firstRow);
}

void CMergeLayersDlg::OnSelchangeOutputList()
{
    int sel = m_outputList.GetCurSel();
    if (sel < 0) return;
    // Set before the scroll message, since the redraw it may cause reads the current output.
    gMergeTables.currentOutput = sel;
    SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0), (LPARAM)m_scrollBar.m_hWnd.id);
    CString text;
    m_outputList.GetText(sel, text);
    SetDlgItemText(IDC_FLM_OUTPUT_NAME, text);
    ShowRows(m_firstRow);
}

void CMergeLayersDlg::OnDblclkInputList()
{
    MergeTables &t = gMergeTables;
    int sel = m_inputList.GetCurSel();
    if (sel < 0 || sel >= FLM_MAX_LIST_INPUTS || m_outputList.GetCount() <= 0) return;
    int cur = t.currentOutput;
    int n = t.outputCounts[(size_t)cur];
    if (n >= FLM_MAX_OUTPUT_INPUTS) {
        MessageBoxA(HWND(), TEXT_TOO_MANY_INPUTS, "", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Stores the index into the path table, not the list position, because skipped entries can
    // make the two differ. The same input may be added more than once.
    t.input(cur, n) = t.listMap[(size_t)sel];
    t.outputCounts[(size_t)cur] = n + 1;
    ScrollToLastPage(m_firstRow);
}

void CMergeLayersDlg::OnVScroll(UINT code, UINT pos, CScrollBar *bar)
{
    int f = m_firstRow;
    switch (code) {
    case SB_LINEUP:
        if (f > 0) f--;
        break;
    case SB_LINEDOWN:
        if (f < FLM_LAST_FIRST_ROW) f++;
        break;
    case SB_PAGEUP:
        f = std::max(0, f - FLM_LAYER_ROWS);
        break;
    case SB_PAGEDOWN:
        f = std::min(FLM_LAST_FIRST_ROW, f + FLM_LAYER_ROWS);
        break;
    case SB_THUMBTRACK:
        // Also the way in for the dialog's own scroll messages, so a start row beyond the range
        // ends at FLM_LAST_FIRST_ROW.
        f = std::clamp((int)pos, 0, FLM_LAST_FIRST_ROW);
        break;
    case SB_TOP:
        f = 0;
        break;
    case SB_BOTTOM:
        f = FLM_LAST_FIRST_ROW;
        break;
    default:
        break;
    }
    // An unchanged position redraws nothing; handlers that change the tables therefore call
    // ShowRows themselves.
    if (f != m_firstRow) {
        m_firstRow = f;
        ShowRows(f);
        m_scrollBar.SetScrollPos(f, TRUE);
    }
    CDialog::OnVScroll(code, pos, bar);
}

BOOL CMergeLayersDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    MergeTables &t = gMergeTables;
    int id = LOWORD(wParam);
    int cur = t.currentOutput;
    int n = t.outputCounts[(size_t)cur];
    // Only a click: a double click on an owner-drawn button must not remove a second row.
    if (HIWORD(wParam) == BN_CLICKED) {
        if (id >= gLayerRowIds[0].del && id <= gLayerRowIds[FLM_LAYER_ROWS - 1].del) {
            // The row is the distance from the first delete id, so these ids must stay consecutive
            // in gLayerRowIds. The paint ids are searched one by one and may have gaps.
            int r = id - gLayerRowIds[0].del;
            int p = m_firstRow + r;
            if (n > 0 && p <= n - 1) {
                // Later inputs close the gap. The one that becomes first is always painted:
                // deleting the first of Paint, Scratch, Scratch leaves Paint, Scratch.
                for (int k = p; k < n - 1; k++) {
                    t.input(cur, k) = t.input(cur, k + 1);
                    t.scratch(cur, k) = k == 0 ? 0 : t.scratch(cur, k + 1);
                }
                // The freed place is reset because the next input added there takes over whatever
                // mark it holds.
                t.scratch(cur, n - 1) = 0;
                t.outputCounts[(size_t)cur] = n - 1;
                ShowRows(m_firstRow);
            }
        } else {
            for (int r = 0; r < FLM_LAYER_ROWS; r++) {
                if (gLayerRowIds[r].paint != id) continue;
                if (r == 0 && n == 0) break;
                char text[16] = {};
                GetDlgItemText(id, text, sizeof text);
                int p = m_firstRow + r;
                // The button's caption serves as the current state: "Paint" changes to Scratch and
                // any other text back to Paint, with table and caption updated together.
                if (strcasecmp(text, "paint") != 0) {
                    t.scratch(cur, p) = 0;
                    SetDlgItemText(id, "Paint");
                } else {
                    t.scratch(cur, p) = 1;
                    SetDlgItemText(id, "Scratch");
                }
                break;
            }
        }
    }
    // Handled clicks are passed on too; the base class dispatches the message map, so Add, Keep
    // and OK depend on this call.
    return CDialog::OnCommand(wParam, lParam);
}

void CMergeLayersDlg::OnClickedKeep()
{
    MergeTables &t = gMergeTables;
    int sel = m_inputList.GetCurSel();
    if (sel < 0 || sel >= FLM_MAX_LIST_INPUTS) return;
    t.keep[(size_t)sel] = t.keep[(size_t)sel] ? 0 : 1;
    // The line is rebuilt at the same position so it still matches listMap and keep; deleting it
    // loses the selection, which is set again.
    m_inputList.DeleteString(sel);
    m_inputList.InsertString(sel, InputLine(sel).c_str());
    m_inputList.SetCurSel(sel);
}

void CMergeLayersDlg::OnOK()
{
    MergeTables &t = gMergeTables;
    // The only place where marks outlast the dialog.
    t.savedKeep = t.keep;
    t.keptText.clear();
    t.keptCount = 0;
    int count = std::min(m_inputList.GetCount(), FLM_MAX_LIST_INPUTS);
    for (int pos = 0; pos < count; pos++) {
        if (!t.savedKeep[(size_t)pos]) continue;
        // Each kept input adds ",+" and its path table index, so inputs 0 and 3 give ",+0,+3"; the
        // text starts with a comma.
        t.keptText += ",+" + std::to_string(t.listMap[(size_t)pos]);
        t.keptCount++;
    }
    CDialog::OnOK();
}

// savedKeep is not touched, so marks changed since opening are gone at the next OnInitDialog.
void CMergeLayersDlg::OnCancel() { CDialog::OnCancel(); }

// ---- Template 157 ----------------------------------------------------------------------------

namespace {

std::vector<DlgItem> mergeLayersItems()
{
    const DWORD TAB = WS_TABSTOP;
    // Neither list box has a sort style. The tables are indexed by list position, so sorting would
    // attach names to the wrong rows.
    std::vector<DlgItem> items = {
        {WC_BUTTON, -1, " Merge File Name ", 7, 4, 130, 30, BS_GROUPBOX},
        {WC_EDIT, IDC_FLM_OUTPUT_NAME, "", 13, 16, 118, 12, WS_BORDER | ES_AUTOHSCROLL | TAB},
        {WC_BUTTON, IDC_FLM_ADD_OUTPUT, "Add", 13, 38, 50, 14, BS_DEFPUSHBUTTON | TAB},
        {WC_BUTTON, IDC_FLM_DELETE_OUTPUT, "Delete", 81, 38, 50, 14, BS_PUSHBUTTON | TAB},
        {WC_BUTTON, -1, " WF2 Files ", 7, 56, 130, 70, BS_GROUPBOX},
        {WC_LISTBOX, IDC_FLM_OUTPUT_LIST, nullptr, 13, 67, 118, 54,
         LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | TAB},
        {WC_LISTBOX, IDC_FLM_INPUT_LIST, nullptr, 7, 130, 130, 70,
         LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | TAB},
        {WC_BUTTON, IDC_FLM_KEEP, "Keep/UnKeep", 7, 204, 60, 14, BS_PUSHBUTTON | TAB},
        {WC_STATIC, -1, "Layer", 146, 6, 88, 9, SS_LEFT},
        {WC_STATIC, -1, "Delete", 236, 6, 26, 9, SS_LEFT},
        {WC_STATIC, -1, "Paint/Scratch", 264, 6, 54, 9, SS_LEFT},
    };
    for (int r = 0; r < FLM_LAYER_ROWS; r++) {
        // Rows are 13 units apart: the last starts at 17 + 15 * 13 = 212 and ends at 224, level
        // with the scroll bar's end at 17 + 207. A changed row count or spacing needs the bar and
        // the note below moved as well.
        int y = 17 + r * 13;
        items.push_back(
            {WC_EDIT, gLayerRowIds[r].name, "", 146, y, 88, 12, WS_BORDER | ES_READONLY | ES_AUTOHSCROLL});
        // The row controls carry no tab stop, so the Tab key goes from Keep/UnKeep straight to OK
        // instead of through 48 controls.
        items.push_back({WC_BUTTON, gLayerRowIds[r].del, "", 238, y, 22, 12, BS_PUSHBUTTON});
        items.push_back({WC_BUTTON, gLayerRowIds[r].paint, "Paint", 264, y, 44, 12, BS_PUSHBUTTON});
    }
    std::vector<DlgItem> tail = {
        {WC_SCROLLBAR, IDC_FLM_TABLE_SCROLL, nullptr, 310, 17, 10, 207, SBS_VERT},
        {WC_STATIC, -1, "Note:", 7, 226, 30, 9, SS_LEFT},
        {WC_STATIC, -1, "If merge output is specified, only merge output will be generated;", 7, 236, 313, 9,
         SS_LEFT},
        {WC_STATIC, -1, "unless user specifies to keep the WF2 output for the layer.", 7, 246, 313, 9,
         SS_LEFT},
        {WC_BUTTON, IDOK, "OK", 156, 262, 50, 14, BS_PUSHBUTTON | TAB},
        {WC_BUTTON, IDCANCEL, "Cancel", 213, 262, 50, 14, BS_PUSHBUTTON | TAB},
        {WC_BUTTON, IDC_FLM_HELP, "Help", 270, 262, 50, 14, BS_PUSHBUTTON | TAB},
    };
    items.insert(items.end(), tail.begin(), tail.end());
    return items;
}

// Kept at file scope because it is registered by address, and so lasts as long as the program.
const DlgTemplate gMergeLayersTemplate = {nullptr,
                                          IDD_FLM_MERGE_LAYERS,
                                          "Merge Layers",
                                          WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER,
                                          0,
                                          0,
                                          327,
                                          283,
                                          mergeLayersItems()};

}  // namespace

// The dialog class refers to its template only by id, so this has to run before the dialog is
// opened.
void flmRegisterMergeLayersTemplate(HINSTANCE instance)
{
    winRegisterDialog(instance, &gMergeLayersTemplate);
}
