// The merge-layers dialog on its own template: outputs and their names, the layer table's
// rows, scrolling and deleting rows, Paint/Scratch, keep marks, and the tables' fixed sizes.
#include "flm_dialog_test_util.h"

namespace {

// These tests run CMergeLayersDlg directly through DoModal, without the program around it. What
// they check is the dialog's return value, its members and the shared gMergeTables, rather than
// files or an exit code.
class FlmLayersDlg : public FlmDialogTest {
protected:
    // A dialog over n inputs /in/layerK.gbr (never opened as files).
    void makeInputs(CMergeLayersDlg &dlg, int n)
    {
        // The paths and the index text describe the same inputs and have to be filled together.
        // For n = 3 the text becomes "0,1,2", with a comma before each number but the first.
        dlg.m_ownInputPaths.clear();
        dlg.m_ownIndexList.clear();
        for (int k = 0; k < n; k++) {
            dlg.m_ownInputPaths.push_back("/in/layer" + std::to_string(k) + ".gbr");
            dlg.m_ownIndexList += (k ? "," : "") + std::to_string(k);
        }
    }
};

// Collects the name shown in every visible row of the table; a row without an input gives an empty
// string.
std::vector<std::string> rowNames(HWND d)
{
    std::vector<std::string> out;
    for (const LayerRowIds &r : gLayerRowIds) out.push_back(textOf(d, r.name));
    return out;
}

TEST_F(FlmLayersDlg, OutputNamesGetTheDefaultExtensionOnce)
{
    CMergeLayersDlg dlg;
    makeInputs(dlg, 2);
    std::vector<std::string> outputs;
    std::string initialName;
    bool inputBefore = true, inputAfter = false;
    tdAnswerNextDialog([&](HWND d) {
        initialName = textOf(d, IDC_FLM_OUTPUT_NAME);
        inputBefore = enabled(d, IDC_FLM_INPUT_LIST);
        // Five names give two outputs. "top" is listed as top.wf2, which makes "top.wf2" and
        // "TOP.WF2" repeats of it, as case is ignored. The empty name adds nothing. "dir.x/bottom"
        // is listed as typed: its dot, though in the directory, keeps the extension from being
        // added.
        for (const char *name : {"top", "top.wf2", "TOP.WF2", "", "dir.x/bottom"}) {
            setText(d, IDC_FLM_OUTPUT_NAME, name);
            click(d, IDC_FLM_ADD_OUTPUT);
        }
        inputAfter = enabled(d, IDC_FLM_INPUT_LIST);
        outputs = listLines(d, IDC_FLM_OUTPUT_LIST);
        click(d, IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(initialName, "merge1.wf2");
    // Inputs can be chosen once there is an output to receive them, so the input list is disabled
    // before the first Add.
    EXPECT_FALSE(inputBefore);
    EXPECT_TRUE(inputAfter);
    EXPECT_EQ(outputs, (std::vector<std::string>{"top.wf2", "dir.x/bottom"}));
}

TEST_F(FlmLayersDlg, TwentyInputsShowTheLastPageFromPositionFifteen)
{
    CMergeLayersDlg dlg;
    makeInputs(dlg, 20);
    std::vector<std::string> names;
    bool row5Delete = true, row4Delete = false;
    int scrollPos = -1;
    tdAnswerNextDialog([&](HWND d) {
        setText(d, IDC_FLM_OUTPUT_NAME, "top");
        click(d, IDC_FLM_ADD_OUTPUT);
        for (int k = 0; k < 20; k++) doubleClickInput(d, k);
        names = rowNames(d);
        row4Delete = enabled(d, gLayerRowIds[4].del);
        row5Delete = enabled(d, gLayerRowIds[5].del);
        scrollPos = GetScrollPos(item(d, IDC_FLM_TABLE_SCROLL), SB_CTL);
        click(d, IDCANCEL);
    });
    dlg.DoModal();
    std::vector<std::string> expected = {"layer15.gbr", "layer16.gbr", "layer17.gbr", "layer18.gbr",
                                         "layer19.gbr"};
    // The table has 16 visible rows. With 15 as the first position, rows 0 to 4 show inputs 15 to
    // 19 and the other eleven are padded here as empty strings. Their Delete buttons are disabled,
    // which row 5 stands for.
    expected.resize(16);
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(row4Delete);
    EXPECT_FALSE(row5Delete);
    EXPECT_EQ(scrollPos, 15);
    EXPECT_EQ(dlg.m_firstRow, 15);
}

TEST_F(FlmLayersDlg, DeletingTheFirstInputPaintsTheNewFirst)
{
    CMergeLayersDlg dlg;
    makeInputs(dlg, 3);
    std::string before1, after0, after1Name;
    int scratch0 = -1;
    tdAnswerNextDialog([&](HWND d) {
        setText(d, IDC_FLM_OUTPUT_NAME, "top");
        click(d, IDC_FLM_ADD_OUTPUT);
        for (int k = 0; k < 3; k++) doubleClickInput(d, k);
        click(d, gLayerRowIds[1].paint);
        before1 = textOf(d, gLayerRowIds[1].paint);
        // Deleting row 0 moves layer1 up from row 1, where it had been set to Scratch. As the
        // first layer it must turn back to Paint, both on the button and in gMergeTables, and
        // layer2 follows into row 1.
        click(d, gLayerRowIds[0].del);
        after0 = textOf(d, gLayerRowIds[0].paint);
        after1Name = textOf(d, gLayerRowIds[1].name);
        scratch0 = gMergeTables.scratch(0, 0);
        click(d, IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_EQ(before1, "Scratch");
    EXPECT_EQ(after0, "Paint");
    EXPECT_EQ(scratch0, 0);
    EXPECT_EQ(after1Name, "layer2.gbr");
    // The table is read after Cancel, so closing the dialog this way does not empty it.
    EXPECT_EQ(gMergeTables.outputCounts[0], 2);
}

TEST_F(FlmLayersDlg, DeletingARowAfterScrollingRemovesTheInputShownThere)
{
    CMergeLayersDlg dlg;
    makeInputs(dlg, 10);
    std::string shown, after;
    std::vector<int> left;
    tdAnswerNextDialog([&](HWND d) {
        setText(d, IDC_FLM_OUTPUT_NAME, "top");
        click(d, IDC_FLM_ADD_OUTPUT);
        for (int k = 0; k < 10; k++) doubleClickInput(d, k);
        // Adding inputs may have scrolled the table, so it is taken to the top first. Five steps
        // down then make position 5 the first row.
        SendMessageA(d, WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), (LPARAM)item(d, IDC_FLM_TABLE_SCROLL).id);
        for (int i = 0; i < 5; i++)
            SendMessageA(d, WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), (LPARAM)item(d, IDC_FLM_TABLE_SCROLL).id);
        shown = textOf(d, gLayerRowIds[2].name);
        // Row 2 shows position 5 + 2 = 7. A delete that used the row number alone would remove
        // layer2 instead of layer7.
        click(d, gLayerRowIds[2].del);
        after = textOf(d, gLayerRowIds[2].name);
        for (int p = 0; p < gMergeTables.outputCounts[0]; p++) left.push_back(gMergeTables.input(0, p));
        click(d, IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_EQ(shown, "layer7.gbr");
    EXPECT_EQ(after, "layer8.gbr");
    EXPECT_EQ(left, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 8, 9}));
}

TEST_F(FlmLayersDlg, ScrollRequestsStayInTheTable)
{
    struct Step {
        int code, pos, expected;
    };
    // Each step starts where the one before it ended. A page is 16 rows, so the position goes 0,
    // 16, 17, 1, and the next page up stops at 0 instead of -15. The bottom is 1008, which is 1024
    // places less 16 visible rows. The thumb jumps to the position sent with it, and the end of
    // scrolling changes nothing.
    const Step steps[] = {{SB_LINEUP, 0, 0},      {SB_PAGEDOWN, 0, 16},   {SB_LINEDOWN, 0, 17},
                          {SB_PAGEUP, 0, 1},      {SB_PAGEUP, 0, 0},      {SB_BOTTOM, 0, 1008},
                          {SB_LINEDOWN, 0, 1008}, {SB_PAGEDOWN, 0, 1008}, {SB_THUMBTRACK, 500, 500},
                          {SB_ENDSCROLL, 0, 500}, {SB_TOP, 0, 0}};
    CMergeLayersDlg dlg;
    // One input and no output are enough: the scroll range follows the fixed size of the table,
    // not the number of rows filled.
    makeInputs(dlg, 1);
    std::vector<int> got;
    tdAnswerNextDialog([&](HWND d) {
        for (const Step &s : steps) {
            SendMessageA(d, WM_VSCROLL, MAKEWPARAM(s.code, s.pos), (LPARAM)item(d, IDC_FLM_TABLE_SCROLL).id);
            got.push_back(dlg.m_firstRow);
        }
        click(d, IDCANCEL);
    });
    dlg.DoModal();
    ASSERT_EQ(got.size(), sizeof steps / sizeof steps[0]);
    for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], steps[i].expected) << "step " << i;
}

TEST_F(FlmLayersDlg, DeletingTheLastOutputRestoresTheDefaultName)
{
    CMergeLayersDlg dlg;
    makeInputs(dlg, 2);
    std::string name;
    bool inputEnabled = true, keepEnabled = true;
    std::vector<std::string> afterFirst;
    tdAnswerNextDialog([&](HWND d) {
        for (const char *n : {"one", "two"}) {
            setText(d, IDC_FLM_OUTPUT_NAME, n);
            click(d, IDC_FLM_ADD_OUTPUT);
        }
        click(d, IDC_FLM_DELETE_OUTPUT);  // "two" is current
        afterFirst = listLines(d, IDC_FLM_OUTPUT_LIST);
        // After "two" is gone, "one" must have become current by itself, since this click deletes
        // it without a selection.
        click(d, IDC_FLM_DELETE_OUTPUT);
        click(d, IDC_FLM_DELETE_OUTPUT);  // nothing left: ignored
        name = textOf(d, IDC_FLM_OUTPUT_NAME);
        inputEnabled = enabled(d, IDC_FLM_INPUT_LIST);
        keepEnabled = enabled(d, IDC_FLM_KEEP);
        click(d, IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_EQ(afterFirst, std::vector<std::string>{"one.wf2"});
    EXPECT_EQ(name, "merge1.wf2");
    EXPECT_FALSE(inputEnabled);
    EXPECT_FALSE(keepEnabled);
}

TEST_F(FlmLayersDlg, KeepMarksToggleAndOkRecordsTheKeptInputs)
{
    CMergeLayersDlg dlg;
    makeInputs(dlg, 3);
    // Marks saved by an earlier dialog would otherwise be taken over. Without them the inputs
    // start unmarked here: one click marks layer0, three clicks leave layer2 marked, and layer1
    // stays as it was.
    gMergeTables.savedKeepValid = 0;
    std::vector<std::string> lines;
    tdAnswerNextDialog([&](HWND d) {
        setText(d, IDC_FLM_OUTPUT_NAME, "one");
        click(d, IDC_FLM_ADD_OUTPUT);
        selectLine(d, IDC_FLM_INPUT_LIST, 0);
        click(d, IDC_FLM_KEEP);
        selectLine(d, IDC_FLM_INPUT_LIST, 2);
        click(d, IDC_FLM_KEEP);
        click(d, IDC_FLM_KEEP);
        click(d, IDC_FLM_KEEP);
        lines = listLines(d, IDC_FLM_INPUT_LIST);
        click(d, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"[x] /in/layer0.gbr", "[ ] /in/layer1.gbr", "[x] /in/layer2.gbr"}));
    // OK records the kept inputs by index, each written as ",+" and its number, and counts them.
    EXPECT_EQ(gMergeTables.keptText, ",+0,+2");
    EXPECT_EQ(gMergeTables.keptCount, 2);
    // The next dialog starts from the marks the last OK left.
    CMergeLayersDlg next;
    makeInputs(next, 3);
    std::vector<std::string> nextLines;
    tdAnswerNextDialog([&](HWND d) {
        nextLines = listLines(d, IDC_FLM_INPUT_LIST);
        click(d, IDCANCEL);
    });
    next.DoModal();
    // Both dialogs have three inputs, so the saved marks fit the new list line by line.
    EXPECT_EQ(nextLines, lines);
}

TEST_F(FlmLayersDlg, AnOutputRefusesInputsBeyondItsTable)
{
    CMergeLayersDlg dlg;
    makeInputs(dlg, 1);
    int countAfterFill = 0, countAfterRefusal = 0;
    std::string box;
    tdAnswerNextDialog([&](HWND d) {
        setText(d, IDC_FLM_OUTPUT_NAME, "full");
        click(d, IDC_FLM_ADD_OUTPUT);
        // The table already holds all but one place.
        gMergeTables.outputCounts[0] = FLM_MAX_OUTPUT_INPUTS - 1;
        // The count was set by hand to one below the limit, so this double click takes the last
        // place and the next one has to be refused with a message.
        doubleClickInput(d, 0);
        countAfterFill = gMergeTables.outputCounts[0];
        tdAnswerNextMessageBoxWith([&](const TdMessageBox &m) {
            box = m.text;
            return IDOK;
        });
        doubleClickInput(d, 0);
        countAfterRefusal = gMergeTables.outputCounts[0];
        click(d, IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_EQ(countAfterFill, FLM_MAX_OUTPUT_INPUTS);
    EXPECT_EQ(countAfterRefusal, FLM_MAX_OUTPUT_INPUTS);
    EXPECT_NE(box.find("1024 inputs"), std::string::npos) << box;
    EXPECT_EQ(dlg.m_firstRow, FLM_LAST_FIRST_ROW - 1);
}

TEST_F(FlmLayersDlg, TheOutputListRefusesMoreThanItsTable)
{
    CMergeLayersDlg dlg;
    makeInputs(dlg, 1);
    int count = 0;
    std::string box;
    tdAnswerNextDialog([&](HWND d) {
        for (int i = 0; i < FLM_MAX_OUTPUTS; i++) {
            std::string n = "out" + std::to_string(i) + ".wf2";
            // The names go straight into the list box, past the Add button and its bookkeeping.
            // The refusal must therefore come from the number of lines in the list itself.
            SendDlgItemMessageA(d, IDC_FLM_OUTPUT_LIST, LB_ADDSTRING, 0, (LPARAM)n.c_str());
        }
        tdAnswerNextMessageBoxWith([&](const TdMessageBox &m) {
            box = m.text;
            return IDOK;
        });
        setText(d, IDC_FLM_OUTPUT_NAME, "extra");
        click(d, IDC_FLM_ADD_OUTPUT);
        count = (int)SendDlgItemMessageA(d, IDC_FLM_OUTPUT_LIST, LB_GETCOUNT, 0, 0);
        click(d, IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_EQ(count, FLM_MAX_OUTPUTS);
    EXPECT_NE(box.find("1024 outputs"), std::string::npos) << box;
}

TEST_F(FlmLayersDlg, EmptyInputListSaysSo)
{
    CMergeLayersDlg dlg;
    std::string box;
    // makeInputs is not called, so the dialog has no inputs. The box comes up during DoModal, so
    // its answer is queued first along with the one for the dialog.
    tdAnswerNextMessageBoxWith([&](const TdMessageBox &m) {
        box = m.text;
        return IDOK;
    });
    tdAnswerNextDialog([](HWND d) { click(d, IDCANCEL); });
    dlg.DoModal();
    EXPECT_EQ(box, "No output is selected for merging.\nSelect some layers for output before merging.");
}

}  // namespace
