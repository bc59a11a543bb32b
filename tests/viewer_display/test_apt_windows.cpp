// The modeless aperture windows in a headless frame: the undefined-D-code list filled by the
// loader layer by layer, the highlight list and a highlight driven by a double click, the
// frame's redraw and menu items on closing, and the aperture message window.
#include "panel_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win/menu.h"
#include "tests/viewer_data/data_test_util.h"
#include "tests/viewer_data/loader_test_util.h"
#include "viewer/data/loader.h"

namespace {

using panelfx::PanelTest;

// Reads a list box back through messages, as a user would see it, so tests compare the displayed
// text and not the state behind it. LB_GETTEXT takes no buffer size, so a line must fit in 255
// characters plus the terminator. An error count of -1 skips the loop and gives an empty vector.
std::vector<std::string> listLines(HWND dialog, int id)
{
    std::vector<std::string> out;
    const int n = static_cast<int>(SendDlgItemMessageA(dialog, id, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char line[256] = {};
        SendDlgItemMessageA(dialog, id, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
        out.push_back(line);
    }
    return out;
}

// Counts in the fixture's running command log, so a test that wants only later commands has to
// clear the log first.
int countOf(UINT command)
{
    return static_cast<int>(std::count(panelfx::commands().begin(), panelfx::commands().end(), command));
}

class AptWindows : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        ASSERT_EQ(aptWinCreateAll(panelfx::INST, frame_), 0);
        // Delivers what creation left in the queue, so each test starts with an idle message loop.
        tdRunUntilIdle();  // the undefined window resets itself once it is up
        savedPreserve_ = gOptPreserveApt;
    }
    void TearDown() override
    {
        // The option is a global that outlives the fixture, so a test that changes it would
        // otherwise affect the next one.
        gOptPreserveApt = savedPreserve_;
        PanelTest::TearDown();
    }
    // The loader's aperture-file settings for plain D-code files.
    static void loaderFormat() { datatest::setPlainApertureFormat(); }
    // Only writes the file and flags the layer; nothing is parsed until ldrLoadAllLayers runs. The
    // index counts from 0, while the undefined list shows it from 1, so index 2 appears as "Layer
    // 3 :".
    void addGerber(int index, const std::string &name, const std::string &text)
    {
        const std::string path = dir_ + "/" + name;
        datatest::writeFile(path, text);
        std::snprintf(gLayerTable[index].path, LAYER_PATH_BYTES, "%s", path.c_str());
        gLayerTable[index].needsLoad = 1;
        gLayerTable[index].shown = 1;
    }
    // Word 0 of the n-th element record of layer 0's top structure.
    uint32_t recordWord0(int n)
    {
        // ldbFindStructure returns with the structure's own block locked, which is why s->block is
        // unlocked below without a matching GlobalLock here. Without a structure the result is 0,
        // which looks the same as an unmarked element.
        auto *lib = static_cast<LayoutLibrary *>(GlobalLock(gLayerTable[0].library));
        LayoutStructure *s = ldbFindStructure(lib, gLayerTable[0].topStructure);
        uint32_t word = 0;
        if (s) {
            auto *ints = static_cast<int32_t *>(GlobalLock(s->elementBlock));
            // The first entry opens the structure, so element n sits at entry n + 1: n = 1 reads
            // the third entry. Its int 1 is the handle of the coordinate block and int 2 the
            // record's offset in that block, in ints. There is no range check, so n must be an
            // existing element.
            const int32_t *entry = ints + s->elementIndex + LDB_ENTRY_INTS * (n + 1);
            HGLOBAL block(static_cast<uint32_t>(entry[1]));
            auto *rec = static_cast<int32_t *>(GlobalLock(block));
            word = static_cast<uint32_t>(rec[entry[2]]);
            GlobalUnlock(block);
            GlobalUnlock(s->elementBlock);
            GlobalUnlock(s->block);
        }
        GlobalUnlock(gLayerTable[0].library);
        return word;
    }
    // Takes a row of the list, not an aperture slot; the two agree only while the used slots start
    // at 0 without gaps. A failed ASSERT leaves just this helper, and the calling test goes on.
    void doubleClickLine(int index)
    {
        HWND list = GetDlgItem(gHiliteAptWnd, HILITE_APT_LIST);
        RECT r{};
        ASSERT_NE(
            SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)),
            LB_ERR);
        const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        // Two clicks at the same point, with no message loop run in between, make up the double
        // click.
        tdClick(list, x, y);
        tdClick(list, x, y);
        tdRunUntilIdle();
    }
    int savedPreserve_ = 0;
};

TEST_F(AptWindows, UndefinedListAfterLoadingAJobWithMissingApertures)
{
    loaderFormat();
    aptSetRecord(HWND(), 0, "Round", 0.01, 0.01, nullptr);  // D10 is the only one defined
    aptSetRecord(HWND(), 3, "Round", 0.01, 0.01, nullptr);
    aptClearRecord(3);  // D13: a record, but not in use
    // Uses D14 before D11 on purpose: the list is expected in ascending D-code order, not in order
    // of use. Slots are the D-code minus 10, so D10 is slot 0 and D13 is slot 3.
    addGerber(0, "a.gbr", "D10*\nX0Y0D03*\nD14*\nX100Y0D03*\nD11*\nX200Y0D03*\nM02*\n");
    addGerber(1, "b.gbr", "D10*\nX0Y0D03*\nM02*\n");  // all defined: no lines at all
    addGerber(2, "c.gbr", "D13*\nX0Y0D03*\nD10*\nX10Y0D03*\nM02*\n");
    SendMessageA(gUndefAptWnd, WM_COMMAND, UNDEF_APT_CMD_RESET, 0);
    ASSERT_EQ(ldrLoadAllLayers(panelfx::INST, frame_), 0);
    EXPECT_FALSE(IsWindowVisible(gUndefAptWnd));  // shown only on request
    EXPECT_EQ(gUndefPending, 1);
    // Layer 2 gets no heading because it adds no D-codes, and the numbering still skips over it.
    // D13 counts as undefined although its slot holds a record, since that record was cleared.
    const std::vector<std::string> expected = {"Layer 1 :", "          D11", "          D14",
                                               "Layer 3 :", "          D13"};
    EXPECT_EQ(listLines(gUndefAptWnd, UNDEF_APT_LIST), expected);
    // The show command opens the window only while entries are pending, and it uses up that
    // pending state.
    SendMessageA(gUndefAptWnd, WM_COMMAND, UNDEF_APT_CMD_SHOW, 0);
    EXPECT_TRUE(IsWindowVisible(gUndefAptWnd));
    EXPECT_EQ(gUndefPending, 0);
    // OK hides the window and resets the list.
    SendMessageA(gUndefAptWnd, WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(IsWindowVisible(gUndefAptWnd));
    EXPECT_TRUE(listLines(gUndefAptWnd, UNDEF_APT_LIST).empty());
    EXPECT_EQ(gLoadLayerIndex, -1);
}

TEST_F(AptWindows, UndefinedWindowStaysHiddenWithoutNewEntries)
{
    aptSetRecord(HWND(), 0, "Round", 0.01, 0.01, nullptr);
    gLoadAptUsed[0] = 1;
    // Stands in for the loader, which sets the layer index and the used marks before it sends the
    // append command.
    gLoadLayerIndex = 4;
    SendMessageA(gUndefAptWnd, WM_COMMAND, UNDEF_APT_CMD_APPEND, 0);
    EXPECT_TRUE(listLines(gUndefAptWnd, UNDEF_APT_LIST).empty());
    EXPECT_EQ(gLoadAptUsed[0], 0);  // the layer's marks are used up
    EXPECT_EQ(gLoadLayerIndex, -1);
    SendMessageA(gUndefAptWnd, WM_COMMAND, UNDEF_APT_CMD_SHOW, 0);
    EXPECT_FALSE(IsWindowVisible(gUndefAptWnd));
}

TEST_F(AptWindows, HighlightListLinesForDefinedAndUndefinedSlots)
{
    aptSetRecord(HWND(), 0, "Round", 0.01, 0.02, nullptr);
    aptSetRecord(HWND(), 1, "Square", 0.05, 0.05, nullptr);
    aptClearRecord(1);
    // Slot 1 has a cleared record and slot 9989 was never set, yet both must read Undefined. Slot
    // 9989 is D9999, again the D-code minus 10.
    gAptUsed[0] = gAptUsed[1] = gAptUsed[9989] = 1;
    SendMessageA(gHiliteAptWnd, WM_COMMAND, HILITE_APT_CMD_REFILL, 0);
    ApertureRecord rec{};
    ASSERT_TRUE(aptGetRecord(0, &rec));
    char x[64], y[64];
    // The expected sizes go through the same scaling as the window, so the test holds for whatever
    // gAptScale is set to.
    numFormatScaledTo(rec.sizeX, gAptScale, x);
    numFormatScaledTo(rec.sizeY, gAptScale, y);
    // The D-code is padded to ten columns: "D10" takes seven spaces and "D9999" five.
    const std::vector<std::string> expected = {std::string("D10       ") + x + " : " + y,
                                               "D11       Undefined", "D9999     Undefined"};
    EXPECT_EQ(listLines(gHiliteAptWnd, HILITE_APT_LIST), expected);
    // Refilling starts over.
    gAptUsed[1] = gAptUsed[9989] = 0;
    SendMessageA(gHiliteAptWnd, WM_COMMAND, HILITE_APT_CMD_REFILL, 0);
    EXPECT_EQ(listLines(gHiliteAptWnd, HILITE_APT_LIST).size(), 1u);
}

TEST_F(AptWindows, DoubleClickHighlightsTheDcodeAndClosingRedraws)
{
    HMENU bar = CreateMenu();
    HMENU popup = CreatePopupMenu();
    // Both items start greyed, so an enabled item later on can only come from closing the window.
    AppendMenuA(popup, MF_STRING | MF_GRAYED, APT_WND_MENU_EXTRACT, "E&Xtract");
    AppendMenuA(popup, MF_STRING | MF_GRAYED, APT_WND_MENU_EXPORT, "&Export...");
    AppendMenuA(bar, MF_POPUP, static_cast<UINT_PTR>(popup.id), "&Tools");
    SetMenu(frame_, bar);
    aptSetRecord(HWND(), 0, "Round", 0.01, 0.01, nullptr);
    aptSetRecord(HWND(), 1, "Round", 0.02, 0.02, nullptr);
    begin();
    // The order of adding fixes the record numbers used below: the D10 flash is element 0 and the
    // D11 path is element 1. The last argument is the aperture slot.
    flashes({200, 200}, 0);
    path({500, 500, 800, 500}, 1);
    finish();
    gAptUsed[0] = gAptUsed[1] = 1;
    SendMessageA(gHiliteAptWnd, WM_COMMAND, HILITE_APT_CMD_REFILL, 0);
    ShowWindow(gHiliteAptWnd, SW_SHOW);
    SendMessageA(frame_, WM_COMMAND, 8208, 0);
    tdRunUntilIdle();
    // Drops the 8208 sent just above, so the later counts cover only what the highlight window
    // itself causes.
    panelfx::commands().clear();

    doubleClickLine(1);  // "D11 ..."
    EXPECT_EQ(gHiliteSlot, 1);
    EXPECT_EQ(gHiliteChanged, 1);
    EXPECT_NE(recordWord0(1) & ELEM_SELECTED_MASK, 0u);  // the D11 path is marked
    EXPECT_EQ(recordWord0(0) & ELEM_SELECTED_MASK, 0u);  // the D10 flash is not

    // The same D-code again changes nothing; another one moves the highlight.
    doubleClickLine(1);
    EXPECT_EQ(gHiliteSlot, 1);
    doubleClickLine(0);
    EXPECT_EQ(gHiliteSlot, 0);
    EXPECT_NE(recordWord0(0) & ELEM_SELECTED_MASK, 0u);
    EXPECT_EQ(recordWord0(1) & ELEM_SELECTED_MASK, 0u);
    // Moving the highlight has sent no frame redraw so far; the first one comes with closing.
    EXPECT_EQ(countOf(8208), 0);

    gOptPreserveApt = 1;  // a read-only aperture file keeps Extract greyed
    // Closing with a highlight has to unmark the elements, reset the slot to -1 and send one
    // redraw. The option must be set before this, since the Extract item is updated here.
    SendMessageA(gHiliteAptWnd, WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(IsWindowVisible(gHiliteAptWnd));
    EXPECT_EQ(gHiliteSlot, -1);
    EXPECT_EQ(gHiliteChanged, 0);
    EXPECT_EQ(recordWord0(0) & ELEM_SELECTED_MASK, 0u);
    EXPECT_EQ(countOf(8208), 1);
    EXPECT_EQ(GetMenuState(bar, APT_WND_MENU_EXPORT, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_NE(GetMenuState(bar, APT_WND_MENU_EXTRACT, MF_BYCOMMAND) & MF_GRAYED, 0u);

    // Closing again without a highlight does not redraw; Extract is enabled when writable.
    gOptPreserveApt = 0;
    ShowWindow(gHiliteAptWnd, SW_SHOW);
    SendMessageA(gHiliteAptWnd, WM_COMMAND, IDOK, 0);
    // Still the single redraw from the first closing.
    EXPECT_EQ(countOf(8208), 1);
    EXPECT_EQ(GetMenuState(bar, APT_WND_MENU_EXTRACT, MF_BYCOMMAND) & MF_GRAYED, 0u);
}

// Nothing but ShowWindow happens between the two calls, so the hook has to report the current
// visibility and not a value stored at creation.
TEST_F(AptWindows, HighlightWindowVisibilityReachesTheSelectEngine)
{
    EXPECT_EQ(gSelHighlightWindowShown(), 0);
    ShowWindow(gHiliteAptWnd, SW_SHOW);
    EXPECT_EQ(gSelHighlightWindowShown(), 1);
}

TEST_F(AptWindows, MessageWindowShowsTheText)
{
    EXPECT_FALSE(IsWindowVisible(gAptMsgWnd));
    modelessMsgBoxShow("Aperture file is read only.");
    EXPECT_TRUE(IsWindowVisible(gAptMsgWnd));
    char text[128];
    GetDlgItemTextA(gAptMsgWnd, APT_MSG_TEXT, text, sizeof text);
    EXPECT_STREQ(text, "Aperture file is read only.");
    modelessMsgBoxShow("Second text.");
    GetDlgItemTextA(gAptMsgWnd, APT_MSG_TEXT, text, sizeof text);
    EXPECT_STREQ(text, "Second text.");
    // A text longer than the buffer is cut, never overrun.
    const std::string longText(APT_MSG_TEXT_MAX + 100, 'x');
    modelessMsgBoxShow(longText.c_str());
    // One character of APT_MSG_TEXT_MAX is kept for the terminator, so the 100 extra characters
    // and one more are dropped.
    EXPECT_EQ(std::strlen(gAptMsgText), static_cast<size_t>(APT_MSG_TEXT_MAX - 1));
    SendMessageA(gAptMsgWnd, WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(IsWindowVisible(gAptMsgWnd));
}

TEST_F(AptWindows, WindowsSitInTheFramesLowerRightCorner)
{
    RECT f{}, d{};
    GetWindowRect(frame_, &f);
    // Only the right and bottom edges are compared, because the windows may differ in size. They
    // share one corner and are checked while still hidden.
    for (HWND w : {gHiliteAptWnd, gUndefAptWnd, gAptMsgWnd}) {
        GetWindowRect(w, &d);
        EXPECT_EQ(d.right, f.right);
        EXPECT_EQ(d.bottom, f.bottom);
    }
}

TEST_F(AptWindows, TemplatesPassTheLayoutCheck)
{
    for (const char *name : {HILITE_APT_TEMPLATE, UNDEF_APT_TEMPLATE, APT_MSG_TEMPLATE}) {
        const DlgTemplate *t = winFindDialog(panelfx::INST, name);
        // A missing template ends the whole test here, before the layout check would use the null
        // pointer.
        ASSERT_NE(t, nullptr) << name;
        const std::vector<std::string> problems = winCheckDialogTemplate(t);
        EXPECT_TRUE(problems.empty()) << name << ": " << (problems.empty() ? "" : problems[0]);
    }
}

}  // namespace
