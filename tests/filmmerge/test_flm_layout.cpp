// The dialog layout manager: the film merge dialog's table, the two lists sharing the height
// a grown dialog gains, controls moving with the edges they are tied to, the minimum size,
// minimising, and a group sharing widths.
#include "filmmerge/flm_layout.h"
#include "filmmerge/flm_merge_dlg.h"

#include "platform/testing/testdriver_gtest.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"

#include <set>
#include <string>

namespace {

// An arbitrary handle value that serves only as the key the templates are registered under. The
// test that registers the film merge dialog's own resources takes a different value, so the two
// registrations stay apart.
const HINSTANCE INST = HINSTANCE(0x7421u);

// The dialog procedure is a plain function with no object to refer to, so it reaches the layout
// under test through this pointer. It is null outside the span between open() and TearDown().
CDlgLayout *gLayout = nullptr;

// Passes size changes on to the layout as a dialog's own procedure would: wParam holds the kind of
// change, the low word of lParam the new client width and the high word the new client height. The
// TRUE for WM_INITDIALOG leaves the initial focus to the dialog manager.
INT_PTR layoutProc(HWND, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) return TRUE;
    // A WM_SIZE that arrives while the dialog is still being created finds gLayout null and is
    // left alone, since no anchor table is attached yet.
    if (msg == WM_SIZE && gLayout) {
        gLayout->OnSize((UINT)wParam, (int)LOWORD(lParam), (int)HIWORD(lParam));
        return TRUE;
    }
    return FALSE;
}

// LBS_NOINTEGRALHEIGHT stops a list box from rounding its height down to whole items. Without it
// the pixel-exact height comparisons below would depend on the font.
const DWORD LIST = LBS_NOINTEGRALHEIGHT | WS_BORDER | WS_VSCROLL;

// The part of the film merge dialog that the lists' layout depends on; sizes in multiples
// of 8 units so that they map to whole pixels.
const DlgTemplate FILM_PART{"FlmLayoutFilm",
                            0,
                            "Film",
                            WS_POPUP | WS_CAPTION | WS_THICKFRAME,
                            0,
                            0,
                            300,
                            200,
                            {
                                {WC_BUTTON, 1558, "Help", 256, 180, 40, 14, BS_PUSHBUTTON},
                                {WC_BUTTON, 2, "Cancel", 212, 180, 40, 14, BS_PUSHBUTTON},
                                {WC_BUTTON, 1, "OK", 168, 180, 40, 14, BS_PUSHBUTTON},
                                {WC_BUTTON, 7062, "View", 124, 180, 40, 14, BS_PUSHBUTTON},
                                {WC_BUTTON, 1565, "Output", 4, 144, 112, 32, BS_GROUPBOX},
                                {WC_LISTBOX, 1005, nullptr, 8, 16, 104, 48, LIST},
                                {WC_LISTBOX, 1540, nullptr, 8, 80, 104, 48, LIST},
                                {WC_BUTTON, 1564, "Gerber Files", 4, 72, 112, 64, BS_GROUPBOX},
                                {WC_BUTTON, 1563, "Films", 4, 4, 112, 64, BS_GROUPBOX},
                            }};

// Gives a control's rectangle in the dialog's client coordinates. GetWindowRect answers in screen
// coordinates, so both corners are converted; the results can then be compared before and after a
// resize wherever the dialog stands.
RECT itemRect(HWND dlg, int id)
{
    RECT r{};
    GetWindowRect(GetDlgItem(dlg, id), &r);
    POINT tl{r.left, r.top}, br{r.right, r.bottom};
    ScreenToClient(dlg, &tl);
    ScreenToClient(dlg, &br);
    return RECT{tl.x, tl.y, br.x, br.y};
}

int heightOf(const RECT &r) { return r.bottom - r.top; }
int widthOf(const RECT &r) { return r.right - r.left; }

class FlmLayoutTest : public TdTest {
protected:
    CDlgLayout layout;
    // Set by open(); grow() and the rectangle checks need it, so a test calls open() first.
    HWND dlg;
    void SetUp() override
    {
        TdTest::SetUp();
        winRegisterDialog(INST, &FILM_PART);
        gLayout = nullptr;
    }
    // gLayout is cleared before the base class takes its part down, so a late WM_SIZE can no
    // longer reach a layout that is about to go away.
    void TearDown() override
    {
        gLayout = nullptr;
        TdTest::TearDown();
    }
    // Creates the dialog, attaches the table and only then publishes the layout to layoutProc.
    // Attaching comes first because the layout needs the dialog's controls in place, and size
    // messages must find it ready.
    HWND open(const DlgTemplate *t, const DlgAnchor *table)
    {
        dlg = CreateDialogIndirectParamA(INST, t, HWND(), layoutProc, 0);
        EXPECT_TRUE(dlg);
        EXPECT_EQ(layout.Attach(dlg, table), 1);
        gLayout = &layout;
        return dlg;
    }
    // Changes the outer window size by the given pixels, which may be negative. The frame and
    // caption keep their size, so the client area changes by the same amounts. SWP_NOMOVE makes
    // the two zeros for the position meaningless, and running until idle lets the resize be dealt
    // with before a test reads rectangles.
    void grow(int dx, int dy)
    {
        RECT w;
        GetWindowRect(dlg, &w);
        SetWindowPos(dlg, HWND(), 0, 0, w.right - w.left + dx, w.bottom - w.top + dy,
                     SWP_NOMOVE | SWP_NOZORDER);
        tdRunUntilIdle();
    }
};

// Walks the table up to the entry with id 0. A positive anchor is the id of another control and
// has to be listed earlier, so that one pass from the top meets a control after those it depends
// on; 0 and -1 name no control.
TEST(FlmLayoutTable, FilmDialogTableIsWellFormed)
{
    int count = 0;
    std::set<int> seen;
    for (const DlgAnchor *a = FLM_FILM_DLG_ANCHORS; a->id != 0; a++, count++) {
        SCOPED_TRACE(a->id);
        EXPECT_TRUE(seen.insert(a->id).second) << "listed twice";
        for (int anchor : {a->left, a->top, a->right, a->bottom}) {
            EXPECT_GE(anchor, -1);
            if (anchor > 0) {
                EXPECT_TRUE(seen.count(anchor)) << "anchor " << anchor << " comes later";
            }
        }
    }
    // Pins the table's length: an entry added or dropped has to be matched here.
    EXPECT_EQ(count, 76);
}

// Both lists start 48 units high. With equal heights before and after and a sum that grows by 100,
// each list must have gained exactly 50 pixels; 100 is even, so no pixel is lost to the division.
TEST_F(FlmLayoutTest, GrowingBy100PixelsSharesTheHeightBetweenTheLists)
{
    open(&FILM_PART, FLM_FILM_DLG_ANCHORS);
    // With -1 for both sizes the present size becomes the minimum. Growing stays above it, so it
    // must not disturb the result.
    layout.SetMinSize(-1, -1);
    RECT films = itemRect(dlg, 1005), gerber = itemRect(dlg, 1540);
    RECT ok = itemRect(dlg, 1), output = itemRect(dlg, 1565);
    RECT group = itemRect(dlg, 1564), filmsGroup = itemRect(dlg, 1563);
    ASSERT_EQ(heightOf(films), heightOf(gerber));
    grow(0, 100);
    RECT films2 = itemRect(dlg, 1005), gerber2 = itemRect(dlg, 1540);
    EXPECT_EQ(heightOf(films2), heightOf(gerber2));
    EXPECT_EQ(heightOf(films2) + heightOf(gerber2), heightOf(films) + heightOf(gerber) + 100);
    EXPECT_EQ(films2.top, films.top);
    EXPECT_EQ(gerber2.top - films2.bottom, gerber.top - films.bottom);  // the gap stays
    // The Gerber group follows the lists; the bottom row moves down with the edge.
    RECT group2 = itemRect(dlg, 1564);
    // The Gerber group's top lies between the lists, so it moves by the 50 pixels the upper list
    // gained, while its bottom moves by the full 100 together with the output box.
    EXPECT_EQ(group2.top - films2.bottom, group.top - films.bottom);
    EXPECT_EQ(output.top - group.bottom, itemRect(dlg, 1565).top - group2.bottom);
    EXPECT_EQ(itemRect(dlg, 1565).top, output.top + 100);
    EXPECT_EQ(itemRect(dlg, 1).top, ok.top + 100);
    EXPECT_EQ(itemRect(dlg, 1).left, ok.left);
    EXPECT_EQ(group2.top - itemRect(dlg, 1563).bottom, group.top - filmsGroup.bottom);
}

// Runs the real template instead of the cut-down one. FILM_PART has nine controls for a table of
// 76 entries, so in the other tests the layout has to pass over entries whose control is absent;
// here each entry must find its control.
TEST_F(FlmLayoutTest, TheFilmMergeTemplateGrowsItsListsEqually)
{
    const HINSTANCE program = HINSTANCE(0x7422u);
    flmRegisterFilmMergeResources(program);
    const DlgTemplate *t = winFindDialog(program, MAKEINTRESOURCEA(102));
    ASSERT_NE(t, nullptr);
    open(t, FLM_FILM_DLG_ANCHORS);
    layout.SetMinSize(-1, -1);
    for (const DlgAnchor *a = FLM_FILM_DLG_ANCHORS; a->id != 0; a++)
        EXPECT_TRUE(GetDlgItem(dlg, a->id)) << "the template lacks control " << a->id;
    RECT films = itemRect(dlg, 1005), gerber = itemRect(dlg, 1540), ok = itemRect(dlg, 1);
    grow(0, 100);
    RECT films2 = itemRect(dlg, 1005), gerber2 = itemRect(dlg, 1540);
    int total = heightOf(films) + heightOf(gerber) + 100;
    EXPECT_EQ(heightOf(films2), heightOf(gerber2));
    // The new total is split by an integer division: 201 pixels would give 100 to each list and
    // leave one unused.
    EXPECT_EQ(heightOf(films2) + heightOf(gerber2), total - total % 2);  // an odd pixel is lost
    EXPECT_EQ(itemRect(dlg, 1).top, ok.top + 100);
}

// Shows the two ways a control can react to 60 more pixels of width: buttons tied to the right
// edge move and keep their width, while a list tied on both sides keeps its left edge and grows.
TEST_F(FlmLayoutTest, WideningMovesRightTiedControlsAndStretchesTheLists)
{
    open(&FILM_PART, FLM_FILM_DLG_ANCHORS);
    RECT films = itemRect(dlg, 1005), help = itemRect(dlg, 1558), view = itemRect(dlg, 7062);
    grow(60, 0);
    EXPECT_EQ(itemRect(dlg, 1558).left, help.left + 60);
    EXPECT_EQ(itemRect(dlg, 7062).left, view.left + 60);
    EXPECT_EQ(widthOf(itemRect(dlg, 7062)), widthOf(view));
    EXPECT_EQ(itemRect(dlg, 1005).left, films.left);
    EXPECT_EQ(widthOf(itemRect(dlg, 1005)), widthOf(films) + 60);
    EXPECT_EQ(heightOf(itemRect(dlg, 1005)), heightOf(films));
}

TEST_F(FlmLayoutTest, SmallerThanTheMinimumSnapsBack)
{
    open(&FILM_PART, FLM_FILM_DLG_ANCHORS);
    layout.SetMinSize(-1, -1);
    RECT client0, films = itemRect(dlg, 1005);
    GetClientRect(dlg, &client0);
    // Asks for less than the minimum in both directions. The client area has to come back to its
    // first size and the lists to their first height.
    grow(-80, -50);
    RECT client;
    GetClientRect(dlg, &client);
    EXPECT_EQ(client.right, client0.right);
    EXPECT_EQ(client.bottom, client0.bottom);
    EXPECT_EQ(heightOf(itemRect(dlg, 1005)), heightOf(films));
    // One direction only: the other one keeps what it was given.
    grow(40, -50);
    GetClientRect(dlg, &client);
    EXPECT_EQ(client.right, client0.right + 40);
    EXPECT_EQ(client.bottom, client0.bottom);
}

TEST_F(FlmLayoutTest, MinimisingMovesNothingAndNoTableIsFine)
{
    open(&FILM_PART, FLM_FILM_DLG_ANCHORS);
    RECT ok = itemRect(dlg, 1), films = itemRect(dlg, 1005);
    layout.OnSize(SIZE_MINIMIZED, 0, 0);
    // A minimise message normally carries a zero size. The second call with a large size shows
    // that the kind of change decides, not the numbers.
    layout.OnSize(SIZE_MINIMIZED, 900, 900);
    EXPECT_EQ(itemRect(dlg, 1).top, ok.top);
    EXPECT_EQ(heightOf(itemRect(dlg, 1005)), heightOf(films));

    CDlgLayout none;
    EXPECT_EQ(none.Attach(dlg, nullptr), 1);
    none.OnSize(SIZE_RESTORED, 900, 900);
    EXPECT_EQ(itemRect(dlg, 1).top, ok.top);
    // Nothing is asserted for this object: the calls have to return without a dialog or a table to
    // work on.
    CDlgLayout unattached;
    unattached.SetMinSize(-1, -1);  // ignored before Attach
    unattached.OnSize(SIZE_RESTORED, 10, 10);
}

// A, B and C stand in one row with gaps of 8 units and 8 units to the right edge. Their widths of
// 40, 40 and 88 differ on purpose, so equal widths afterwards can only come from the sharing. D
// stands alone below.
const DlgTemplate ROW{"FlmLayoutRow",
                      0,
                      "Row",
                      WS_POPUP | WS_CAPTION | WS_THICKFRAME,
                      0,
                      0,
                      200,
                      60,
                      {
                          {WC_BUTTON, 11, "A", 8, 8, 40, 16, BS_PUSHBUTTON},
                          {WC_BUTTON, 12, "B", 56, 8, 40, 16, BS_PUSHBUTTON},
                          {WC_BUTTON, 13, "C", 104, 8, 88, 16, BS_PUSHBUTTON},
                          {WC_BUTTON, 14, "D", 8, 32, 40, 16, BS_PUSHBUTTON},
                      }};

TEST_F(FlmLayoutTest, GroupSharesWidthsAndEachMemberFollowsTheOneBefore)
{
    // The numbers after the id are the ties of the left, top, right and bottom edges: -1 means the
    // dialog's edge, a positive number the control with that id, 0 no tie. B thus follows A and C
    // follows B, and D hangs on the bottom edge alone.
    const DlgAnchor table[] = {
        {11, -1, -1, 0, 0, DLG_SHARE_START | DLG_SHARE_WIDTH},
        {12, 11, -1, 0, 0, DLG_SHARE_WIDTH},
        {13, 12, -1, -1, 0, DLG_SHARE_WIDTH},
        {14, -1, 0, 0, -1, 0},  // no share bit in common: closes the group
        {0, 0, 0, 0, 0, 0},
    };
    open(&ROW, table);
    RECT a = itemRect(dlg, 11), b = itemRect(dlg, 12), c = itemRect(dlg, 13), d = itemRect(dlg, 14);
    RECT client0;
    GetClientRect(dlg, &client0);
    // Taken before the growth, because the pixels lost in the sharing show up as extra space to
    // the right of C.
    int rightGap = client0.right - c.right;
    grow(90, 20);
    RECT a2 = itemRect(dlg, 11), b2 = itemRect(dlg, 12), c2 = itemRect(dlg, 13);
    EXPECT_EQ(widthOf(a2), widthOf(b2));
    EXPECT_EQ(widthOf(b2), widthOf(c2));
    int total = widthOf(a) + widthOf(b) + widthOf(c) + 90;
    // With three members, a total of 272 would give 90 to each and leave 2 over.
    EXPECT_LE(total - 3 * widthOf(a2), 2);  // the integer share loses at most k - 1 pixels
    EXPECT_GE(total - 3 * widthOf(a2), 0);
    EXPECT_EQ(a2.left, a.left);
    EXPECT_EQ(b2.left - a2.right, b.left - a.right);
    EXPECT_EQ(c2.left - b2.right, c.left - b.right);
    RECT client;
    GetClientRect(dlg, &client);
    EXPECT_LE(client.right - c2.right - rightGap, 2);
    EXPECT_EQ(itemRect(dlg, 14).top, d.top + 20);
    EXPECT_EQ(widthOf(itemRect(dlg, 14)), widthOf(d));
}

}  // namespace
