// The shared progress box and message box, headless under the test driver: layout per flags,
// the bar's pixels, the polled flags with messages pumped, timers on the virtual clock, the
// list variant and the message box modal, modeless and unattended.
#include "common/dialogs.h"
#include "common/window_helpers.h"

#include "platform/gdi/gdi.h"
#include "platform/sys/strings.h"
#include "platform/testing/testdriver_gtest.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

const HINSTANCE INST = HINSTANCE(0x7411u);

// The buffer starts empty, so an item without text gives "". Its 256 bytes leave room to see
// longer texts cut by the dialogs themselves.
std::string itemText(HWND dlg, int id)
{
    char buf[256] = "";
    GetDlgItemTextA(dlg, id, buf, sizeof buf);
    return buf;
}

std::string windowText(HWND hwnd)
{
    char buf[256] = "";
    GetWindowTextA(hwnd, buf, sizeof buf);
    return buf;
}

// Reads the control's own style bit. IsWindowVisible would also depend on the dialog being shown.
// A missing item counts as not visible.
bool itemVisible(HWND dlg, int id)
{
    HWND item = GetDlgItem(dlg, id);
    return item && (GetWindowLongA(item, GWL_STYLE) & WS_VISIBLE) != 0;
}

// Pixels per dialog unit of this dialog.
RECT units(HWND dlg, int x, int y, int cx, int cy)
{
    RECT r{x, y, x + cx, y + cy};
    MapDialogRect(dlg, &r);
    return r;
}

// A control's rectangle in the dialog's client coordinates.
RECT itemRect(HWND dlg, int id)
{
    RECT r{};
    HWND item = GetDlgItem(dlg, id);
    GetWindowRect(item, &r);
    // GetWindowRect answers in screen coordinates, so both corners are converted to compare with
    // the results of units().
    POINT tl{r.left, r.top}, br{r.right, r.bottom};
    ScreenToClient(dlg, &tl);
    ScreenToClient(dlg, &br);
    return RECT{tl.x, tl.y, br.x, br.y};
}

int clientHeight(HWND dlg)
{
    RECT r;
    GetClientRect(dlg, &r);
    return r.bottom - r.top;
}

// Clicks the centre of the control, in the control's own client coordinates.
void clickItem(HWND dlg, int id)
{
    HWND item = GetDlgItem(dlg, id);
    RECT r;
    GetClientRect(item, &r);
    tdClick(item, r.right / 2, r.bottom / 2);
}

// The record and its status are members, so they outlive the dialog that points to them. Both
// status fields start at 7, which makes a reset to 0 visible and distinct from a 1 set by the box.
class ProgressDialogsTest : public TdTest {
protected:
    ProgressStatus status{7, 7};
    ProgressBox box{HWND(), nullptr, &status, 0};
    void TearDown() override
    {
        // Closes a box that a test left open. After a test that closed its own, the window field
        // is null and the call does nothing.
        dlgProgressClose(&box);
        TdTest::TearDown();
    }
};

TEST(ProgressTemplates, PassTheLayoutCheck)
{
    for (const DlgTemplate *t : {dlgProgressTemplate(), dlgProgressListTemplate(), dlgMessageTemplate()}) {
        SCOPED_TRACE(t->name);
        std::vector<std::string> problems = winCheckDialogTemplate(t);
        // The streamed message is evaluated only on failure, so front() is never called on an
        // empty list.
        EXPECT_TRUE(problems.empty()) << problems.front();
    }
    EXPECT_EQ(dlgProgressTemplate()->cx, 128);
    EXPECT_EQ(dlgProgressTemplate()->cy, 74);
    EXPECT_EQ(dlgProgressListTemplate()->cx, 276);
    EXPECT_EQ(dlgProgressListTemplate()->cy, 190);
    EXPECT_STREQ(dlgProgressListTemplate()->caption, "Progress");
}

TEST(ProgressBar, PercentRoundsAndStaysInRange)
{
    struct Case {
        long count, total;
        int percent;
    };
    // Halves round up, so 1 of 200 gives 1, and results stay within 0 to 100. A total of 0 gives 0
    // instead of a division. In the last row the count times 100 does not fit in 32 bits, and the
    // answer must still be 95.
    for (Case c : {Case{37, 50, 74}, Case{60, 50, 100}, Case{1, 3, 33}, Case{2, 3, 67}, Case{1, 200, 1},
                   Case{0, 50, 0}, Case{-5, 50, 0}, Case{5, 0, 0}, Case{2000000000, 2100000000, 95}}) {
        SCOPED_TRACE(std::to_string(c.count) + "/" + std::to_string(c.total));
        EXPECT_EQ(dlgProgressPercent(c.count, c.total), c.percent);
    }
}

// A null or empty format gives the number four wide and a percent sign. Otherwise only the first
// integer conversion is replaced: "%d of %d" gives "9 of %d", and %s and %n stay as text, since
// there is no argument for them.
TEST(ProgressBar, LabelFormatsOnlyOneIntegerConversion)
{
    struct Case {
        const char *format;
        int percent;
        const char *label;
    };
    for (Case c : {Case{"", 74, "  74%"}, Case{nullptr, 100, " 100%"}, Case{"%d %%", 74, "74 %"},
                   Case{"Done %3ld%%", 5, "Done   5%"}, Case{"%s and %n", 5, "%s and %n"},
                   Case{"%d of %d", 9, "9 of %d"}, Case{"100%", 9, "100%"}, Case{"%-4d|", 7, "7   |"}}) {
        SCOPED_TRACE(c.format ? c.format : "(null)");
        EXPECT_EQ(dlgProgressLabel(c.format, c.percent), c.label);
    }
}

TEST_F(ProgressDialogsTest, CreationResetsTextsAndClearsStop)
{
    // A handle of its own, so the replaced button text does not reach the tests that use INST.
    const HINSTANCE own = HINSTANCE(0x7412u);  // its own string table
    const StringTableEntry strings[] = {{4192, "Halt"}};
    sysRegisterStringTable(own, strings, 1);
    box.flags = PRG_FLAG_CLEAR_TICK;
    HWND dlg = dlgProgressCreate(own, HWND(), &box);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(box.window, dlg);
    EXPECT_EQ(box.procedure, &dlgProgressProc);
    // Creation always clears stop, while tick is cleared here because of PRG_FLAG_CLEAR_TICK; the
    // next test covers tick without it.
    EXPECT_EQ(status.stop, 0);
    EXPECT_EQ(status.tick, 0);
    EXPECT_TRUE(IsWindowVisible(dlg));
    EXPECT_EQ(windowText(dlg), "Progress");
    EXPECT_EQ(itemText(dlg, IDCANCEL), "Halt");
    // The bar stays hidden until a total arrives, even though the box is already shown.
    EXPECT_FALSE(itemVisible(dlg, DLG_ID_BAR));
    for (int id : {DLG_ID_TEXT1, DLG_ID_TEXT2, DLG_ID_TEXT3, DLG_ID_TEXT4}) EXPECT_EQ(itemText(dlg, id), "");
    // The status pointer the box took is the record's.
    ProgressStatus *current = nullptr;
    // The box answers by writing its status pointer through lParam.
    SendMessageA(dlg, WM_COMMAND, PRG_CMD_GETSTATUS, (LPARAM)&current);
    EXPECT_EQ(current, &status);
}

TEST_F(ProgressDialogsTest, TickKeptWithoutFlag0x100)
{
    HWND dlg = dlgProgressOpen(INST, HWND(), &box);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(status.stop, 0);
    EXPECT_EQ(status.tick, 7);
}

// The content is 28 units high for one line, 10 more for each further line and 10 more with the
// bar, so 0xA0 gives 28 + 10 + 10 = 48. The bar then sits 18 units above the end of the content,
// here at 30.
TEST_F(ProgressDialogsTest, LayoutPerFlags)
{
    struct Case {
        DWORD flags;
        bool text2, text3, text4;
        int contentHeight;  // dialog units; 0: no layout (template height)
        int barY;           // dialog units, -1: not moved
    };
    const Case cases[] = {
        {0x10, false, false, false, 28, -1},
        {0x20, true, false, false, 38, -1},
        {0x40, true, true, false, 48, -1},
        {0x90, false, false, false, 38, 20},
        {0xA0, true, false, false, 48, 30},
        {0xC0, true, true, false, 0, -1},  // three lines and the bar: as the template
        {0x80, true, true, false, 0, -1},
        {0x00, true, true, true, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        box.flags = c.flags;
        HWND dlg = dlgProgressCreate(INST, HWND(), &box);
        ASSERT_TRUE(dlg);
        EXPECT_TRUE(itemVisible(dlg, DLG_ID_TEXT1));
        EXPECT_EQ(itemVisible(dlg, DLG_ID_TEXT2), c.text2);
        EXPECT_EQ(itemVisible(dlg, DLG_ID_TEXT3), c.text3);
        EXPECT_EQ(itemVisible(dlg, DLG_ID_TEXT4), c.text4);
        if (c.contentHeight) {
            // The button row takes 16 units below the content, and the button starts exactly where
            // the content ends.
            EXPECT_EQ(clientHeight(dlg), units(dlg, 0, 0, 0, c.contentHeight + 16).bottom);
            RECT button = itemRect(dlg, IDCANCEL);
            RECT expected = units(dlg, 44, c.contentHeight, 0, 0);
            EXPECT_EQ(button.left, expected.left);
            EXPECT_EQ(button.top, expected.top);
        } else {
            // Combinations without a layout of their own keep the template's height of 74 units.
            EXPECT_EQ(clientHeight(dlg), units(dlg, 0, 0, 0, 74).bottom);
        }
        if (c.barY >= 0) {
            RECT bar = itemRect(dlg, DLG_ID_BAR);
            RECT expected = units(dlg, 10, c.barY, 0, 0);
            EXPECT_EQ(bar.left, expected.left);
            EXPECT_EQ(bar.top, expected.top);
        }
        // The same record serves every row, so the box is closed before the next flags are set.
        dlgProgressClose(&box);
    }
}

// The colours along one row of the bar, in the bar's own coordinates.
std::vector<COLORREF> barRow(HWND dlg, int y)
{
    // Row and width refer to the bar's client area, so index 0 and the last index are its frame.
    HWND bar = GetDlgItem(dlg, DLG_ID_BAR);
    RECT r;
    GetClientRect(bar, &r);
    std::vector<COLORREF> row;
    for (int x = 0; x < r.right; x++) row.push_back(tdPixel(bar, x, y));
    return row;
}

TEST_F(ProgressDialogsTest, Flags0x90BarAt74Percent)
{
    box.flags = 0x90;
    HWND dlg = dlgProgressCreate(INST, HWND(), &box);
    ASSERT_TRUE(dlg);
    SetDlgItemTextA(dlg, DLG_ID_TEXT1, "Loading layers");
    // The total is what makes the bar appear; the count is then passed as the text of the bar
    // control, so 37 of 50 gives 74 percent.
    dlgProgressCommand(dlg, PRG_CMD_TOTAL, 50);
    EXPECT_TRUE(itemVisible(dlg, DLG_ID_BAR));
    SetDlgItemTextA(dlg, DLG_ID_BAR, "37");
    tdRunUntilIdle();

    HWND bar = GetDlgItem(dlg, DLG_ID_BAR);
    RECT r;
    GetClientRect(bar, &r);
    const int width = r.right, height = r.bottom;
    ASSERT_GT(width, 20);
    ASSERT_GT(height, 6);
    // The frame takes one pixel on each side, so the percentage applies to width - 2. With a width
    // of 202 this gives 148, rounded down.
    const int filled = (width - 2) * 74 / 100;
    // Row 2 lies inside the frame and the red part's outline, above the label's glyphs.
    std::vector<COLORREF> row = barRow(dlg, 2);
    EXPECT_EQ(row[0], RGB(0, 0, 0));  // frame
    EXPECT_EQ(row[width - 1], RGB(0, 0, 0));
    EXPECT_EQ(row[1], RGB(255, 255, 255));  // red part's outline
    EXPECT_EQ(row[filled], RGB(255, 255, 255));
    int red = 0;
    for (int x = 2; x < filled; x++) red += row[x] == RGB(255, 0, 0);
    // Red runs from x = 2 to filled - 1, between the white outline at 1 and at filled, so it
    // covers filled - 2 pixels without a gap.
    EXPECT_EQ(red, filled - 2);
    for (int x = filled + 1; x < width - 1; x++) EXPECT_EQ(row[x], RGB(255, 255, 255)) << x;
    EXPECT_EQ(tdPixel(bar, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(tdPixel(bar, 5, height - 1), RGB(0, 0, 0));

    // The label "  74%" is drawn inverted and centred: at 74 % the middle is all red, so the
    // glyphs show as pixels whose red is taken away and whose green and blue come up.
    int changed = 0, black = 0;
    long sumX = 0;
    // Both loops stay inside the outline of the filled part, so a pixel that is not red can only
    // belong to the label.
    for (int y = 2; y < height - 2; y++)
        for (int x = 2; x < filled - 1; x++) {
            COLORREF c = tdPixel(bar, x, y);
            if (c == RGB(255, 0, 0)) continue;
            changed++;
            sumX += x;
            EXPECT_LT(GetRValue(c), 255) << x << "," << y;
            EXPECT_EQ(GetGValue(c), GetBValue(c)) << x << "," << y;
            black += c == RGB(0, 0, 0);
        }
    // Also makes sure that the average below is taken over enough pixels and never divides by
    // zero.
    ASSERT_GT(changed, 20);
    EXPECT_EQ(black, 0);
    // The average x of the label's pixels must lie within a tenth of the width from the middle,
    // which leaves room for the uneven shapes of the digits.
    EXPECT_NEAR((double)sumX / changed, width / 2.0, width / 10.0);
}

TEST_F(ProgressDialogsTest, CountAboveTotalFillsAndZeroTotalHides)
{
    box.flags = 0x90;
    HWND dlg = dlgProgressCreate(INST, HWND(), &box);
    ASSERT_TRUE(dlg);
    dlgProgressCommand(dlg, PRG_CMD_TOTAL, 50);
    SetDlgItemTextA(dlg, DLG_ID_BAR, "80");
    tdRunUntilIdle();
    HWND bar = GetDlgItem(dlg, DLG_ID_BAR);
    RECT r;
    GetClientRect(bar, &r);
    std::vector<COLORREF> row = barRow(dlg, 2);
    // 80 of 50 counts as 100 percent, so filled equals width - 2: the last red pixel is at right -
    // 3 and the outline at right - 2, next to the frame.
    EXPECT_EQ(row[r.right - 3], RGB(255, 0, 0));
    EXPECT_EQ(row[r.right - 2], RGB(255, 255, 255));

    // A large total travels whole in the split form.
    dlgProgressCommand(dlg, PRG_CMD_TOTAL, 200000);
    // Both numbers are above 65535 and would lose their upper part in a single 16-bit word. The
    // result must be exactly half.
    SetDlgItemTextA(dlg, DLG_ID_BAR, "100000");
    tdRunUntilIdle();
    row = barRow(dlg, 2);
    int filled = (r.right - 2) * 50 / 100;
    EXPECT_EQ(row[filled - 1], RGB(255, 0, 0));
    EXPECT_EQ(row[filled + 1], RGB(255, 255, 255));

    // A total of 0 hides the bar again, so a caller can end a counted phase without closing the
    // box.
    dlgProgressCommand(dlg, PRG_CMD_TOTAL, 0);
    EXPECT_FALSE(itemVisible(dlg, DLG_ID_BAR));
}

TEST_F(ProgressDialogsTest, CancelSetsStopWhileTheCallerPumps)
{
    box.flags = 0x10;
    HWND dlg = dlgProgressCreate(INST, HWND(), &box);
    ASSERT_TRUE(dlg);
    int steps = 0;
    // The click in round 3 is handled by the pump call of the same round, so stop is seen before
    // round 4 begins: the loop ends with steps at 4 and the text still "step 3".
    for (; steps < 20 && !status.stop; steps++) {
        SetDlgItemTextA(dlg, DLG_ID_TEXT1, ("step " + std::to_string(steps)).c_str());
        if (steps == 3) clickItem(dlg, IDCANCEL);
        uiPumpMessages();
    }
    EXPECT_EQ(status.stop, 1);
    EXPECT_EQ(steps, 4);
    EXPECT_TRUE(IsWindow(dlg));  // Cancel only reports; the caller closes
    EXPECT_EQ(itemText(dlg, DLG_ID_TEXT1), "step 3");
    dlgProgressClose(&box);
    EXPECT_FALSE(IsWindow(dlg));
    EXPECT_FALSE(box.window);
}

TEST_F(ProgressDialogsTest, BarClickSetsTickOnlyWhenFlagsAsk)
{
    // Only 0x100 or 0x02 makes a click set tick, which is the mask 0x102 below: 0x90 has neither
    // bit, 0x190 has the first and 0x92 the second.
    for (DWORD flags : {0x90u, 0x190u, 0x92u}) {
        SCOPED_TRACE(flags);
        status.tick = 0;
        box.flags = flags;
        HWND dlg = dlgProgressCreate(INST, HWND(), &box);
        ASSERT_TRUE(dlg);
        dlgProgressCommand(dlg, PRG_CMD_TOTAL, 10);
        // Lets the bar be shown and painted before the click, since it was hidden until the total
        // arrived.
        tdRunUntilIdle();
        clickItem(dlg, DLG_ID_BAR);
        tdRunUntilIdle();
        EXPECT_EQ(status.tick, (flags & 0x102) ? 1 : 0);
        dlgProgressClose(&box);
    }
}

TEST_F(ProgressDialogsTest, TimedBoxTicksOnTheVirtualClock)
{
    // Preset to 1 so that the 0 after creation proves the timed variant clears tick itself.
    status.tick = 1;
    HWND dlg = dlgProgressCreateTimed(INST, HWND(), 9, &box);
    ASSERT_TRUE(dlg);
    EXPECT_TRUE(box.flags & PRG_FLAG_TIMER_TICKS);
    EXPECT_EQ(status.tick, 0);
    // Stopping one millisecond short and then adding it fixes the period at exactly 1000 ms.
    tdAdvanceClock(999);
    EXPECT_EQ(status.tick, 0);
    tdAdvanceClock(1);
    EXPECT_EQ(status.tick, 1);
    status.tick = 0;
    tdAdvanceClock(1000);
    EXPECT_EQ(status.tick, 1);
    // Takes the same timer id that was used at creation. After this call no tick may arrive, which
    // the last advance of 3000 ms checks.
    dlgProgressCloseTimed(9, &box);
    EXPECT_FALSE(IsWindow(dlg));
    EXPECT_FALSE(box.window);
    EXPECT_EQ(status.stop, 1);
    status.tick = 0;
    tdAdvanceClock(3000);
    EXPECT_EQ(status.tick, 0);
}

TEST_F(ProgressDialogsTest, CloseAcceptsGoneAndEmptyRecords)
{
    HWND dlg = dlgProgressCreate(INST, HWND(), &box);
    ASSERT_TRUE(dlg);
    // OK destroys the window without reporting stop, and the record still holds the old handle.
    // dlgProgressClose must accept that, clear the field and set stop.
    SendMessageA(dlg, WM_COMMAND, IDOK, 0);  // the box's own OK destroys it
    EXPECT_FALSE(IsWindow(dlg));
    EXPECT_EQ(status.stop, 0);
    dlgProgressClose(&box);
    EXPECT_FALSE(box.window);
    EXPECT_EQ(status.stop, 1);
    // Reset so that a second close, now with a null window field, can be seen to leave the status
    // alone.
    status.stop = 0;
    dlgProgressClose(&box);  // nothing when the field is null
    EXPECT_EQ(status.stop, 0);
    dlgProgressClose(nullptr);
}

// Messages in the order the hook received them. Commands are stored as 0x10000 plus their id, so
// that a command id cannot be confused with a message number.
std::vector<UINT> gHookMessages;
INT_PTR recordingHook(HWND, UINT msg, WPARAM wParam, LPARAM)
{
    gHookMessages.push_back(msg == WM_COMMAND ? 0x10000u + LOWORD(wParam) : msg);
    // FALSE leaves the message unhandled, so the hook only observes.
    return FALSE;
}

// The hook sees unknown commands, private messages and WM_DESTROY, but not the commands the box
// handles itself, such as the total and Cancel.
TEST_F(ProgressDialogsTest, HookGetsWhatTheBoxLeavesAndStatusMoves)
{
    gHookMessages.clear();
    HWND dlg = dlgProgressCreateFrom(INST, HWND(), &box, nullptr, recordingHook);
    ASSERT_TRUE(dlg);
    SendMessageA(dlg, WM_COMMAND, 4711, 0);
    SendMessageA(dlg, WM_COMMAND, PRG_CMD_TOTAL, 5);
    SendMessageA(dlg, WM_USER + 9, 0, 0);
    ProgressStatus other{0, 0};
    // From here on the box reports to other, so Cancel must set that record's stop and not the
    // original one's.
    SendMessageA(dlg, WM_COMMAND, PRG_CMD_STATUS, (LPARAM)&other);
    clickItem(dlg, IDCANCEL);
    tdRunUntilIdle();
    EXPECT_EQ(other.stop, 1);
    EXPECT_EQ(status.stop, 0);
    // Closes the box while other, a local variable, still exists. The check on status.stop comes
    // before this, because closing sets stop as well.
    dlgProgressClose(&box);
    auto has = [](UINT m) {
        return std::find(gHookMessages.begin(), gHookMessages.end(), m) != gHookMessages.end();
    };
    EXPECT_TRUE(has(0x10000u + 4711));
    EXPECT_TRUE(has(WM_USER + 9));
    EXPECT_TRUE(has(WM_DESTROY));
    EXPECT_FALSE(has(0x10000u + PRG_CMD_TOTAL));
    EXPECT_FALSE(has(0x10000u + IDCANCEL));
}

TEST_F(ProgressDialogsTest, TitledKeepsTheCallersFlags)
{
    box.flags = 0x190;
    HWND dlg =
        dlgProgressCreateTitled(INST, HWND(), &box, DLG_PROGRESS_TEMPLATE, nullptr, "Reading board.job");
    ASSERT_TRUE(dlg);
    EXPECT_EQ(windowText(dlg), "Reading board.job");
    // Cleared after creation, so the 1 below can only come from the click, which shows that the
    // 0x100 bit in the caller's flags survived.
    status.tick = 0;
    dlgProgressCommand(dlg, PRG_CMD_TOTAL, 10);
    tdRunUntilIdle();
    clickItem(dlg, DLG_ID_BAR);
    tdRunUntilIdle();
    EXPECT_EQ(status.tick, 1);
}

TEST_F(ProgressDialogsTest, ListVariant)
{
    box.flags = 0x90;
    HWND dlg = dlgProgressCreateList(INST, HWND(), &box, "Checking files");
    ASSERT_TRUE(dlg);
    EXPECT_EQ(windowText(dlg), "Checking files");
    EXPECT_EQ(SendDlgItemMessageA(dlg, DLG_ID_LIST, LB_GETCOUNT, 0, 0), 0);
    EXPECT_TRUE(itemVisible(dlg, DLG_ID_LIST));
    // The list box has its stop button under DLG_ID_STOP, so code written for the plain box's
    // IDCANCEL does not find it here.
    EXPECT_FALSE(GetDlgItem(dlg, IDCANCEL));
    EXPECT_EQ(itemText(dlg, DLG_ID_STOP), "Cancel");
    // One line and the bar, below the list: 28 + 114 + 10.
    EXPECT_EQ(clientHeight(dlg), units(dlg, 0, 0, 0, 28 + 114 + 10 + 16).bottom);
    RECT button = itemRect(dlg, DLG_ID_STOP);
    // The same rule as in the plain box, moved down by the 114 units of the list: the button is at
    // 28 + 114 + 10 = 152 and the bar 18 units above it, at 134.
    EXPECT_EQ(button.left, units(dlg, 120, 0, 0, 0).left);
    EXPECT_EQ(button.top, units(dlg, 0, 152, 0, 0).top);
    RECT bar = itemRect(dlg, DLG_ID_BAR);
    EXPECT_EQ(bar.top, units(dlg, 0, 134, 0, 0).top);

    SendDlgItemMessageA(dlg, DLG_ID_LIST, LB_ADDSTRING, 0, (LPARAM) "top.gbr\tok");
    SendDlgItemMessageA(dlg, DLG_ID_LIST, LB_ADDSTRING, 0, (LPARAM) "bot.gbr\tmissing");
    EXPECT_EQ(SendDlgItemMessageA(dlg, DLG_ID_LIST, LB_GETCOUNT, 0, 0), 2);
    clickItem(dlg, DLG_ID_STOP);
    tdRunUntilIdle();
    EXPECT_EQ(status.stop, 1);
}

TEST_F(ProgressDialogsTest, LookOfTheBox)
{
    box.flags = 0x10;
    HWND dlg = dlgProgressCreate(INST, HWND(), &box);
    ASSERT_TRUE(dlg);
    tdRunUntilIdle();
    RECT c;
    GetClientRect(dlg, &c);
    // From the left edge inwards: one black pixel, two white ones, then the grey face. The top has
    // the same white band, while at the lower right the grey reaches the black frame directly.
    EXPECT_EQ(tdPixel(dlg, 0, 20), RGB(0, 0, 0));
    EXPECT_EQ(tdPixel(dlg, c.right - 1, 20), RGB(0, 0, 0));
    EXPECT_EQ(tdPixel(dlg, 1, 20), RGB(255, 255, 255));
    EXPECT_EQ(tdPixel(dlg, 2, 20), RGB(255, 255, 255));
    EXPECT_EQ(tdPixel(dlg, 40, 1), RGB(255, 255, 255));
    EXPECT_EQ(tdPixel(dlg, 40, 2), RGB(255, 255, 255));
    EXPECT_EQ(tdPixel(dlg, 3, 20), RGB(192, 192, 192));
    EXPECT_EQ(tdPixel(dlg, c.right - 2, c.bottom - 2), RGB(192, 192, 192));
}

class MessageDialogsTest : public TdTest {};

TEST_F(MessageDialogsTest, ModalShowsTextsAndEndsWithTheButton)
{
    for (int button : {IDOK, IDCANCEL, IDYES, IDNO}) {
        SCOPED_TRACE(button);
        std::string title, l1, l2, l3, icon;
        // Set up before the call, because dlgMessageBox returns only once the dialog has ended.
        // The texts are read inside the callback, as the controls no longer exist afterwards.
        tdAnswerNextDialog([&](HWND dlg) {
            title = windowText(dlg);
            l1 = itemText(dlg, DLG_ID_TEXT2);
            l2 = itemText(dlg, DLG_ID_TEXT3);
            l3 = itemText(dlg, DLG_ID_TEXT4);
            icon = itemText(dlg, DLG_ID_TEXT5);
            // OK is pressed with a real click; the other answers are posted as commands, and the
            // box must end with whichever id arrives.
            if (button == IDOK) clickItem(dlg, IDOK);
            else PostMessageA(dlg, WM_COMMAND, (WPARAM)button, 0);
        });
        EXPECT_EQ(dlgMessageBox(INST, HWND(), nullptr, "About", "Line one", nullptr, "Line three", "INFO"),
                  button);
        EXPECT_EQ(title, "About");
        EXPECT_EQ(l1, "Line one");
        // A null line shows as empty and does not move the next one up.
        EXPECT_EQ(l2, "");
        EXPECT_EQ(l3, "Line three");
        EXPECT_EQ(icon, "INFO");
    }
}

TEST_F(MessageDialogsTest, TextsAreCutAt99Characters)
{
    std::string longText(150, 'w');
    std::string shown;
    tdAnswerNextDialog([&](HWND dlg) {
        shown = itemText(dlg, DLG_ID_TEXT2);
        EndDialog(dlg, IDOK);
    });
    dlgMessageBox(INST, HWND(), nullptr, nullptr, longText.c_str(), nullptr, nullptr, nullptr);
    // itemText reads up to 255 characters, so the cut from 150 to 99 is made by the message box
    // and not by the helper.
    EXPECT_EQ(shown, std::string(99, 'w'));
}

TEST_F(MessageDialogsTest, CentredOnItsOwnerOrAtItsTopLeft)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "PrgOwner";
    RegisterClassA(&wc);
    struct Case {
        int w, h;
        bool larger;
    };
    // The owner is at 100, 50. The 800 by 600 one has room, so the box is centred in it. The 120
    // by 60 one is smaller than the box, where centring would start left of and above the owner,
    // so the box takes the owner's top left corner.
    for (Case c : {Case{800, 600, false}, Case{120, 60, true}}) {
        HWND owner = CreateWindowExA(0, "PrgOwner", "owner", WS_POPUP | WS_VISIBLE, 100, 50, c.w, c.h, HWND(),
                                     HMENU(), HINSTANCE(), nullptr);
        MsgBox mb{HWND(), nullptr, 0, 0};
        HWND dlg = dlgMessageShow(INST, owner, nullptr, &mb, "Note", "x", nullptr, nullptr, nullptr);
        ASSERT_TRUE(dlg);
        RECT r;
        GetWindowRect(dlg, &r);
        if (c.larger) {
            EXPECT_EQ(r.left, 100);
            EXPECT_EQ(r.top, 50);
        } else {
            EXPECT_EQ(r.left, 100 + (c.w - (r.right - r.left)) / 2);
            EXPECT_EQ(r.top, 50 + (c.h - (r.bottom - r.top)) / 2);
        }
        // Takes the address of the handle, so the call can also clear it.
        dlgMessageClose(&mb.window);
        DestroyWindow(owner);
    }
}

TEST_F(MessageDialogsTest, TimedModelessBoxClosesAfterItsPeriod)
{
    // The low word of the third field, 3000, is the period in milliseconds. The flag makes the
    // first tick close the box.
    MsgBox mb{HWND(), nullptr, (7u << 16) | 3000u, MSG_FLAG_CLOSE_ON_TICK};
    HWND dlg = dlgMessageShow(INST, HWND(), nullptr, &mb, "Translator", "Working", nullptr, nullptr, nullptr);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(mb.window, dlg);
    EXPECT_EQ(mb.procedure, &dlgMessageProc);
    EXPECT_TRUE(mb.flags & MSG_FLAG_MODELESS);
    EXPECT_TRUE(IsWindowVisible(dlg));
    EXPECT_EQ(windowText(dlg), "Translator");
    // At 2999 ms the box must still be there, and one more millisecond closes it.
    tdAdvanceClock(2999);
    EXPECT_TRUE(IsWindow(dlg));
    tdAdvanceClock(1);
    EXPECT_FALSE(IsWindow(dlg));
    // The timer has already destroyed the window, but the record still needs its handle cleared;
    // closing accepts a window that is gone.
    dlgMessageClose(&mb.window);
    EXPECT_FALSE(mb.window);
}

TEST_F(MessageDialogsTest, ModelessWithoutTimerStaysUntilOk)
{
    const StringTableEntry strings[] = {{4193, "Fine"}};
    const HINSTANCE own = HINSTANCE(0x7413u);
    sysRegisterStringTable(own, strings, 1);
    // The same period as in the previous test but without the close flag, so even 10000 ms must
    // not close the box.
    MsgBox mb{HWND(), nullptr, (7u << 16) | 3000u, 0};
    HWND dlg = dlgMessageShow(own, HWND(), nullptr, &mb, "Note", "Stays", nullptr, nullptr, nullptr);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(itemText(dlg, IDOK), "Fine");
    tdAdvanceClock(10000);
    EXPECT_TRUE(IsWindow(dlg));
    clickItem(dlg, IDOK);
    tdRunUntilIdle();
    EXPECT_FALSE(IsWindow(dlg));
    dlgMessageClose(&mb.window);
    EXPECT_FALSE(mb.window);
}

TEST_F(MessageDialogsTest, UnknownTemplateGivesNoWindow)
{
    MsgBox mb{HWND(), nullptr, 0, 0};
    // An unknown template name gives a null window and leaves the record's window field null, in
    // both the message box and the progress box. No close is needed after such a failure.
    EXPECT_FALSE(dlgMessageShow(INST, HWND(), "NOSUCHBOX", &mb, "t", nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(mb.window);
    ProgressStatus st{0, 0};
    ProgressBox pb{HWND(), nullptr, &st, 0};
    EXPECT_FALSE(dlgProgressCreateFrom(INST, HWND(), &pb, "NOSUCHBOX", nullptr));
    EXPECT_FALSE(pb.window);
}

TEST(MessageDialogsUnattended, ModalBoxWritesItsTextAndReturnsAtOnce)
{
    // This test uses no driver fixture, and the unattended path is taken only without an active
    // driver; with one, the modal box would wait for an answer.
    ASSERT_FALSE(tdActive());
    testing::internal::CaptureStderr();
    int r = dlgMessageBox(INST, HWND(), nullptr, "About", "Version 2", "Build 7", nullptr, nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    // Nobody can press a button here, so the call answers IDOK by itself, and the title and lines
    // go to standard error instead.
    EXPECT_EQ(r, IDOK);
    EXPECT_NE(err.find("About"), std::string::npos) << err;
    EXPECT_NE(err.find("Version 2"), std::string::npos) << err;
    EXPECT_NE(err.find("Build 7"), std::string::npos) << err;
}

}  // namespace
