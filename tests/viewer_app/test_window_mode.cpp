// The viewer as a window-definition front end, run in the test's process on the demo job,
// headless: -winmode puts its tool bar in the view tool bar's place (-mnustrip strips the
// menu), its buttons set the window kind and the selection mode, OK leaves the polygon-window
// file and Cancel none; -datawin: opens the data window whose Define Window drag comes back
// as the rectangle's text, written by OK without a line end.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/bitmaps.h"
#include "platform/win/menu.h"
#include "tests/viewer_app/open_test_fixture.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/app_shell.h"
#include "viewer/app/data_window.h"
#include "viewer/app/plot.h"
#include "viewer/app/tbar_window_mode.h"
#include "viewer/display/display_seams.h"
#include "viewer/display/view_panels.h"
#include "viewer/display/view_window.h"
#include "viewer/display/win_select.h"

namespace {

using apptest::OpenInteractiveTest;

class WindowModeTest : public OpenInteractiveTest {
protected:
    void SetUp() override
    {
        OpenInteractiveTest::SetUp();
        if (IsSkipped()) return;
        copyDemoJob();
        vtsupport::writeFile(cfg.file("velto.ini"),
                             "[velto]\nGeometry=0,0x800,600\nDispWnSelInstr=0\nTmpDir=" + dir.path() + "\n");
    }
    // Acts once the demo is drawn; the action ends the run itself (OK, Cancel) or the viewer
    // is closed after it.
    void whenDrawn(std::function<void()> act, bool close = true, int waits = 10)
    {
        tdWhenIdle([this, act, close, waits] {
            if (layerPixels(0) <= 50 && waits > 0) {
                whenDrawn(act, close, waits - 1);
                return;
            }
            ASSERT_GT(layerPixels(0), 50) << "the demo was not drawn";
            act();
            if (close && gMainWnd) PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
        });
    }
    int run(const std::string &options)
    {
        return runViewer("\"velto\" " + dir.file("demo.job") + " " + options);
    }
    // Clicks a button; OK and Cancel end the run, whose quit the program's own loop takes.
    static void press(HWND dialog, int control)
    {
        HWND button = GetDlgItem(dialog, control);
        ASSERT_TRUE(button) << "no control " << control;
        RECT r;
        GetClientRect(button, &r);
        tdClick(button, r.right / 2, r.bottom / 2);
        if (control != IDOK && control != IDCANCEL) tdRunUntilIdle();
    }
    // The colour at the top left corner of a button's picture: the down background starts with
    // black, the up one with white.
    static COLORREF corner(int control) { return tdPixel(GetDlgItem(gVuTBarWnd, control), 0, 0); }
    // Keeps a window's picture where VELTO_SNAPSHOT_DIR says, to be looked at.
    static void keep(HWND window, const char *name)
    {
        if (const char *d = std::getenv("VELTO_SNAPSHOT_DIR"); d && *d)
            tdSaveWindowPng(window, (std::string(d) + "/" + name).c_str());
    }
};

std::vector<std::string> menuTexts(HMENU menu)
{
    std::vector<std::string> out;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[80] = "";
        GetMenuStringA(menu, (UINT)i, text, sizeof text, MF_BYPOSITION);
        out.push_back(text);
    }
    return out;
}

TEST(WindowModeResources, TemplatesAndPicturesAreThoseOfTheToolBar)
{
    HINSTANCE instance(7001);
    tbarRegisterResources(instance);
    dwinRegisterTemplate(instance);
    for (const char *name : {TBAR_TEMPLATE, DWIN_TEMPLATE}) {
        SCOPED_TRACE(name);
        const DlgTemplate *t = winFindDialog(instance, name);
        ASSERT_NE(t, nullptr);
        for (const std::string &p : winCheckDialogTemplate(t)) ADD_FAILURE() << p;
    }
    const DlgTemplate *bar = winFindDialog(instance, TBAR_TEMPLATE);
    EXPECT_EQ(bar->cx, 430);
    EXPECT_EQ(bar->cy, 18);
    EXPECT_EQ(bar->caption, nullptr);
    EXPECT_TRUE(bar->style & WS_CHILD);
    auto has = [&](int id) {
        for (const DlgItem &i : bar->items)
            if (i.id == id) return true;
        return false;
    };
    for (const TbarButton &b : TBAR_BUTTONS) EXPECT_EQ(has(b.control), b.control != 951) << b.control;
    for (int id : {962, 963, 964}) EXPECT_TRUE(has(id)) << id;
    EXPECT_EQ(tbarButtonIndex(951), 14);
    EXPECT_EQ(tbarButtonIndex(961), 8);
    EXPECT_EQ(tbarButtonIndex(945), -1);
    // Every picture at its own size, and each holds a drawing on the button face.
    for (int id = TBAR_BITMAP_FIRST; id <= TBAR_BITMAP_LAST; ++id) {
        SCOPED_TRACE(id);
        const int w = id <= 2005 ? 16 : 20, h = id <= 2005 ? 16 : (id == 2007 || id == 2008) ? 22 : 19;
        HBITMAP b = LoadBitmapA(instance, MAKEINTRESOURCEA(id));
        ASSERT_TRUE(b);
        BITMAP bm{};
        GetObjectA(b, sizeof bm, &bm);
        EXPECT_EQ(bm.bmWidth, w);
        EXPECT_EQ(bm.bmHeight, h);
        std::vector<uint32_t> px((size_t)w * h);
        GetBitmapBits(b, LONG(px.size() * 4), px.data());
        int drawn = 0;
        for (uint32_t p : px) drawn += (p & 0xFFFFFF) != 0xC0C0C0;
        EXPECT_GT(drawn, 10);
        DeleteObject(b);
    }
}

TEST_F(WindowModeTest, MenuStripAndToolBarButtons)
{
    const std::string file = dir.file("w.txt");
    std::vector<std::string> bar, info;
    int viewTop = -1, barHeight = -1, kindAfterTwice = -1, kindPolygon = -1;
    int boolModes[3] = {-1, -1, -1};
    COLORREF polygonCorner = 0, rectangleCorner = 0;
    bool fillBefore = false, fillAfter = false;
    HBITMAP fillPicture, fillPictureAfter;
    whenDrawn(
        [&] {
            bar = menuTexts(GetMenu(gMainWnd));
            info = menuTexts(GetSubMenu(GetMenu(gMainWnd), 2));
            RECT r, v;
            GetWindowRect(gVuTBarWnd, &r);
            GetWindowRect(gViewHwnd, &v);
            barHeight = r.bottom - r.top;
            viewTop = v.top - r.top;
            press(gVuTBarWnd, 946);
            EXPECT_EQ(gWinSelMode, 1);
            press(gVuTBarWnd, 946);
            kindAfterTwice = gWinSelMode;
            press(gVuTBarWnd, 947);
            kindPolygon = gWinSelMode;
            polygonCorner = corner(947);
            rectangleCorner = corner(946);
            keep(gMainWnd, "window_mode_main.png");
            const int order[3] = {949, 950, 948};
            for (int i = 0; i < 3; ++i) {
                press(gVuTBarWnd, order[i]);
                boolModes[i] = gWinSelBoolMode;
            }
            fillBefore = gFillMode != 0;
            fillPicture = HBITMAP(HGDIOBJ((uint32_t)SendDlgItemMessageA(gVuTBarWnd, 954, BM_GETIMAGE, 0, 0)));
            press(gVuTBarWnd, 954);
            fillAfter = gFillMode != 0;
            fillPictureAfter =
                HBITMAP(HGDIOBJ((uint32_t)SendDlgItemMessageA(gVuTBarWnd, 954, BM_GETIMAGE, 0, 0)));
            press(gVuTBarWnd, IDOK);
        },
        false);
    EXPECT_EQ(run("-winmode -mnustrip -polywin:" + file), 0);
    EXPECT_EQ(bar, (std::vector<std::string>{"&File", "&View", "&Info", "&Help"}));
    EXPECT_EQ(info, (std::vector<std::string>{"&Vertex Query", "&Window Query", "&Measure",
                                              "&Highlight Apertures\tF2"}));
    // The tool bar is laid out as the view's: the view starts below it.
    EXPECT_GT(barHeight, 20);
    EXPECT_EQ(viewTop, barHeight);
    EXPECT_EQ(kindAfterTwice, 0) << "Rectangle twice leaves no window kind";
    EXPECT_EQ(kindPolygon, 2);
    EXPECT_EQ(polygonCorner, RGB(0, 0, 0)) << "Polygon is drawn down";
    EXPECT_EQ(rectangleCorner, RGB(255, 255, 255)) << "Rectangle is drawn up";
    EXPECT_EQ(boolModes[0], 1);
    EXPECT_EQ(boolModes[1], 2);
    EXPECT_EQ(boolModes[2], 0);
    EXPECT_NE(fillBefore, fillAfter);
    EXPECT_NE(fillPicture, fillPictureAfter) << "the fill button shows the other picture";
    // OK wrote the windows (none drawn here) and the end of the run left the file.
    EXPECT_EQ(vtsupport::readFile(file), "0\n");
}

// Cancel removes a file of an earlier run, and the tool bar's end does not write it again.
TEST_F(WindowModeTest, CancelLeavesNoFile)
{
    const std::string file = dir.file("w.txt");
    vtsupport::writeFile(file, "1\n3\n0 0\n1 0\n0 1\n");
    whenDrawn([&] { press(gVuTBarWnd, IDCANCEL); }, false);
    EXPECT_EQ(run("-winmode -polywin:" + file), 0);
    EXPECT_FALSE(vtsupport::exists(file));
}

// The log-off ends the viewer without OK: the windows are written as it closes.
TEST_F(WindowModeTest, EndOfSessionWritesTheFile)
{
    const std::string file = dir.file("w.txt");
    BOOL agreed = FALSE;
    whenDrawn([&] { agreed = winEndSession(); }, false);
    run("-winmode -polywin:" + file);
    EXPECT_TRUE(agreed);
    EXPECT_EQ(vtsupport::readFile(file), "0\n");
}

// The view buttons: each sends its command to the main window; the resume button takes up the
// recorded query tool again, the pan button as well and switches the left-button pan on.
TEST_F(WindowModeTest, ViewButtonsSendTheViewCommands)
{
    struct Step {
        int button;
        int tool;  // the view's tool afterwards
    };
    const Step steps[] = {{958, 8204}, {959, 8206}, {960, 8207}};
    std::vector<int> tools;
    int resumed = -1, panResumed = -1, panOn = -1, panBefore = -1;
    whenDrawn([&] {
        for (const Step &s : steps) {
            press(gVuTBarWnd, s.button);
            tools.push_back(gViewTool);
        }
        // A query tool is recorded; another tool takes its place; 956 brings it back.
        SendMessageA(gMainWnd, WM_COMMAND, VIEW_CMD_VERTEX_QUERY, 0);
        SendMessageA(gMainWnd, WM_COMMAND, VIEW_CMD_WINDOW, 0);
        press(gVuTBarWnd, 956);
        resumed = gViewTool;
        SendMessageA(gMainWnd, WM_COMMAND, VIEW_CMD_WINDOW, 0);
        panBefore = panGetLeftButton();
        press(gVuTBarWnd, 961);
        panResumed = gViewTool;
        panOn = panGetLeftButton();
        panSetLeftButton(0);
    });
    EXPECT_EQ(run("-winmode"), 0);
    ASSERT_EQ(tools.size(), 3u);
    for (size_t i = 0; i < tools.size(); ++i) EXPECT_EQ(tools[i], steps[i].tool) << steps[i].button;
    EXPECT_EQ(resumed, int(VIEW_CMD_VERTEX_QUERY));
    EXPECT_EQ(panResumed, int(VIEW_CMD_VERTEX_QUERY));
    EXPECT_EQ(panBefore, 0);
    EXPECT_EQ(panOn, 1);
}

// -hidewinmdctrls leaves the view buttons (and the answer) only.
TEST_F(WindowModeTest, HiddenModeControlsLeaveTheViewButtons)
{
    std::vector<int> shown;
    whenDrawn([&] {
        for (int id = 946; id <= 965; ++id)
            if (HWND c = GetDlgItem(gVuTBarWnd, id); c && IsWindowVisible(c)) shown.push_back(id);
    });
    EXPECT_EQ(run("-winmode -hidewinmdctrls"), 0);
    EXPECT_EQ(shown, (std::vector<int>{953, 954, 955, 956, 957, 958, 959, 960, 961, 965}));
}

// ---- Data window --------------------------------------------------------------------------------

struct DataRun {
    std::string text, file;
    std::string caption;
    RECT dialog{}, view{};
    int toolDuringDefine = 0, pendingDuringDefine = 0, pendingAfter = -1;
};

TEST_F(WindowModeTest, DataWindowDragWritesTheRectangle)
{
    const std::string file = dir.file("d.txt");
    DataRun r;
    whenDrawn(
        [&] {
            ASSERT_TRUE(gDataWindowWnd);
            char caption[64] = "";
            GetWindowTextA(gDataWindowWnd, caption, sizeof caption);
            r.caption = caption;
            GetWindowRect(gDataWindowWnd, &r.dialog);
            GetWindowRect(gViewHwnd, &r.view);
            press(gDataWindowWnd, DWIN_DEFINE);
            r.toolDuringDefine = gViewTool;
            r.pendingDuringDefine = gDataWinPending;
            RECT rc;
            GetClientRect(gViewHwnd, &rc);
            tdClick(gViewHwnd, rc.right / 4, rc.bottom / 4);
            tdClick(gViewHwnd, rc.right / 2, rc.bottom * 3 / 4);
            tdRunUntilIdle();
            r.pendingAfter = gDataWinPending;
            char text[DWIN_TEXT_MAX + 1] = "";
            GetDlgItemTextA(gDataWindowWnd, DWIN_TEXT, text, sizeof text);
            r.text = text;
            keep(gDataWindowWnd, "data_window.png");
            press(gDataWindowWnd, IDOK);
        },
        false);
    // The zoom: 0.1 to 0.3 inch of the demo each way (database units of its format 2.4).
    EXPECT_EQ(run("-datawin:" + file + " -zoomwin:1000,1000,3000,3000"), 0);
    EXPECT_EQ(r.caption, "Define Data Window");
    EXPECT_EQ(r.dialog.right, r.view.right) << "at the top right of the view";
    EXPECT_EQ(r.dialog.top, r.view.top);
    EXPECT_EQ(r.toolDuringDefine, int(VIEW_CMD_PLOT_WINDOW));
    EXPECT_EQ(r.pendingDuringDefine, 1);
    EXPECT_EQ(r.pendingAfter, 0);
    EXPECT_EQ(vtsupport::readFile(file), r.text) << "no line end";
    double x1, y1, x2, y2;
    ASSERT_EQ(std::sscanf(r.text.c_str(), "%lf,%lf,%lf,%lf", &x1, &y1, &x2, &y2), 4) << r.text;
    // The drag covered half the zoomed view's height (it fits the rectangle's height) and a
    // quarter of its width, left of the centre.
    EXPECT_NEAR(y2 - y1, 0.1, 0.02) << r.text;
    EXPECT_NEAR((y1 + y2) / 2, 0.2, 0.02) << r.text;
    EXPECT_GT(x1, 0.1) << r.text;
    EXPECT_LT(x2, 0.3) << r.text;
    EXPECT_LT(x1, x2);
}

// A view whose top right corner lies beyond the screen's edges: the data window is pulled back
// to end at them, its size kept.
TEST_F(WindowModeTest, DataWindowStaysOnTheScreen)
{
    vtsupport::writeFile(cfg.file("velto.ini"),
                         "[velto]\nGeometry=1100,1030x800,600\nTmpDir=" + dir.path() + "\n");
    RECT dialog{}, view{};
    whenDrawn(
        [&] {
            GetWindowRect(gDataWindowWnd, &dialog);
            GetWindowRect(gViewHwnd, &view);
            press(gDataWindowWnd, IDCANCEL);
        },
        false);
    EXPECT_EQ(run("-datawin:" + dir.file("d.txt")), 0);
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    ASSERT_GT(view.right, screenW);
    ASSERT_GT(view.top, screenH);
    EXPECT_EQ(dialog.right, screenW);
    EXPECT_EQ(dialog.bottom, screenH);
    const DlgTemplate *t = winFindDialog(gAppInstance, DWIN_TEMPLATE);
    ASSERT_NE(t, nullptr);
    RECT size{0, 0, t->cx, t->cy};
    EXPECT_GE(dialog.right - dialog.left, size.right * DLG_BASE_UNIT_X / 4) << "its size is kept";
}

// Answers without a drag, over the file of an earlier run: OK writes the empty text, Cancel
// removes the file; a Define Window left unfinished is forgotten, and a second Display keeps
// the one data window.
TEST_F(WindowModeTest, DataWindowAnswersWithoutADrag)
{
    struct Case {
        const char *name;
        int button;
        bool define, again;
        bool exists;
    } cases[] = {
        {"OK before any window", IDOK, false, false, true},
        {"Cancel", IDCANCEL, false, false, false},
        {"Cancel after Define Window", IDCANCEL, true, false, false},
        {"OK after a second Display", IDOK, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file("d.txt");
        vtsupport::writeFile(file, "1,2,3,4");
        HWND first, after;
        whenDrawn(
            [&] {
                first = gDataWindowWnd;
                if (c.define) press(gDataWindowWnd, DWIN_DEFINE);
                if (c.again) SendMessageA(gMainWnd, WM_COMMAND, APP_CMD_WINDOW_MODES, 0);
                after = gDataWindowWnd;
                press(gDataWindowWnd, c.button);
            },
            false);
        EXPECT_EQ(run("-datawin:" + file), 0);
        EXPECT_EQ(vtsupport::exists(file), c.exists);
        if (c.exists) EXPECT_EQ(vtsupport::readFile(file), "");
        EXPECT_EQ(after, first);
        EXPECT_FALSE(gDataWindowWnd);
        EXPECT_EQ(gDataWinPending, 0);
        apptest::resetApp(cfg.path());
    }
}

// A file that cannot be made is said once, the partial file is not left, and the viewer still
// ends.
TEST_F(WindowModeTest, AnswerFileThatCannotBeWrittenIsSaidOnce)
{
    const std::string polyFile = dir.file("missing/w.txt"), dataFile = dir.file("missing/d.txt");
    struct Case {
        std::string options;
        HWND *window;
        std::string box;
    } cases[] = {
        {"-winmode -polywin:" + polyFile, &gVuTBarWnd, "Error: Failure to write\r\n\r\n" + polyFile},
        {"-datawin:" + dataFile, &gDataWindowWnd,
         "Error: Failure to open\r\n\r\n" + dataFile + "\r\n\r\nCannot get data window."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        const size_t before = tdMessageBoxes().size();
        whenDrawn([&] { press(*c.window, IDOK); }, false);
        tdAnswerNextMessageBox(IDOK);
        EXPECT_EQ(run(c.options), 0);
        ASSERT_EQ(tdMessageBoxes().size(), before + 1);
        EXPECT_EQ(tdMessageBoxes().back().text, c.box);
        EXPECT_EQ(tdMessageBoxes().back().caption, "Velto");
        apptest::resetApp(cfg.path());
    }
    EXPECT_FALSE(vtsupport::exists(polyFile));
    EXPECT_FALSE(vtsupport::exists(dataFile));
}

}  // namespace
