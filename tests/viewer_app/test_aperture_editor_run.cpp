// The aperture editor reached through the viewer's own start (appWinMain, so the services
// appInstallServices puts in): File > Aperture on a job, a row retyped and its sizes typed,
// paging, OK and its question; the aperture file written, the layers drawn again with the new
// flash, and the engine reading the same file into the same geometry. Also the layer dialog's
// Edit Aperture and its own faults in the same choice box, captioned "Layer Error".
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sys/process.h"
#include "tests/common/stream_dump.h"
#include "tests/support/dialog_input.h"
#include "tests/viewer_app/open_test_fixture.h"
#include "viewer/app/aperture_editor.h"
#include "viewer/data/aperture_table.h"
#include "viewer/display/view_coords.h"
#include "viewer/display/view_paint.h"
#include "viewer/display/view_window.h"

namespace {

using apptest::OpenInteractiveTest;
using vtsupport::itemText;

// Runs the whole viewer inside the test process and steers it from callbacks that run when its
// message loop is idle. A callback registers the answer to the next dialog, then posts the command
// that opens it; the answer works the dialog's controls and stores what it saw in locals of the
// test. runViewer returns after a callback has posted WM_CLOSE, and the expectations follow it.
// The answer to a dialog or message box has to be registered before the step that brings it up.
// The fixture gives each test its own copies of the job's files and makes their directory current.
int cid(int row, int column) { return aedControlId(row, column); }
// The click is sent, not posted, so this returns after the button's handler has finished. If the
// handler opens a dialog, that dialog has also closed by then, which is why its answer is
// registered before the press.
void press(HWND d, int id) { SendDlgItemMessageA(d, id, BM_CLICK, 0, 0); }
void enter(HWND d, int id) { SetFocus(GetDlgItem(d, id)); }
int scrollTop(HWND d) { return GetScrollPos(GetDlgItem(d, AED_ID_SCROLL), SB_CTL); }

// The box around the pixels of a colour near a window point of the view (empty: none).
struct PixelBox {
    // The limits start inside out, so the first matching pixel replaces all four through min and
    // max. With no match right stays below left and width() gives 0.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
    int width() const { return right < left ? 0 : right - left + 1; }
};
// Looks at the square of 2 * reach + 1 pixels a side around the centre, and returns the box in the
// view's client coordinates. Without a window picture the box is empty.
PixelBox colourBox(COLORREF colour, POINT centre, int reach)
{
    PixelBox b;
    const GdiSurface *pic = winWindowPicture(gMainWnd);
    if (!pic) return b;
    // The view's client origin in the main window's picture.
    POINT origin{0, 0};
    // Screen coordinates link the view to the picture of the main window. With the view's client
    // origin at screen x 110 and the frame's left edge at 100, view x 5 is picture x 5 + 110 - 100
    // = 15.
    ClientToScreen(gViewHwnd, &origin);
    RECT frame;
    GetWindowRect(gMainWnd, &frame);
    // A COLORREF keeps red in its low byte while the surface keeps it in bits 16 to 23, so
    // RGB(255, 0, 0), which is 0x0000FF, is looked for as 0xFF0000.
    uint32_t want =
        (uint32_t(GetRValue(colour)) << 16) | (uint32_t(GetGValue(colour)) << 8) | GetBValue(colour);
    for (int y = centre.y - reach; y <= centre.y + reach; ++y)
        for (int x = centre.x - reach; x <= centre.x + reach; ++x) {
            int px = x + origin.x - frame.left, py = y + origin.y - frame.top;
            // The square may reach past the edge of the picture; those points are passed over
            // before the pixel array is indexed.
            if (px < 0 || py < 0 || px >= gdiSurfaceWidth(pic) || py >= gdiSurfaceHeight(pic)) continue;
            if ((gdiSurfacePixels(pic)[py * gdiSurfaceStride(pic) + px] & 0xFFFFFF) != want) continue;
            ++b.count;
            b.left = std::min(b.left, x);
            b.right = std::max(b.right, x);
            b.top = std::min(b.top, y);
            b.bottom = std::max(b.bottom, y);
        }
    return b;
}

// The four limits ($LIM_LT, $LIM_BT, $LIM_RG, $LIM_TP) of the engine's KDV library.
std::vector<int32_t> kdvLimits(const std::string &path)
{
    StreamParse parse = streamParse(streamReadFile(path));
    std::vector<int32_t> out;
    for (const char *name : {"$LIM_LT", "$LIM_BT", "$LIM_RG", "$LIM_TP"}) {
        // The value stands in the record after the one that holds the name, so the loop stops one
        // short of the end. The first record with the name decides.
        for (size_t i = 0; i + 1 < parse.records.size(); ++i) {
            if (parse.records[i].type != 25 || streamText(parse.records[i]) != name) continue;
            std::vector<int32_t> v = streamInt32s(parse.records[i + 1]);
            // A name that is not found, or has no value, adds nothing and moves the later limits
            // forward. The result can therefore be shorter than four, and its size must be checked
            // before an index is trusted.
            if (!v.empty()) out.push_back(v[0]);
            break;
        }
    }
    return out;
}

// Works on copies because the editor writes the aperture file back: a test can then compare the
// result with the untouched fixture.
class ApertureEditorRun : public OpenInteractiveTest {
protected:
    void SetUp() override
    {
        OpenInteractiveTest::SetUp();
        // A skip in the base SetUp ends that function alone, so this one has to ask before it goes
        // on.
        if (IsSkipped()) return;
        for (const char *f : {"aedrun.job", "aedrun.apt", "flash.gbr", "frame.gbr"})
            vtsupport::writeFile(dir.file(f), vtsupport::readFile(apptest::fixture(f)));
        // These paths are globals of the process and would otherwise still name the job of an
        // earlier test.
        gJobPath[0] = gPrevJobPath[0] = gAptPath[0] = '\0';
        std::error_code ec;
        home = std::filesystem::current_path(ec);
        // The job and the command line name files without a directory, so they are found through
        // the current one.
        std::filesystem::current_path(dir.path(), ec);
    }
    void TearDown() override
    {
        std::error_code ec;
        // The path is still empty if SetUp returned early; the current directory was not changed
        // then.
        if (!home.empty()) std::filesystem::current_path(home, ec);
        OpenInteractiveTest::TearDown();
    }
    // Tests ready() once at each idle moment and queues itself again while it fails. With waits at
    // 8 there are at most eight tests, after which then() runs even though ready() still fails, so
    // a missing result shows up in the expectations instead of keeping the viewer open. Both
    // functions are captured by value because this call has returned by the time they run; what
    // they refer to must live until runViewer returns.
    void whenReady(std::function<bool()> ready, std::function<void()> then, int waits = 8)
    {
        tdWhenIdle([this, ready, then, waits] {
            if (!ready() && waits > 1) {
                whenReady(ready, then, waits - 1);
                return;
            }
            then();
        });
    }
    // Posted, so that the callback which asks for the close can finish before the window goes.
    static void closeViewer() { PostMessageA(gMainWnd, WM_CLOSE, 0, 0); }

    // The window point of the flash of layer 1 at (1.0, 0.5) inch (format 2.4: 1e-4 inch units).
    static POINT flashPoint()
    {
        POINT world{10000, 5000}, window{};
        viewWorldToWindow(&world, &window, 1);
        return window;
    }

    std::filesystem::path home;
};

}  // namespace

TEST_F(ApertureEditorRun, ARowRetypedIsWrittenAndDrawnAtItsNewSize)
{
    struct Seen {
        std::vector<std::string> completed, checked;
        std::vector<int> tops;
        // The two flags start at the values the test rejects, so an editor that never opened
        // cannot pass.
        bool unusedHighlighted = false, usedHighlighted = true;
        PixelBox before, after;
        int expectedWidth = 0, oldWidth = 0;
    } seen;
    COLORREF red = RGB(255, 0, 0);
    int reach = 0;
    whenReady([] { return drawnPixels() > 50; },
              [&] {
                  // Reach: the new flash, 0.05 inch across, with a margin.
                  reach = viewWorldToWindowLength(500) / 2 + 8;
                  seen.before = colourBox(red, flashPoint(), reach);
                  seen.oldWidth = viewWorldToWindowLength(100);
                  tdAnswerNextDialog([&](HWND d) {
                      seen.unusedHighlighted =
                          (SendDlgItemMessageA(d, cid(2, 0), BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
                      seen.usedHighlighted =
                          (SendDlgItemMessageA(d, cid(0, 0), BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
                      // The clear button is told no row, so the focus goes into row 0 first. The
                      // click takes the focus away, hence the second enter before the typing.
                      enter(d, cid(0, AED_COL_TYPE));
                      press(d, AED_ID_CLEAR_LINE);
                      enter(d, cid(0, AED_COL_TYPE));
                      tdTypeText("th");
                      tdRunUntilIdle();
                      enter(d, cid(0, AED_COL_X));  // leaving the type field completes it
                      tdRunUntilIdle();
                      for (int c = AED_COL_TYPE; c <= AED_COL_Y; ++c)
                          seen.completed.push_back(itemText(d, cid(0, c)));
                      // Selects the whole text, so that the typing replaces "0.0000000" instead of
                      // adding to it.
                      SendDlgItemMessageA(d, cid(0, AED_COL_X), EM_SETSEL, 0, -1);
                      tdTypeText("0.05");
                      tdRunUntilIdle();
                      // A page is 16 rows: down goes from 0 to 16, end to 9974, up back to 9958
                      // and home to 0.
                      for (int id : {AED_ID_DOWN, AED_ID_END, AED_ID_UP, AED_ID_HOME}) {
                          press(d, id);
                          seen.tops.push_back(scrollTop(d));
                      }
                      HWND bar = GetDlgItem(d, AED_ID_SCROLL);
                      for (WPARAM request : {SB_PAGEDOWN, SB_LINEUP, SB_TOP}) {
                          // The same scrolling asked for as the bar itself would, with its handle
                          // in LPARAM. Page down gives 16, line up 15 and top 0.
                          SendMessageA(d, WM_VSCROLL, request, (LPARAM)bar.id);
                          seen.tops.push_back(scrollTop(d));
                      }
                      // Row 0 is read again after paging away and back. X now has seven decimals,
                      // and Y has been filled with 0.0325000 and 0.0125000, which are 0.65 and
                      // 0.25 times the X of 0.05.
                      for (int c = AED_COL_TYPE; c <= AED_COL_Y; ++c)
                          seen.checked.push_back(itemText(d, cid(0, c)));
                      tdAnswerNextMessageBox(IDOK);
                      press(d, IDOK);
                  });
                  PostMessageA(gMainWnd, WM_COMMAND, APP_CMD_APERTURE, 0);
                  // The flash grows from 100 to 500 world units, five times as wide, so more than
                  // twice the old width tells the new drawing from the old one without relying on
                  // exact pixels.
                  whenReady(
                      [&] { return colourBox(red, flashPoint(), reach).width() > 2 * seen.before.width(); },
                      [&] {
                          seen.after = colourBox(red, flashPoint(), reach);
                          seen.expectedWidth = viewWorldToWindowLength(500);
                          tdSaveWindowPng(gMainWnd, dir.file("after.png").c_str());
                          closeViewer();
                      },
                      30);
              });
    EXPECT_EQ(runViewer("\"velto\" " + dir.file("aedrun.job")), 0);

    EXPECT_TRUE(seen.unusedHighlighted) << "D12 is used by no layer";
    EXPECT_FALSE(seen.usedHighlighted);
    EXPECT_EQ(seen.completed, (std::vector<std::string>{"Thermal", "0.0000000", "0.0000000"}));
    EXPECT_EQ(seen.tops, (std::vector<int>{16, 9974, 9958, 0, 16, 15, 0}));
    EXPECT_EQ(seen.checked, (std::vector<std::string>{"Thermal", "0.0500000", "0.0325000,0.0125000,0"}))
        << "the row check on the first page change set Y from X";
    ASSERT_EQ(tdMessageBoxes().size(), 1u);
    EXPECT_EQ(tdMessageBoxes()[0].text, "Do you wish to save changes?");
    EXPECT_EQ(vtsupport::readFile(dir.file("aedrun.apt")),
              vtsupport::readFile(apptest::fixture("aedrun.golden.apt")));
    EXPECT_NEAR(seen.before.width(), seen.oldWidth, 2) << "the flash as loaded, 0.01 inch";
    EXPECT_NEAR(seen.after.width(), seen.expectedWidth, 2) << "drawn again at the new X, 0.05 inch";
    EXPECT_NEAR(seen.after.bottom - seen.after.top + 1, seen.expectedWidth, 2);

    // The engine reads the written file into the same geometry.
    std::string dravik = std::string(VELTO_TEST_BIN_DIR) + "/" + sysProgramFileName("dravik");
    ASSERT_TRUE(std::filesystem::exists(dravik)) << dravik;
    std::vector<std::string> argv{
        dravik, "-silent", "-batch", "-f", dir.file("aedrun.job"), "-cfg:aedrun.apt", "-out:u.gds"};
    DWORD pid = 0;
    ASSERT_TRUE(sysSpawnProcess(dravik.c_str(), argv, dir.path().c_str(), &pid));
    // A value no successful run gives, so an exit code that was never stored is not taken for 0.
    LONG code = -12345;
    ASSERT_EQ(sysWaitProcess(pid, &code), 1);
    EXPECT_EQ(code, 0) << vtsupport::readFile(dir.file("u.log"));
    // Its database unit is 1e-5 inch: the flash at x = 1 inch reaches to the right limit, so
    // its width there is the one the viewer drew.
    std::vector<int32_t> limits = kdvLimits(dir.file("u.kdv"));
    ASSERT_EQ(limits.size(), 4u) << vtsupport::readFile(dir.file("u.log"));
    // One inch is 100000 units here and half of the 0.05 inch flash is 2500, which makes 102500.
    EXPECT_EQ(limits[2], 102500) << "right: the thermal's outer edge";
    EXPECT_EQ(limits[0], -2500) << "left: the square of the frame";
    // 2 * (102500 - 100000) / 10 = 500, the same length in world units that expectedWidth was made
    // from.
    int32_t engineWidth = 2 * (limits[2] - 100000) / 10;  // in the viewer's 1e-4 inch
    EXPECT_EQ(viewWorldToWindowLength(engineWidth), seen.expectedWidth);
}

TEST_F(ApertureEditorRun, TheLayerDialogOpensTheSameEditorAndItsFaultsAreLayerErrors)
{
    struct Seen {
        std::string editorTitle, firstRow, boxCaption, boxMessage;
    } seen;
    whenReady([] { return drawnPixels() > 50; },
              [&] {
                  tdAnswerNextDialog([&](HWND layers) {
                      tdAnswerNextDialog([&](HWND editor) {
                          char title[256] = "";
                          GetWindowTextA(editor, title, sizeof title);
                          seen.editorTitle = title;
                          seen.firstRow = itemText(editor, cid(0, AED_COL_TYPE)) + " " +
                                          itemText(editor, cid(0, AED_COL_X));
                          press(editor, IDCANCEL);
                      });
                      press(layers, LYR_EDIT_APT_ID);
                      // Registered before the name is changed, because the box comes up while the
                      // focus leaves the name field.
                      tdAnswerNextDialog([&](HWND box) {
                          char caption[256] = "";
                          GetWindowTextA(box, caption, sizeof caption);
                          seen.boxCaption = caption;
                          seen.boxMessage = itemText(box, AED_ID_ERROR_TEXT);
                          press(box, AED_ID_CHOICE2);  // clear the layer
                          press(box, IDOK);
                      });
                      // The ids of neighbouring rows are five apart, so 5 * 2 is the third row,
                      // the "entry 3" of the message. Moving the focus to the fourth row's name
                      // makes the dialog check the one just left.
                      SetFocus(GetDlgItem(layers, LYR_ROW_NAME_ID + 5 * 2));
                      SetDlgItemTextA(layers, LYR_ROW_NAME_ID + 5 * 2, "missing.gbr");
                      SetFocus(GetDlgItem(layers, LYR_ROW_NAME_ID + 5 * 3));
                      tdRunUntilIdle();
                      press(layers, IDCANCEL);
                  });
                  PostMessageA(gMainWnd, WM_COMMAND, APP_CMD_LAYER, 0);
                  // A modal dialog keeps its owner disabled, so an enabled main window means that
                  // the layer dialog has ended and the viewer can be closed.
                  whenReady([] { return IsWindowEnabled(gMainWnd) != 0; }, [] { closeViewer(); });
              });
    EXPECT_EQ(runViewer("\"velto\" " + dir.file("aedrun.job")), 0);
    EXPECT_EQ(seen.editorTitle, "Aperture - aedrun.job, aedrun.apt");
    EXPECT_EQ(seen.firstRow, "Round 0.0100000");
    EXPECT_EQ(seen.boxCaption, "Layer Error");
    EXPECT_EQ(seen.boxMessage, "GBR file (missing.gbr) at entry 3 does not exist.");
    EXPECT_STREQ(gAedErrorCaption, "") << "emptied after the box";
}

TEST_F(ApertureEditorRun, PreservedApertureFileGreysOkOfTheEditor)
{
    // Starts as true, the value the test rejects, so the check also fails if the editor never
    // opens.
    bool okEnabled = true;
    std::string title;
    whenReady([] { return drawnPixels() > 50; },
              [&] {
                  tdAnswerNextDialog([&](HWND editor) {
                      okEnabled = IsWindowEnabled(GetDlgItem(editor, IDOK)) != 0;
                      press(editor, IDCANCEL);
                  });
                  PostMessageA(gMainWnd, WM_COMMAND, APP_CMD_APERTURE, 0);
                  whenReady([] { return IsWindowEnabled(gMainWnd) != 0; }, [] { closeViewer(); });
              });
    EXPECT_EQ(runViewer("\"velto\" " + dir.file("aedrun.job") + " -psrvapt"), 0);
    EXPECT_FALSE(okEnabled);
    EXPECT_EQ(vtsupport::readFile(dir.file("aedrun.apt")),
              vtsupport::readFile(apptest::fixture("aedrun.apt")))
        << "the file is left as it was";
}
