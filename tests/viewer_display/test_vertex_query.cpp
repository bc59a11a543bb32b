// Vertex query on small one-layer jobs in the real view: the first vertex in the box, TAB
// through the box wrapping to the first hit, T along a figure, the info text, snapping for
// the measure tool, array copies in order, and the view's keys.
#include "panel_fixture.h"
#include "viewer/data/loader_seams.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using panelfx::PanelTest;

// Helpers for driving a vertex query through the real view and reading back what it did. A test
// builds a job between begin() and finish(), starts a query, steps with TAB or T, and compares the
// global query state, the hint text and the info window with expected values. The query keeps its
// place in gVertexQuery between calls, so the order of steps within a test matters.
class VertexQueryTest : public PanelTest {
protected:
    // A return of 1 from qryStart means the query was started, not that a vertex was hit; a box
    // with nothing in it still passes here. Tests that need a hit check gVertexQuery.found
    // themselves.
    ViewPickRect windowQuery(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
    {
        ViewPickRect r{x1, y1, x2, y2};
        EXPECT_EQ(qryStart(QRY_CMD_WINDOW, &r, 1), 1);
        return r;
    }
    std::pair<int32_t, int32_t> found() const { return {gVertexQuery.foundX, gVertexQuery.foundY}; }
    // Sends TAB as a real key press, so the focus has to be on the view first and the message
    // queue has to run before the result can be read. Other tests call qryOnChar directly and skip
    // that route.
    void tab()
    {
        SetFocus(view_);
        tdKeyPress(VK_TAB);
        tdRunUntilIdle();
    }
    // Formats with the program's own routine, so expected texts follow its number format instead
    // of repeating it.
    static std::string coord(int32_t v)
    {
        char t[VIEW_COORD_TEXT_MAX];
        viewFormatCoord(v, t);
        return t;
    }
    static std::string hint() { return gViewHint; }
    static std::string infoField(int id)
    {
        char t[VIEW_HINT_TEXT_MAX];
        GetDlgItemTextA(gViewInfoWnd, id, t, sizeof t);
        return t;
    }
};

TEST_F(VertexQueryTest, TabStepsThroughTheBoxAndWrapsToTheFirstHit)
{
    begin();
    path({100, 100, 300, 100, 300, 300});
    path({600, 600, 700, 600});  // outside the box
    finish();
    windowQuery(350, 350, 50, 50);  // corners in any order
    // The box spans 50 to 350 both ways and holds the three vertices of the first path. The third
    // TAB wraps to (100,100); the fifth entry shows that stepping carries on normally after a
    // wrap.
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {100, 100}, {300, 100}, {300, 300}, {100, 100}, {300, 100}};
    ASSERT_EQ(gVertexQuery.found, 1);
    EXPECT_EQ(found(), expected[0]);
    for (size_t i = 1; i < expected.size(); ++i) {
        tab();
        EXPECT_EQ(found(), expected[i]) << "after TAB " << i;
    }
    EXPECT_EQ(gVertexQuery.hitLayer, 0);
}

TEST_F(VertexQueryTest, TabMovesOnToTheNextShownLayerAndBack)
{
    begin("a.gbr");
    path({100, 100, 200, 100});
    finish(0, "/jobs/a.gbr");
    begin("b.gbr");
    path({150, 150, 900, 900});
    finish(2, "/jobs/b.gbr");
    begin("c.gbr");
    path({120, 120, 130, 130});
    finish(1, "/jobs/c.gbr");
    // Both vertices of this layer, (120,120) and (130,130), lie inside the box queried below, so
    // they would turn up among the hits if a hidden layer were searched.
    gLayerTable[1].shown = 0;  // hidden layers are not searched
    windowQuery(0, 0, 250, 250);
    // The second vertex of layer 2, (900,900), is outside the box, so that layer gives one hit and
    // the next TAB returns to layer 0.
    const std::vector<std::pair<std::pair<int32_t, int32_t>, int>> expected = {
        {{100, 100}, 0}, {{200, 100}, 0}, {{150, 150}, 2}, {{100, 100}, 0}};
    EXPECT_EQ(found(), expected[0].first);
    for (size_t i = 1; i < expected.size(); ++i) {
        qryOnChar(view_, '\t', 1);
        EXPECT_EQ(found(), expected[i].first) << i;
        EXPECT_EQ(gVertexQuery.hitLayer, expected[i].second) << i;
    }
    // The text numbers layers from 1, so table entry 0 reads LAYER:1.
    EXPECT_NE(hint().find("LAYER:1\r\na.gbr"), std::string::npos) << hint();
}

TEST_F(VertexQueryTest, BorderVerticesAreFoundAndArcCentresAreNot)
{
    begin();
    // The centre is (500,500) and the ends are (600,500) and (500,600). The second end has x =
    // 500, left of the last box, which starts at 550, so only the first end can be hit there.
    arc({500, 500, 600, 500, 500, 600}, 100, false);
    path({200, 200, 250, 200});
    finish();
    // A degenerate box on the vertex itself finds it (inclusive test).
    windowQuery(250, 200, 250, 200);
    EXPECT_EQ(gVertexQuery.found, 1);
    EXPECT_EQ(found(), std::make_pair(250, 200));
    // A box round the arc's centre only finds nothing.
    windowQuery(450, 450, 550, 550);
    EXPECT_EQ(gVertexQuery.found, 0);
    // The arc's end points are its vertices.
    windowQuery(550, 450, 650, 650);
    EXPECT_EQ(found(), std::make_pair(600, 500));
    EXPECT_NE(hint().find("ARC CTR-CLOCKWISE"), std::string::npos) << hint();
    qryOnChar(view_, '\t', 1);
    EXPECT_EQ(found(), std::make_pair(600, 500));  // the only vertex in this box: wraps to itself
}

TEST_F(VertexQueryTest, PointInsideAFilledPolygonAwayFromItsCornersFindsNothing)
{
    begin();
    boundary({0, 0, 1000, 0, 1000, 1000, 0, 1000, 0, 0});
    finish();
    // A vertex query looks around the second corner only. Read as a box from (0,0) to (500,500),
    // this rectangle would hit the polygon's corner at (0,0), and the test expects no hit.
    ViewPickRect point{0, 0, 500, 500};
    EXPECT_EQ(qryStart(QRY_CMD_VERTEX, &point, 1), 1);
    EXPECT_EQ(gVertexQuery.found, 0);
    EXPECT_FALSE(IsWindowVisible(gViewInfoWnd));
    // Without a first hit TAB and T do nothing.
    EXPECT_EQ(qryOnChar(view_, '\t', 1), 0);
    EXPECT_EQ(qryOnChar(view_, 'T', 1), 0);
    EXPECT_EQ(gVertexQuery.found, 0);
    // A point query next to a corner finds it.
    ViewPickRect corner{0, 0, 1002, 998};
    qryStart(QRY_CMD_VERTEX, &corner, 1);
    EXPECT_EQ(found(), std::make_pair(1000, 1000));
}

TEST_F(VertexQueryTest, InfoTextOfAFlashWithADefinedAperture)
{
    // Aperture index 1 appears as DCODE:11 in the text, the index plus 10.
    aptSetRecord(HWND(), 1, "Round", 0.02, 0.02, nullptr);
    begin();
    flashes({400, 300}, 1);
    finish();
    windowQuery(390, 290, 410, 310);
    ASSERT_EQ(gVertexQuery.found, 1);
    // The sizes are read back from the table and formatted with gAptScale, so the expected text
    // matches whatever the table stores for 0.02.
    ApertureRecord rec{};
    ASSERT_TRUE(aptGetRecord(1, &rec));
    char x[64], y[64];
    numFormatScaledTo(rec.sizeX, gAptScale, x);
    numFormatScaledTo(rec.sizeY, gAptScale, y);
    const std::string expected = "FLASH\r\n\r\nVERT: (" + coord(400) + "," + coord(300) +
                                 ")\r\n           1 of 1\r\n" + "DCODE:11\r\nTYPE: Round\r\nAPT X: " + x +
                                 "\r\nAPT Y: " + y + "\r\nLAYER:1\r\ntop.gbr";
    EXPECT_EQ(hint(), expected);
    // The info window shows it with the query's caption and help text.
    EXPECT_TRUE(IsWindowVisible(gViewInfoWnd));
    EXPECT_EQ(infoField(VIEW_INFO_UPPER), expected);
    EXPECT_EQ(infoField(VIEW_INFO_CAPTION), QRY_INFO_CAPTION);
    EXPECT_EQ(infoField(VIEW_INFO_LOWER), QRY_INFO_LOWER);
    EXPECT_EQ(gQryInfoShownByQuery, 1);
    // T on a flash list keeps it at 1 of 1.
    qryOnChar(view_, 't', 2);
    EXPECT_NE(hint().find("1 of 1"), std::string::npos) << hint();
}

TEST_F(VertexQueryTest, InfoTextOfATraceWithAnUndefinedAperture)
{
    begin();
    path({100, 100, 300, 100, 300, 300}, 5);  // D15, not in the table
    finish(0, "/jobs/board/bottom.gbr");
    // Only (300,100) lies in this box, and it is the second of the path's three points, hence "2
    // of 3". The expected text also carries just the file name, without its folders.
    windowQuery(250, 50, 350, 150);
    const std::string expected = "TRACE\r\nLINE\r\nVERT: (" + coord(300) + "," + coord(100) +
                                 ")\r\n           2 of 3\r\nDCODE:15\r\nTYPE: UNDEFINED\r\nAPT XY:NONE\r\n"
                                 "LAYER:1\r\nbottom.gbr";
    EXPECT_EQ(hint(), expected);
}

TEST_F(VertexQueryTest, TraceWalksAlongThePathAndWraps)
{
    begin();
    path({100, 100, 300, 100, 300, 300});
    finish();
    // The box holds only the first vertex. T still reaches (300,100) and (300,300), so it follows
    // the figure and is not limited to the box as TAB is.
    windowQuery(90, 90, 110, 110);
    EXPECT_NE(hint().find("1 of 3"), std::string::npos);
    const std::vector<std::pair<std::string, std::pair<int32_t, int32_t>>> steps = {
        {"2 of 3", {300, 100}}, {"3 of 3", {300, 300}}, {"1 of 3", {100, 100}}};
    for (const auto &s : steps) {
        SetFocus(view_);
        tdKeyPress('T');
        tdRunUntilIdle();
        EXPECT_NE(hint().find(s.first), std::string::npos) << hint();
        EXPECT_EQ(found(), s.second);
    }
}

TEST_F(VertexQueryTest, ContourGroupSharedVerticesAreVisitedOnce)
{
    begin();
    // Two pieces of three points each: the first ends at (100,100) where the second starts, and
    // the second ends at (0,0) where the first started. Six points are stored, but the numbering
    // runs to 5.
    group({0, 0}, {{0, 0, 100, 0, 100, 100}, {100, 100, 0, 100, 0, 0}});
    finish();
    windowQuery(-10, -10, 110, 110);
    // TAB: each vertex once (the shared ends of the pieces are not visited twice), numbered
    // within the group, then round to the first hit.
    const std::vector<std::pair<int32_t, int32_t>> tabs = {{100, 0}, {100, 100}, {0, 100}, {0, 0}, {100, 0}};
    const std::vector<std::string> numbers = {"1 of 5", "2 of 5", "3 of 5", "4 of 5", "1 of 5"};
    // The query itself has already landed on the first hit, so TAB is pressed only from the second
    // entry on. The last TAB wraps to (100,0), and the T walk below starts from there.
    for (size_t i = 0; i < tabs.size(); ++i) {
        if (i) qryOnChar(view_, '\t', 1);
        EXPECT_EQ(found(), tabs[i]) << i;
        EXPECT_NE(hint().find(numbers[i]), std::string::npos) << i << ": " << hint();
    }
    // T walks the figure and comes round again; no step lands on nothing.
    const std::vector<std::pair<int32_t, int32_t>> trace = {{100, 100}, {0, 100}, {0, 0},
                                                            {0, 0},     {100, 0}, {100, 100}};
    // T stops at (0,0) twice in a row, because the figure both ends and starts there; TAB reports
    // that place once per round.
    for (size_t i = 0; i < trace.size(); ++i) {
        qryOnChar(view_, 't', 1);
        EXPECT_EQ(found(), trace[i]) << i;
    }
}

TEST_F(VertexQueryTest, AreaModeAddsBoxAndAreaFigures)
{
    // With 100 database units to a user unit, the 400 by 200 rectangle reads as 4 by 2. Both areas
    // are then 8, their ratio is 1, and height over width is 0.5.
    gDbPerUserUnit = 100;
    begin();
    boundary({0, 0, 400, 0, 400, 200, 0, 200, 0, 0});
    finish();
    // The box touches one corner only, but the figures describe the whole polygon that the vertex
    // belongs to.
    ViewPickRect r{-10, -10, 10, 10};
    ASSERT_EQ(qryStart(QRY_CMD_AREA_WINDOW, &r, 1), 1);
    const std::string text = hint();
    EXPECT_NE(text.find("Bounding Box Dimensions (X,Y):\r\n4.000000,2.000000\r\nBB Area: 8.000000\r\n"
                        "Poly Area: 8.000000\r\nBB/Poly Area:1.000000\r\nHeight/Width:0.500000\r\nLAYER:1"),
              std::string::npos)
        << text;
    gDbPerUserUnit = 1;
}

TEST_F(VertexQueryTest, ArrayCopiesAreSearchedRowByRow)
{
    begin();
    // Two by two copies at a pitch of 500. The flash at (10,10) therefore appears at 10 and 510 on
    // both axes, and x advances before y in the search.
    array(2, 2, 500, 500, "cell");
    cellBegin("cell");
    flashes({10, 10}, 0);
    finish();
    windowQuery(0, 0, 1000, 1000);
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {10, 10}, {510, 10}, {10, 510}, {510, 510}, {10, 10}};
    EXPECT_EQ(found(), expected[0]);
    for (size_t i = 1; i < expected.size(); ++i) {
        qryOnChar(view_, '\t', 1);
        EXPECT_EQ(found(), expected[i]) << i;
    }
}

TEST_F(VertexQueryTest, SnapKeepsTheInfoWindowAndTakeGivesTheVertex)
{
    begin();
    path({100, 100, 300, 100});
    finish();
    // The pick at (302,101) is near the vertex (300,100). Taking the snap writes the vertex into
    // both corners of the rectangle and ends the query by clearing found and keep.
    ViewPickRect at{0, 0, 302, 101};
    EXPECT_EQ(qrySnapVertex(&at), 1);
    EXPECT_TRUE(IsWindowVisible(gViewInfoWnd));
    ViewPickRect out{};
    EXPECT_EQ(qryTakeSnap(&out), 0);
    EXPECT_EQ(out.x1, 300);
    EXPECT_EQ(out.y1, 100);
    EXPECT_EQ(out.x2, 300);
    EXPECT_EQ(out.y2, 100);
    EXPECT_EQ(gVertexQuery.found, 0);
    EXPECT_EQ(gVertexQuery.keep, 0);
    EXPECT_TRUE(IsWindowVisible(gViewInfoWnd));  // a snap leaves it open
    // A plain stop hides it.
    windowQuery(90, 90, 110, 110);
    qryStart(0, nullptr, 0);
    EXPECT_FALSE(IsWindowVisible(gViewInfoWnd));
    EXPECT_EQ(gQryInfoShownByQuery, 0);
}

TEST_F(VertexQueryTest, MarkerFollowsTheHitAndIsErasedOnStop)
{
    begin();
    path({100, 100, 300, 100});
    finish();
    windowQuery(0, 0, 400, 400);
    // The marker is held in window coordinates, so the expected place has to be converted from
    // world units. Both vertices have y = 100, which is why only x is compared after TAB.
    POINT w{0, 0}, world{100, 100};
    viewWorldToWindow(&world, &w, 1);
    EXPECT_EQ(gViewQueryMarker.shown, 1);
    EXPECT_EQ(gViewQueryMarker.x, w.x);
    EXPECT_EQ(gViewQueryMarker.y, w.y);
    qryOnChar(view_, '\t', 1);
    world = {300, 100};
    viewWorldToWindow(&world, &w, 1);
    EXPECT_EQ(gViewQueryMarker.x, w.x);
    qryStart(0, nullptr, 0);
    EXPECT_EQ(gViewQueryMarker.shown, 0);
    // The loader's marker seam erases a marker left by a query.
    windowQuery(0, 0, 400, 400);
    ASSERT_EQ(gViewQueryMarker.shown, 1);
    gLdrXorMarker();
    EXPECT_EQ(gViewQueryMarker.shown, 0);
}

TEST_F(VertexQueryTest, FlashWithADefinedApertureIsMarkedByItsOwnShape)
{
    aptSetRecord(HWND(), 0, "Round", 0.05, 0.05, nullptr);
    begin();
    flashes({500, 500}, 0, APT_ROUND, 60);
    finish();
    // The view is redrawn and its messages run before the pixel is sampled, so that "before" is
    // the finished picture without a marker. The last check depends on this, as the second XOR
    // must bring back exactly that colour.
    SendMessageA(frame_, WM_COMMAND, VIEW_CMD_REDRAW, 0);
    tdRunUntilIdle();
    RECT device{};
    viewWorldToDevicePoint(POINT{500, 500}, &device);
    const COLORREF before = tdPixel(view_, device.left, device.top);
    windowQuery(490, 490, 510, 510);
    EXPECT_EQ(gVertexQuery.markerFlash, 1);
    EXPECT_EQ(gVertexQuery.markerFlashDrawn, 1);
    EXPECT_EQ(gViewQueryMarker.shown, 0);  // no cross in flash mode
    const COLORREF marked = tdPixel(view_, device.left, device.top);
    EXPECT_NE(marked, before);
    qryStart(0, nullptr, 0);
    EXPECT_EQ(gVertexQuery.markerFlashDrawn, 0);
    EXPECT_EQ(tdPixel(view_, device.left, device.top), before);  // XOR drawn twice
}

// A typed character and the command number it must post.
struct CharCase {
    char ch;
    UINT command;
};

TEST_F(VertexQueryTest, CharacterKeysPostTheirCommandsOnce)
{
    const CharCase cases[] = {{'+', 8206}, {'-', 8207}, {'G', 8211}, {'g', 8211}, {'M', 8212}, {'m', 8212},
                              {'P', 8270}, {'p', 8270}, {'Q', 8215}, {'q', 8215}, {'R', 8208}, {'r', 8208},
                              {'V', 8214}, {'v', 8214}, {'W', 8204}, {'w', 8204}};
    // The repeat count is 3, yet one command is expected. Commands are posted, not sent, so the
    // queue has to run before they are counted. A return of 0 means the key was handled; the
    // unknown 'x' gives 1.
    for (const CharCase &c : cases) {
        panelfx::commands().clear();
        EXPECT_EQ(qryOnChar(view_, static_cast<WPARAM>(c.ch), 3), 0) << c.ch;
        tdRunUntilIdle();
        int n = 0;
        for (UINT x : panelfx::commands()) n += x == c.command;
        EXPECT_EQ(n, 1) << c.ch;
    }
    panelfx::commands().clear();
    EXPECT_EQ(qryOnChar(view_, 'x', 1), 1);
    EXPECT_EQ(qryOnChar(view_, 'W', 0), 0);  // repeat 0: handled, nothing done
    tdRunUntilIdle();
    EXPECT_TRUE(panelfx::commands().empty());
}

TEST_F(VertexQueryTest, FillKeysToggleTheFillMode)
{
    // The four keys do the same toggle, so after four passes the fill mode is back where it
    // started.
    for (char ch : {'F', 'f', 'O', 'o'}) {
        const int before = gFillMode;
        EXPECT_EQ(qryOnChar(view_, static_cast<WPARAM>(ch), 4), 0);
        EXPECT_EQ(gFillMode, before ? 0 : 1) << ch;  // once, whatever the repeat count
    }
}

TEST_F(VertexQueryTest, KeyReleasesPostViewCommands)
{
    const std::pair<WPARAM, UINT> cases[] = {{35, 8239}, {78, 8280}, {110, 8280}};
    for (const auto &c : cases) {
        panelfx::commands().clear();
        EXPECT_EQ(qryOnKeyUp(view_, c.first), 0);
        tdRunUntilIdle();
        EXPECT_TRUE(panelfx::contains(panelfx::commands(), c.second)) << c.first;
    }
    // A key release without a command returns 1 and is left unhandled.
    EXPECT_EQ(qryOnKeyUp(view_, 'A'), 1);
}

TEST_F(VertexQueryTest, EscSwitchesTheActiveToolOff)
{
    SendMessageA(frame_, WM_COMMAND, VIEW_CMD_WINDOW, 0);
    ASSERT_EQ(gViewActiveTool, static_cast<int32_t>(VIEW_CMD_WINDOW));
    // Clearing the list after the tool was selected means the command found below can only come
    // from Esc. Esc posts the active tool's own command again, and handling it switches the tool
    // off and clears gViewToolOff.
    panelfx::commands().clear();
    EXPECT_EQ(qryOnKeyUp(view_, 27), 0);
    tdRunUntilIdle();
    EXPECT_TRUE(panelfx::contains(panelfx::commands(), VIEW_CMD_WINDOW));
    EXPECT_EQ(gViewTool, 0);
    EXPECT_EQ(gViewToolOff, 0);
    // With no tool, Esc leaves no switch-off mark behind: selecting a tool twice keeps it.
    EXPECT_EQ(qryOnKeyUp(view_, 27), 0);
    tdRunUntilIdle();
    SendMessageA(frame_, WM_COMMAND, VIEW_CMD_IN, 0);
    SendMessageA(frame_, WM_COMMAND, VIEW_CMD_IN, 0);
    EXPECT_EQ(gViewTool, static_cast<int32_t>(VIEW_CMD_IN));
}

TEST_F(VertexQueryTest, PicksStoreFoundVertices)
{
    begin();
    path({100, 100, 300, 100});
    finish();
    windowQuery(0, 0, 400, 400);
    // With -1 the found vertex is added at the end, and the return value is its index: 0 for the
    // first pick, 1 for the second.
    EXPECT_EQ(qryStorePick(-1), 0);
    qryOnChar(view_, '\t', 1);
    EXPECT_EQ(qryStorePick(-1), 1);
    EXPECT_EQ(qryPickCount(), 2);
    POINT p{};
    ASSERT_EQ(qryGetPick(1, &p), 1);
    EXPECT_EQ(p.x, 300);
    // Only indices 0 and 1 are filled, so asking for index 5 returns 0.
    EXPECT_EQ(qryGetPick(5, &p), 0);
    qryResetPicks();
    EXPECT_EQ(qryPickCount(), 0);
    EXPECT_EQ(gVertexQuery.found, 0);
}

// Calls the area routine directly and needs no view. At 10 database units to a user unit the sides
// of 40 and 30 become 4 and 3, so the box area is 12 and the triangle half of that, 6. The fourth
// point repeats the first to close the outline.
TEST(VertexQueryAreas, ClosedBoundaryAreaAndBox)
{
    const int32_t saved = gDbPerUserUnit;
    gDbPerUserUnit = 10;
    const POINT tri[] = {{0, 0}, {40, 0}, {0, 30}, {0, 0}};
    QryAreas a{};
    qryAreas(tri, 4, &a);
    EXPECT_DOUBLE_EQ(a.width, 4.0);
    EXPECT_DOUBLE_EQ(a.height, 3.0);
    EXPECT_DOUBLE_EQ(a.boxArea, 12.0);
    EXPECT_DOUBLE_EQ(a.polyArea, 6.0);
    gDbPerUserUnit = saved;
}

}  // namespace
