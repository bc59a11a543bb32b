// The viewer as a window editor for other programs, run in the test's process on the demo job:
// polygon windows (-polywin:, -boxonly, -includecnt:) defined by right-clicks and written or
// deleted by the dialog's OK and Cancel, step-and-repeat windows (-srwin:), and the selection
// windows of the window mode, drawn through its tool bar and combined by the polygon Boolean.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/vantrix_api.h"
#include "platform/win/menu.h"
#include "tests/support/dialog_input.h"
#include "tests/viewer_app/open_test_fixture.h"
#include "viewer/display/poly_windows.h"
#include "viewer/display/sr_windows.h"
#include "viewer/display/view_paint.h"
#include "viewer/display/view_panels.h"
#include "viewer/display/win_select.h"

namespace {

std::string sourceDir()
{
    const char *s = std::getenv("VELTO_SOURCE_DIR");
    return s ? s : VELTO_TEST_SOURCE_DIR;
}

std::vector<POINT> pointsOf(int i)
{
    POINT *p = nullptr;
    int n = 0;
    if (!winGetEntry(i, &p, &n)) return {};
    return std::vector<POINT>(p, p + n);
}

// Twice the signed area of a ring (closing vertex included or not): positive counter-clockwise.
double signedArea(const std::vector<POINT> &ring)
{
    double a = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const POINT &p = ring[i], &q = ring[(i + 1) % ring.size()];
        a += double(p.x) * q.y - double(q.x) * p.y;
    }
    return a / 2;
}

std::string userLine(POINT p)
{
    char line[96];
    std::snprintf(line, sizeof line, "%lf %lf\n", double(p.x) / gDbPerUserUnit, double(p.y) / gDbPerUserUnit);
    return line;
}

class WindowModesTest : public apptest::OpenInteractiveTest {
protected:
    void SetUp() override
    {
        OpenInteractiveTest::SetUp();
        if (IsSkipped()) return;
        for (const char *f : {"demo.job", "demo.apt", "demo.gbr"})
            vtsupport::writeFile(dir.file(f), vtsupport::readFile(sourceDir() + "/examples/" + f));
        winFreeAll();
        gSrWindows = SrWindowTable{};
    }
    void TearDown() override
    {
        gWinSelBoolean = Boolean_MT;
        winSelSetMode(0);
        winSelSetBooleanMode(0);
        winFreeAll();
        OpenInteractiveTest::TearDown();
    }

    int runDemo(const std::string &options)
    {
        return runViewer("\"velto\" " + dir.file("demo.job") + " " + options);
    }

    // Runs `then` at a wait of the loop once the demo is drawn and cond holds.
    void whenReady(std::function<bool()> cond, std::function<void()> then, int rounds = 40)
    {
        tdWhenIdle([this, cond, then, rounds] {
            if (gJobLoaded && drawnPixels() > 50 && cond()) {
                then();
                return;
            }
            if (rounds == 0) {
                ADD_FAILURE() << "the viewer did not get ready";
                PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
                return;
            }
            tdAdvanceClock(100);
            whenReady(cond, then, rounds - 1);
        });
    }

    static void rightClick(POINT pixel)
    {
        tdMouseMove(gViewHwnd, pixel.x, pixel.y);
        tdClick(gViewHwnd, pixel.x, pixel.y, TD_RIGHT);
        tdRunUntilIdle();
    }
    static void leftClick(POINT pixel)
    {
        tdMouseMove(gViewHwnd, pixel.x, pixel.y);
        tdClick(gViewHwnd, pixel.x, pixel.y, TD_LEFT);
        tdRunUntilIdle();
    }
    static void key(UINT vk)
    {
        SetFocus(gViewHwnd);
        tdKeyPress(vk);
        tdRunUntilIdle();
    }
    static void press(HWND dialog, int id)
    {
        SendDlgItemMessageA(dialog, id, BM_CLICK, 0, 0);
        tdRunUntilIdle();
    }
    // OK or Cancel of a window dialog: the viewer's own loop then takes the close.
    static void finish(HWND dialog, int id) { SendDlgItemMessageA(dialog, id, BM_CLICK, 0, 0); }
    static POINT world(double x, double y)
    {
        return {LONG(std::lround(x * gDbPerUserUnit)), LONG(std::lround(y * gDbPerUserUnit))};
    }
    // Pixels of the main window's picture darker than the grey background in a client
    // rectangle of the view.
    static int darkPixels(int left, int top, int right, int bottom)
    {
        POINT origin{0, 0};
        MapWindowPoints(gViewHwnd, gMainWnd, &origin, 1);
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const COLORREF c = tdPixel(gMainWnd, x + origin.x, y + origin.y);
                if (c != CLR_INVALID && GetRValue(c) < 64 && GetGValue(c) < 64 && GetBValue(c) < 64) ++n;
            }
        return n;
    }
    // A rectangle dragged with two left clicks (Ctrl held by the caller).
    static void leftRectangle(POINT a, POINT b)
    {
        leftClick(a);
        leftClick(b);
    }
    static void holdCtrl()
    {
        SetFocus(gViewHwnd);
        tdKeyDown(VK_CONTROL);
        tdKeyDown(VK_CONTROL);  // the auto-repeat: bit 30 set
        tdRunUntilIdle();
    }
};

// -boxonly -includecnt:1: the window of the file is the include window, labelled and fixed;
// right-clicks define rectangles; OK writes every window exactly.
TEST_F(WindowModesTest, BoxOnlyIncludeWindowAndRectanglesWrittenByOk)
{
    const std::string file = dir.file("w.txt");
    vtsupport::writeFile(file, "1\n5\n0.150000 0.150000\n0.350000 0.150000\n0.350000 0.350000\n"
                               "0.150000 0.350000\n0.150000 0.150000\n");
    std::string expected;
    bool ran = false;
    whenReady([] { return gPolyWinSelWnd && winCount() == 1; },
              [&] {
                  ran = true;
                  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(gPolyWinSelWnd, POLYWIN_ID_WINDOW)));
                  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(gPolyWinSelWnd, POLYWIN_ID_POLYGON)));
                  char count[16] = "";
                  GetDlgItemTextA(gPolyWinSelWnd, POLYWIN_ID_COUNT, count, sizeof count);
                  EXPECT_STREQ(count, "1");
                  // "Include #1" stands above the first vertex, to its right, with the marker on it.
                  const POINT v = pixelOf(world(0.15, 0.15));
                  EXPECT_GT(darkPixels(v.x + 6, v.y - 14, v.x + 70, v.y - 2), 20);
                  EXPECT_GT(darkPixels(v.x - 5, v.y - 5, v.x - 1, v.y + 6), 2);
                  // Delete mode: the include window's vertex cannot be taken.
                  press(gPolyWinSelWnd, POLYWIN_ID_DELETE);
                  tdAnswerNextMessageBox(IDOK);
                  rightClick(v);
                  ASSERT_FALSE(tdMessageBoxes().empty());
                  EXPECT_EQ(tdMessageBoxes().back().text, "Cannot select an include window");
                  EXPECT_EQ(winCount(), 1);
                  // Define mode: two corners give the closed rectangle with its first corner again.
                  press(gPolyWinSelWnd, POLYWIN_ID_DEFINE);
                  const POINT a = pixelOf(world(0.5, 0.1)), b = pixelOf(world(0.7, 0.25));
                  rightClick(a);
                  rightClick(b);
                  ASSERT_EQ(winCount(), 2);
                  const POINT wa = pickedAt(a), wb = pickedAt(b);
                  const std::vector<POINT> want = {wa, {wb.x, wa.y}, wb, {wa.x, wb.y}, wa, wa};
                  const std::vector<POINT> got = pointsOf(1);
                  ASSERT_EQ(got.size(), want.size());
                  for (size_t i = 0; i < want.size(); ++i) {
                      EXPECT_EQ(got[i].x, want[i].x) << i;
                      EXPECT_EQ(got[i].y, want[i].y) << i;
                  }
                  expected =
                      "2\n5\n0.150000 0.150000\n0.350000 0.150000\n0.350000 0.350000\n0.150000 0.350000\n"
                      "0.150000 0.150000\n6\n";
                  for (const POINT &p : want) expected += userLine(p);
                  finish(gPolyWinSelWnd, IDOK);
              });
    EXPECT_EQ(runDemo("-polywin:" + file + " -boxonly -includecnt:1"), 0);
    EXPECT_TRUE(ran);
    EXPECT_EQ(vtsupport::readFile(file), expected);
    EXPECT_EQ(gPolyWinSelWnd, HWND());
}

// Polygon mode: closed on the first vertex, closed by Enter, a bow-tie refused with the number
// of its vertex; Cancel deletes the file the run was given.
TEST_F(WindowModesTest, PolygonsClosedOnTheFirstVertexOrByEnterAndCancelDeletesTheFile)
{
    const std::string file = dir.file("w.txt");
    vtsupport::writeFile(file, "0\n");
    bool ran = false;
    whenReady(
        [] { return gPolyWinSelWnd != HWND(); },
        [&] {
            ran = true;
            EXPECT_TRUE(IsDlgButtonChecked(gPolyWinSelWnd, POLYWIN_ID_POLYGON));
            const POINT p[3] = {pixelOf(world(0.2, 0.1)), pixelOf(world(0.4, 0.1)), pixelOf(world(0.3, 0.3))};
            for (const POINT &q : p) rightClick(q);
            EXPECT_EQ(winCount(), 1);  // still being defined
            rightClick(p[0]);          // on the first vertex: closes
            std::vector<POINT> closed = pointsOf(0);
            ASSERT_EQ(closed.size(), 4u);
            EXPECT_EQ(closed[3].x, closed[0].x);
            EXPECT_EQ(closed[3].y, closed[0].y);
            EXPECT_EQ(closed[0].x, pickedAt(p[0]).x);
            EXPECT_EQ(closed[2].y, pickedAt(p[2]).y);

            const POINT e[3] = {pixelOf(world(0.6, 0.35)), pixelOf(world(0.8, 0.35)),
                                pixelOf(world(0.7, 0.45))};
            for (const POINT &q : e) rightClick(q);
            key(VK_RETURN);
            ASSERT_EQ(winCount(), 2);
            const std::vector<POINT> entered = pointsOf(1);
            ASSERT_EQ(entered.size(), 4u);
            EXPECT_EQ(entered[3].x, pickedAt(e[0]).x);

            // (0, 2) (0, 0) (2, 2) (2, 0): the edges from vertex 2 and from vertex 4 cross.
            const POINT bow[4] = {pixelOf(world(0.1, 0.45)), pixelOf(world(0.1, 0.35)),
                                  pixelOf(world(0.2, 0.45)), pixelOf(world(0.2, 0.35))};
            for (const POINT &q : bow) rightClick(q);
            tdAnswerNextMessageBox(IDOK);
            key(VK_RETURN);
            ASSERT_FALSE(tdMessageBoxes().empty());
            EXPECT_EQ(tdMessageBoxes().back().text, "Error: Polygon illegally defined at vertex 2.");
            EXPECT_EQ(winCount(), 2);
            finish(gPolyWinSelWnd, IDCANCEL);
        });
    EXPECT_EQ(runDemo("-polywin:" + file), 0);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(vtsupport::exists(file));
}

// A file that cannot be written: the box names it, and the viewer still closes.
TEST_F(WindowModesTest, OkWithAFileThatCannotBeWrittenSaysSoAndCloses)
{
    const std::string file = dir.file("no/such/dir/w.txt");
    bool ran = false;
    whenReady([] { return gPolyWinSelWnd != HWND(); },
              [&] {
                  ran = true;
                  tdAnswerNextMessageBox(IDOK);
                  finish(gPolyWinSelWnd, IDOK);
              });
    EXPECT_EQ(runDemo("-polywin:" + file), 0);
    EXPECT_TRUE(ran);
    ASSERT_FALSE(tdMessageBoxes().empty());
    EXPECT_EQ(tdMessageBoxes().back().text, "Error: Failure to write\r\n\r\n" + file);
    EXPECT_EQ(tdMessageBoxes().back().caption, "Velto");
    EXPECT_FALSE(vtsupport::exists(file));
}

// A file of a 3-vertex window after an empty one and of a 20,000-vertex window: both read, the
// large one drawn, and OK writes them back as read (the empty window not kept).
TEST_F(WindowModesTest, LargeWindowReadDrawnAndWrittenBackUnchanged)
{
    const std::string file = dir.file("w.txt");
    std::string kept = "3\n0.100000 0.100000\n0.200000 0.100000\n0.100000 0.200000\n20000\n";
    char line[64];
    std::vector<POINT> circle;
    for (int i = 0; i < 20000; ++i) {
        const double a = 2 * M_PI * i / 20000;
        // Whole database units (10,000 an inch), so that the file reads back as written.
        std::snprintf(line, sizeof line, "%lf %lf\n", std::round(4500 + 1500 * std::cos(a)) / 10000,
                      std::round(2500 + 1500 * std::sin(a)) / 10000);
        kept += line;
    }
    vtsupport::writeFile(file, "2\n0\n" + kept);
    bool ran = false;
    whenReady([] { return gPolyWinSelWnd && winCount() == 2; },
              [&] {
                  ran = true;
                  EXPECT_EQ(pointsOf(0).size(), 3u);
                  EXPECT_EQ(pointsOf(1).size(), 20000u);
                  // The outline shows round the circle.
                  for (double deg : {0.0, 90.0, 180.0, 270.0}) {
                      const double a = deg * M_PI / 180;
                      const POINT c = pixelOf(world(0.45 + 0.15 * std::cos(a), 0.25 + 0.15 * std::sin(a)));
                      EXPECT_GT(darkPixels(c.x - 1, c.y - 1, c.x + 2, c.y + 2), 0) << deg;
                  }
                  finish(gPolyWinSelWnd, IDOK);
              });
    EXPECT_EQ(runDemo("-polywin:" + file), 0);
    EXPECT_TRUE(ran);
    const std::string back = vtsupport::readFile(file);
    EXPECT_EQ(back.size(), kept.size() + 2);
    EXPECT_TRUE(back == "2\n" + kept) << "the file differs from what was read";
}

// Step and repeat: the row and column checks, corners in any order stored lower-left first, an
// exclude window without rows and columns; OK writes CR LF lines, Cancel deletes the file.
TEST_F(WindowModesTest, StepAndRepeatWindowsDefinedAndWritten)
{
    const std::string file = dir.file("s.txt");
    vtsupport::writeFile(file, "1\n2 3 0.1 0.1 0.3 0.3\n");
    std::string expected;
    bool ran = false;
    whenReady([] { return gSrWinDefWnd && gSrWindows.count == 1; },
              [&] {
                  ran = true;
                  char value[16] = "";
                  GetDlgItemTextA(gSrWinDefWnd, SRWIN_ID_ROW, value, sizeof value);
                  EXPECT_STREQ(value, "1");  // shown after the file was read
                  const POINT ur = pixelOf(world(0.7, 0.3)), ll = pixelOf(world(0.5, 0.1));
                  struct RowCol {
                      const char *rows, *cols;
                      std::vector<std::string> messages;
                  } refused[] = {
                      {"1", "1", {"Include window row and column cannot both be less than two"}},
                      {"0",
                       "1",
                       {"Include window row or column must be nonzero.",
                        "Include window row and column cannot both be less than two"}},
                      {"0", "5", {"Include window row or column must be nonzero."}},
                  };
                  for (const RowCol &r : refused) {
                      SCOPED_TRACE(std::string(r.rows) + " " + r.cols);
                      SetDlgItemTextA(gSrWinDefWnd, SRWIN_ID_ROW, r.rows);
                      SetDlgItemTextA(gSrWinDefWnd, SRWIN_ID_COL, r.cols);
                      const size_t before = tdMessageBoxes().size();
                      for (size_t i = 0; i < r.messages.size(); ++i) tdAnswerNextMessageBox(IDOK);
                      rightClick(ur);
                      ASSERT_EQ(tdMessageBoxes().size(), before + r.messages.size());
                      for (size_t i = 0; i < r.messages.size(); ++i)
                          EXPECT_EQ(tdMessageBoxes()[before + i].text, r.messages[i]);
                      EXPECT_EQ(gSrWindows.count, 1);
                  }
                  SetDlgItemTextA(gSrWinDefWnd, SRWIN_ID_ROW, "1");
                  SetDlgItemTextA(gSrWinDefWnd, SRWIN_ID_COL, "2");
                  rightClick(ur);
                  rightClick(ll);
                  ASSERT_EQ(gSrWindows.count, 2);
                  const SrWindow &inc = gSrWindows.windows[1];
                  const POINT wur = pickedAt(ur), wll = pickedAt(ll);
                  EXPECT_EQ(inc.rows, 1);
                  EXPECT_EQ(inc.columns, 2);
                  EXPECT_EQ(inc.x1, wll.x);
                  EXPECT_EQ(inc.y1, wll.y);
                  EXPECT_EQ(inc.x2, wur.x);
                  EXPECT_EQ(inc.y2, wur.y);
                  press(gSrWinDefWnd, SRWIN_ID_EXCLUDE);
                  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(gSrWinDefWnd, SRWIN_ID_ROW)));
                  const POINT e1 = pixelOf(world(0.75, 0.05)), e2 = pixelOf(world(0.85, 0.45));
                  rightClick(e1);
                  rightClick(e2);
                  ASSERT_EQ(gSrWindows.count, 3);
                  EXPECT_EQ(gSrWindows.windows[2].rows, 0);
                  EXPECT_EQ(gSrWindows.windows[2].columns, 0);
                  char text[256];
                  expected = "3\r\n2 3 0.100000 0.100000 0.300000 0.300000\r\n";
                  for (int i = 1; i < 3; ++i) {
                      const SrWindow &w = gSrWindows.windows[i];
                      std::snprintf(text, sizeof text, "%d %d %lf %lf %lf %lf\r\n", w.rows, w.columns,
                                    double(w.x1) / gDbPerUserUnit, double(w.y1) / gDbPerUserUnit,
                                    double(w.x2) / gDbPerUserUnit, double(w.y2) / gDbPerUserUnit);
                      expected += text;
                  }
                  finish(gSrWinDefWnd, IDOK);
              });
    EXPECT_EQ(runDemo("-srwin:" + file), 0);
    EXPECT_TRUE(ran);
    EXPECT_EQ(vtsupport::readFile(file), expected);
    EXPECT_EQ(gSrWindows.count, 0);

    ran = false;
    whenReady([] { return gSrWinDefWnd != HWND(); },
              [&] {
                  ran = true;
                  finish(gSrWinDefWnd, IDCANCEL);
              });
    EXPECT_EQ(runDemo("-srwin:" + file), 0);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(vtsupport::exists(file));
}

// The Boolean as vantrix has it, recording the vertex counts of what it was sent.
std::vector<int> gSentCounts;
int recordingBoolean(int **s, int *sc, int sn, int **c, int *cc, int cn, int op, int ***rp, int **rc, int *rn,
                     int f)
{
    for (int i = 0; i < sn; ++i) gSentCounts.push_back(sc[i]);
    return Boolean_MT(s, sc, sn, c, cc, cn, op, rp, rc, rn, f);
}
int failingBoolean(int **, int *, int, int **, int *, int, int, int ***rp, int **rc, int *rn, int)
{
    *rp = nullptr;
    *rc = nullptr;
    *rn = 0;
    return -1;
}

// The selection windows through the window-mode tool bar, as the user gives them: its buttons
// pressed, Ctrl held (its auto-repeat) while the view is clicked. Areas are in square inches
// of the demo (format 2.4: 10,000 database units an inch).
class ToolBarWindowsTest : public WindowModesTest {
protected:
    // A tool bar button clicked; OK and Cancel end the run, whose close the viewer's own loop
    // takes.
    static void toolBar(int id)
    {
        ASSERT_TRUE(GetDlgItem(gVuTBarWnd, id)) << "no tool bar button " << id;
        vtsupport::pressButton(gVuTBarWnd, id);
        if (id != IDOK && id != IDCANCEL) tdRunUntilIdle();
    }
    static void releaseCtrl()
    {
        tdKeyUp(VK_CONTROL);
        tdRunUntilIdle();
    }
    static POINT px(double x, double y) { return pixelOf(world(x, y)); }
    static double inches(double dbArea) { return dbArea / (double(gDbPerUserUnit) * gDbPerUserUnit); }
    // How far a click may land from the point aimed at, in inches: a pixel of the view.
    static double pixelInches()
    {
        const POINT a = px(0.3, 0.2), b{a.x + 100, a.y};
        return double(pickedAt(b).x - pickedAt(a).x) / 100 / gDbPerUserUnit;
    }
    // The windows of a polygon-window file, in database units.
    static std::vector<std::vector<POINT>> readWindows(const std::string &path)
    {
        std::vector<std::vector<POINT>> out;
        FILE *in = std::fopen(path.c_str(), "r");
        if (!in) return out;
        int windows = 0;
        if (std::fscanf(in, "%d", &windows) != 1) windows = 0;
        for (int i = 0; i < windows; ++i) {
            int n = 0;
            if (std::fscanf(in, "%d", &n) != 1) break;
            std::vector<POINT> ring;
            double x, y;
            for (int j = 0; j < n && std::fscanf(in, "%lf %lf", &x, &y) == 2; ++j)
                ring.push_back(world(x, y));
            out.push_back(ring);
        }
        std::fclose(in);
        return out;
    }
    static bool same(const std::vector<POINT> &a, const std::vector<POINT> &b)
    {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
        return true;
    }
    // The answer to the hint: its caption kept, "Do not display this message again" clicked
    // when asked, then OK.
    void answerHint(bool noMore)
    {
        tdAnswerNextDialog([this, noMore](HWND d) {
            char caption[64] = "";
            GetWindowTextA(d, caption, sizeof caption);
            hints.push_back(caption);
            if (noMore) vtsupport::pressButton(d, MSGINSTR_ID_NO_MORE);
            vtsupport::pressButton(d, IDOK);
        });
    }
    std::vector<std::string> hints;
};

// The hint shows with each mode until "Do not display this message again" is checked; in
// Positive two overlapping rectangles become one window, in Negative a third cuts a hole; OK
// writes the outline counter-clockwise, then its hole clockwise.
TEST_F(ToolBarWindowsTest, PositiveMergesNegativeCutsAHoleAndOkWritesThem)
{
    const std::string file = dir.file("w.txt");
    std::vector<std::vector<POINT>> atOk;
    std::vector<std::string> menu;
    double pixel = 1;
    bool ran = false;
    whenReady([] { return gVuTBarWnd != HWND(); },
              [&] {
                  ran = true;
                  for (int i = 0; i < GetMenuItemCount(GetMenu(gMainWnd)); ++i) {
                      char text[32] = "";
                      GetMenuStringA(GetMenu(gMainWnd), UINT(i), text, sizeof text, MF_BYPOSITION);
                      menu.push_back(text);
                  }
                  answerHint(false);
                  toolBar(946);  // Rectangle
                  EXPECT_EQ(gWinSelMode, WIN_SEL_RECTANGLE);
                  EXPECT_EQ(hints.size(), 1u);
                  toolBar(946);  // Rectangle again: no window kind, no hint
                  EXPECT_EQ(gWinSelMode, WIN_SEL_OFF);
                  answerHint(true);
                  toolBar(946);
                  EXPECT_EQ(hints.size(), 2u);
                  toolBar(947);  // no hint any more: an unanswered one would fail the test
                  EXPECT_EQ(gWinSelMode, WIN_SEL_POLYGON);
                  toolBar(946);
                  EXPECT_EQ(gWinSelMode, WIN_SEL_RECTANGLE);
                  EXPECT_EQ(winSelGetHideHint(), 0);
                  EXPECT_EQ(vtsupport::itemText(gVuStatWnd, VU_STAT_HINT), WIN_SEL_HINT);
                  EXPECT_EQ(GetFocus(), gViewHwnd) << "the tool bar hands the focus to the view";

                  // Without Ctrl, and with one Ctrl press that does not repeat, clicks define nothing.
                  leftRectangle(px(0.2, 0.1), px(0.3, 0.2));
                  tdKeyDown(VK_CONTROL);
                  tdRunUntilIdle();
                  leftRectangle(px(0.2, 0.1), px(0.3, 0.2));
                  EXPECT_EQ(winCount(), 0);
                  releaseCtrl();

                  pixel = pixelInches();
                  toolBar(949);  // Positive
                  EXPECT_EQ(gWinSelBoolMode, WIN_SEL_BOOL_POSITIVE);
                  holdCtrl();
                  const POINT a1 = px(0.2, 0.1), a2 = px(0.4, 0.3), b1 = px(0.3, 0.2), b2 = px(0.5, 0.4);
                  leftRectangle(a1, a2);
                  ASSERT_EQ(winCount(), 1);
                  EXPECT_EQ(pointsOf(0).size(), 5u);
                  leftRectangle(b1, b2);
                  ASSERT_EQ(winCount(), 1) << "the overlapping rectangles become one window";
                  // Exactly the corners picked: two squares less their overlap.
                  const POINT A1 = pickedAt(a1), A2 = pickedAt(a2), B1 = pickedAt(b1), B2 = pickedAt(b2);
                  const double merged = double(A2.x - A1.x) * (A2.y - A1.y) +
                                        double(B2.x - B1.x) * (B2.y - B1.y) -
                                        double(A2.x - B1.x) * (A2.y - B1.y);
                  EXPECT_DOUBLE_EQ(signedArea(pointsOf(0)), merged);
                  releaseCtrl();

                  toolBar(950);  // Negative
                  EXPECT_EQ(gWinSelBoolMode, WIN_SEL_BOOL_NEGATIVE);
                  holdCtrl();
                  const POINT c1 = px(0.32, 0.22), c2 = px(0.38, 0.28);
                  leftRectangle(c1, c2);
                  ASSERT_EQ(winCount(), 2) << "the outline and its hole";
                  const POINT C1 = pickedAt(c1), C2 = pickedAt(c2);
                  EXPECT_DOUBLE_EQ(signedArea(pointsOf(0)), merged);
                  EXPECT_DOUBLE_EQ(signedArea(pointsOf(1)), -double(C2.x - C1.x) * (C2.y - C1.y));
                  releaseCtrl();
                  for (int i = 0; i < winCount(); ++i) atOk.push_back(pointsOf(i));
                  toolBar(IDOK);
              });
    EXPECT_EQ(runDemo("-winmode -mnustrip -polywin:" + file + " -zoomwin:1500,500,5500,4500"), 0);
    EXPECT_TRUE(ran);
    EXPECT_EQ(menu, (std::vector<std::string>{"&File", "&View", "&Info", "&Help"}));
    EXPECT_EQ(hints, (std::vector<std::string>(2, "Window Selection Instructions")));
    EXPECT_NE(vtsupport::readFile(cfg.file("velto.ini")).find("DispWnSelInstr=0"), std::string::npos);
    ASSERT_LT(pixel, 0.001) << "the zoom makes a pixel small";

    const std::vector<std::vector<POINT>> written = readWindows(file);
    ASSERT_EQ(written.size(), 2u) << vtsupport::readFile(file);
    ASSERT_EQ(atOk.size(), 2u);
    for (size_t i = 0; i < 2; ++i) EXPECT_TRUE(same(written[i], atOk[i])) << "window " << i << " as drawn";
    // By hand: 0.2 x 0.2 twice less the 0.1 x 0.1 overlap is 0.07; the hole 0.06 x 0.06 is
    // 0.0036. A click lands within a pixel of its aim: each edge moves by a pixel at most.
    EXPECT_NEAR(inches(signedArea(written[0])), 0.07, 0.8 * pixel + 1e-9) << "outline counter-clockwise";
    EXPECT_NEAR(inches(signedArea(written[1])), -0.0036, 0.24 * pixel + 1e-9) << "then its hole, clockwise";
    for (const std::vector<POINT> &w : written)
        EXPECT_TRUE(w.front().x == w.back().x && w.front().y == w.back().y)
            << "closed: the first vertex again";
}

// Select keeps overlapping windows apart; a Boolean that fails keeps every window and the
// status bar says so; a rectangle closed by a mode change after one corner (2 vertices) is
// kept and never sent. Cancel removes the file, and the tool bar's end writes nothing again.
TEST_F(ToolBarWindowsTest, SelectNeverCombinesAFailedBooleanKeepsEveryWindowAndCancelLeavesNoFile)
{
    vtsupport::writeFile(cfg.file("velto.ini"), "[velto]\nDispWnSelInstr=0\nTmpDir=" + dir.path() + "\n");
    const std::string file = dir.file("w.txt");
    vtsupport::writeFile(file, "0\n");  // an answer of an earlier run
    bool ran = false;
    whenReady([] { return gVuTBarWnd != HWND(); },
              [&] {
                  ran = true;
                  toolBar(946);  // Rectangle; the setting shows no hint
                  toolBar(948);  // Select
                  EXPECT_EQ(gWinSelBoolMode, WIN_SEL_BOOL_SELECT);
                  holdCtrl();
                  leftRectangle(px(0.42, 0.06), px(0.48, 0.12));
                  leftRectangle(px(0.45, 0.09), px(0.52, 0.16));
                  ASSERT_EQ(winCount(), 2) << "Select keeps overlapping windows apart";
                  releaseCtrl();

                  std::vector<std::vector<POINT>> before = {pointsOf(0), pointsOf(1)};
                  gWinSelBoolean = failingBoolean;
                  toolBar(949);  // Positive
                  holdCtrl();
                  leftRectangle(px(0.44, 0.07), px(0.54, 0.14));
                  ASSERT_EQ(winCount(), 3) << "the failed Boolean keeps every window";
                  for (int i = 0; i < 2; ++i) EXPECT_TRUE(same(pointsOf(i), before[size_t(i)])) << i;
                  EXPECT_EQ(pointsOf(2).size(), 5u);
                  EXPECT_EQ(vtsupport::itemText(gVuStatWnd, VU_STAT_HINT), WIN_SEL_BOOLEAN_FAILED);

                  gWinSelBoolean = recordingBoolean;
                  gSentCounts.clear();
                  leftClick(px(0.17, 0.4));
                  tdMouseMove(gViewHwnd, px(0.2, 0.43).x, px(0.2, 0.43).y);
                  tdRunUntilIdle();
                  releaseCtrl();
                  toolBar(947);  // Polygon closes the rectangle of one corner and the mouse point
                  ASSERT_EQ(winCount(), 4);
                  EXPECT_EQ(pointsOf(3).size(), 2u);
                  EXPECT_TRUE(gSentCounts.empty());

                  // A triangle over the three rectangles merges them all; the 2-vertex window stays.
                  holdCtrl();
                  for (const POINT &q : {px(0.41, 0.05), px(0.55, 0.05), px(0.55, 0.17), px(0.41, 0.05)})
                      leftClick(q);
                  EXPECT_EQ(gSentCounts, (std::vector<int>{5, 5, 5, 4}));
                  ASSERT_EQ(winCount(), 2);
                  EXPECT_EQ(pointsOf(0).size(), 2u) << "windows not sent come first, as they were";
                  releaseCtrl();
                  toolBar(IDCANCEL);
              });
    EXPECT_EQ(runDemo("-winmode -mnustrip -polywin:" + file + " -zoomwin:1500,500,5500,4500"), 0);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(vtsupport::exists(file));
}

// Ctrl held switches the view's tool off for the selection windows and brings it back when
// Ctrl is let go; the left-button pan likewise.
TEST_F(WindowModesTest, CtrlSuspendsTheToolAndThePan)
{
    vtsupport::writeFile(cfg.file("velto.ini"), "[velto]\nDispWnSelInstr=0\nTmpDir=" + dir.path() + "\n");
    bool ran = false;
    whenReady([] { return true; },
              [&] {
                  ran = true;
                  winSelSetMode(WIN_SEL_RECTANGLE);
                  SendMessageA(gMainWnd, WM_COMMAND, VIEW_CMD_WINDOW, 0);
                  tdRunUntilIdle();
                  ASSERT_EQ(gViewActiveTool, int32_t(VIEW_CMD_WINDOW));
                  holdCtrl();
                  EXPECT_EQ(gViewActiveTool, 0);
                  EXPECT_EQ(gViewHooks.leftUp, winSelOnButtonUp);
                  tdKeyUp(VK_CONTROL);
                  tdRunUntilIdle();
                  EXPECT_EQ(gViewActiveTool, int32_t(VIEW_CMD_WINDOW));
                  EXPECT_EQ(gViewHooks.leftUp, nullptr);

                  gViewToolOff = 1;  // the tool off again, as the view asks for it
                  SendMessageA(gMainWnd, WM_COMMAND, VIEW_CMD_WINDOW, 0);
                  tdRunUntilIdle();
                  ASSERT_EQ(gViewActiveTool, 0);
                  panSetLeftButton(1);
                  holdCtrl();
                  EXPECT_EQ(panGetLeftButton(), 0);
                  EXPECT_EQ(gViewHooks.leftUp, winSelOnButtonUp);
                  tdKeyUp(VK_CONTROL);
                  tdRunUntilIdle();
                  EXPECT_EQ(panGetLeftButton(), 1);
                  panSetLeftButton(0);
                  PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
              });
    EXPECT_EQ(runDemo("-winmode -polywin:" + dir.file("w.txt")), 0);
    EXPECT_TRUE(ran);
}

}  // namespace
