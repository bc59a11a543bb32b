// The merge-layers dialog: a list of outputs, a list of inputs with keep marks, and a table of
// sixteen rows showing the inputs of the selected output with their Delete and Paint/Scratch
// buttons. The film merge dialog derives from it; the composition lives in gMergeTables.
#pragma once

#include <string>
#include <vector>

#include "platform/mfc/afxwin.h"

constexpr int FLM_MAX_OUTPUTS = 1024;
constexpr int FLM_MAX_OUTPUT_INPUTS = 1024;
constexpr int FLM_MAX_LIST_INPUTS = 1024;
constexpr int FLM_LAYER_ROWS = 16;
constexpr int FLM_LAST_FIRST_ROW = 1008;

// Control ids of the dialog.
constexpr int IDC_FLM_OUTPUT_NAME = 1000;
constexpr int IDC_FLM_OUTPUT_LIST = 1005;
constexpr int IDC_FLM_DELETE_OUTPUT = 1007;
constexpr int IDC_FLM_KEEP = 1234;
constexpr int IDC_FLM_ADD_OUTPUT = 1539;
constexpr int IDC_FLM_INPUT_LIST = 1540;
constexpr int IDC_FLM_TABLE_SCROLL = 1541;
constexpr int IDC_FLM_HELP = 1558;
constexpr int IDD_FLM_MERGE_LAYERS = 157;

// One row of the layer table.
struct LayerRowIds {
    int name;   // read-only edit with the input's file name
    int del;    // removes the input from the output
    int paint;  // toggles Paint/Scratch
};
extern const LayerRowIds gLayerRowIds[FLM_LAYER_ROWS];

// The composition shared by every instance (there is only ever one dialog at a time). The
// tables have fixed sizes and are made once; nothing is allocated while a dialog runs.
struct MergeTables {
    MergeTables();
    // Per output and position: the input (an index into the dialog's input path table) and
    // its scratch flag (1 Scratch, 0 Paint).
    std::vector<int> outputInputs;   // FLM_MAX_OUTPUTS x FLM_MAX_OUTPUT_INPUTS
    std::vector<int> outputScratch;  // the same shape
    std::vector<int> outputCounts;   // FLM_MAX_OUTPUTS
    int currentOutput = 0;
    std::vector<int> keep;       // per input-list position: 1 keep "[x]", 0 delete "[ ]"
    std::vector<int> listMap;    // input-list position -> index in the input path table
    std::vector<int> savedKeep;  // the keep flags as the last OK left them
    int savedKeepValid = 0;
    std::string keptText;  // ",+%d" per kept input, in list order
    int keptCount = 0;

    int &input(int output, int pos)
    {
        return outputInputs[(size_t)output * FLM_MAX_OUTPUT_INPUTS + (size_t)pos];
    }
    int &scratch(int output, int pos)
    {
        return outputScratch[(size_t)output * FLM_MAX_OUTPUT_INPUTS + (size_t)pos];
    }
    void ClearOutputs();
};
extern MergeTables gMergeTables;

class CMergeLayersDlg : public CDialog {
public:
    // The merge-file form on its own template (outputs ".wf2"); nothing in the program uses it.
    explicit CMergeLayersDlg(CWnd *parent = nullptr);
    // The base of a derived dialog on its own template.
    CMergeLayersDlg(UINT templateId, CWnd *parent);

    // Fills the sixteen rows from the given first position of the current output.
    void ShowRows(int first);
    // Shows the page with the last input of the current output.
    void ScrollToLastPage(int first);

    virtual void OnClickedAdd();
    virtual void OnClickedDelete();
    virtual void OnSelchangeOutputList();
    virtual void OnClickedKeep();

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange *dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    void OnDblclkInputList();
    void OnVScroll(UINT code, UINT pos, CScrollBar *bar);

    // The input list's line for an input: "[x] " or "[ ] " and its full path, so that the
    // user sees exactly which file a delete mark stands for.
    std::string InputLine(int listPos) const;

    CScrollBar m_scrollBar;
    CListBox m_inputList;
    CListBox m_outputList;
    int m_firstRow = 0;
    std::vector<std::string> m_ownInputPaths;  // the table of the merge-file form
    std::string m_ownIndexList;
    std::vector<std::string> *m_inputPaths;  // the input path table in use
    std::string *m_inputIndexList;           // comma-separated indexes the input list shows
    CString m_defaultExt;
    CString m_defaultName;
    int m_rowsEnabled = 1;
    int m_perInputEnablesOn = 0;
    std::vector<int> m_perInputEnables;  // per input of the path table

protected:
    DECLARE_MESSAGE_MAP()
};

// Registers template 157 under the instance.
void flmRegisterMergeLayersTemplate(HINSTANCE instance);
