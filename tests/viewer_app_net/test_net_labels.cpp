// The label set as the server's messages make it, in the viewer run in the test's process on
// the board fixture (messages handed to the handler directly): records and their texts, what
// is dropped or cut, the edits of one message numbered as before it, zoom and pick modes, the
// current label always naming a label, texts freed with their labels, the array that cannot
// grow, and the labels in the view's picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "platform/win/dialog.h"
#include "tests/viewer_app_net/net_viewer_fixture.h"
#include "viewer/display/view_window.h"

// Array allocations without throwing (the label texts and the label array are made so) are
// counted while alive, and can be made to fail. Every array form goes through malloc, so that
// each delete[] meets memory of the same kind.
namespace {
bool gFailNothrowArrays = false;
std::set<void *> *gLiveNothrowArrays = nullptr;
}  // namespace

void *operator new[](std::size_t size)
{
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    if (gFailNothrowArrays) return nullptr;
    void *p = std::malloc(size ? size : 1);
    if (p && gLiveNothrowArrays) gLiveNothrowArrays->insert(p);
    return p;
}
void operator delete[](void *p) noexcept
{
    if (p && gLiveNothrowArrays) gLiveNothrowArrays->erase(p);
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept { operator delete[](p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { operator delete[](p); }

namespace {

using nettest::BLACK;
using nettest::GREY;
using nettest::NetViewerTest;

struct Expected {
    std::string text;
    int kind;
    int stackup;
    int32_t x, y;
};

void expectLabels(const std::vector<Expected> &want)
{
    ASSERT_EQ(netLabelCount(), int(want.size())) << nettest::labelTexts();
    for (size_t i = 0; i < want.size(); ++i) {
        NetLabel l;
        ASSERT_EQ(netGetLabel(int(i), &l), 1);
        SCOPED_TRACE(want[i].text);
        EXPECT_STREQ(l.text, want[i].text.c_str());
        EXPECT_EQ(l.kind, want[i].kind);
        EXPECT_EQ(l.stackup, want[i].stackup);
        EXPECT_EQ(l.mark, 0);
        EXPECT_EQ(l.x, want[i].x);
        EXPECT_EQ(l.y, want[i].y);
    }
}

class NetLabelsTest : public NetViewerTest {
protected:
    void TearDown() override
    {
        gFailNothrowArrays = false;
        NetViewerTest::TearDown();
    }
    // Handles the message, then checks; the viewer closes afterwards.
    void onBoard(std::function<void()> checks)
    {
        whenDrawnOnBoard([checks] {
            checks();
            PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
        });
        EXPECT_EQ(runBoardAlone(), 0);
    }
};

TEST_F(NetLabelsTest, LabelsGiveTextsKindsAndPointsInDatabaseUnits)
{
    onBoard([] {
        EXPECT_FALSE(netLabelsReady());
        netHandleMessage("LABELS\nNET,GND,3,1.5,2.0,NODE,U1,1,0.5,0.5,\nnet,VCC,12,-0.25,2.75\n");
        expectLabels({{"GND:#3", NET_KIND_NET, 3, 15000, 20000},
                      {"U1:*1", NET_KIND_NODE, 1, 5000, 5000},
                      {"VCC:#12", NET_KIND_NET, 12, -2500, 27500}});
        EXPECT_TRUE(netLabelsReady());
        EXPECT_EQ(netCurrentLabel(), -1);
        // The hidden label window, and the paint hooks that no longer hide the tool windows.
        ASSERT_TRUE(IsWindow(gCoordLabelWnd));
        EXPECT_FALSE(IsWindowVisible(gCoordLabelWnd));
        EXPECT_EQ(gViewHooks.beforePaint, netNoPaintHook);
        EXPECT_EQ(gViewHooks.afterPaint, netNoPaintHook);
        EXPECT_EQ(gViewHooks.keyUp, netLabelKeyHook);
        // The diamond's top corner, 5 pixels above the point, is drawn in black.
        POINT gnd = pixelOf({15000, 20000});
        EXPECT_EQ(tdPixel(gViewHwnd, gnd.x, gnd.y - 5), BLACK);
        EXPECT_EQ(tdPixel(gViewHwnd, gnd.x, gnd.y - 9), GREY);
    });
}

// Records a message drops or skips: the label texts that remain.
TEST_F(NetLabelsTest, RecordsThatCannotBeLabelsAreDroppedAndStrayWordsSkipped)
{
    struct Case {
        const char *message;
        const char *texts;
    };
    const Case cases[] = {
        {"LABELS\nNET,A,1,1,1,NET,B,2,1\n", "A:#1"},                            // cut short at the end
        {"LABELS\nPIN,NET,A,1,1,1,,7,NODE,B,2,1,1\n", "A:#1 B:*2"},             // stray words skipped
        {"LABELS\nNET,FAR,1,300000,0,NET,A,1,1,1\n", "A:#1"},                   // 3e9 leaves 32 bits
        {"LABELS\nNET,LOW,1,0,-214748.3649,NET,A,1,0,-214748.3648\n", "A:#1"},  // the bound itself fits
        {"LABELS\nNET,N,1,nan,0,NET,I,1,0,inf,NET,A,1,1,1\n", "A:#1"},          // no numbers
        {"LABELS\n\n", ""},                                                     // no records: none left
    };
    onBoard([&] {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.message);
            netHandleMessage(c.message);
            EXPECT_EQ(nettest::labelTexts(), c.texts);
        }
    });
}

TEST_F(NetLabelsTest, LongNamesAreCutToFitTheLabelText)
{
    onBoard([] {
        const std::string name(300, 'A');
        netHandleMessage(
            ("LABELS\nNET," + name + ",12345,1,1,NODE," + name.substr(0, 252) + ",7,1,1\n").c_str());
        ASSERT_EQ(netLabelCount(), 2);
        NetLabel l;
        netGetLabel(0, &l);
        EXPECT_EQ(std::strlen(l.text), size_t(NET_LABEL_TEXT_MAX));
        EXPECT_EQ(std::string(l.text), name.substr(0, 252) + ":#12345");
        netGetLabel(1, &l);
        EXPECT_EQ(std::string(l.text), name.substr(0, 252) + ":*7");  // fits whole
        EXPECT_EQ(std::string(netLabelName(l.text)), name.substr(0, 252));
    });
}

TEST_F(NetLabelsTest, EditsOfOneMessageCountLabelsAsTheyWereBeforeIt)
{
    onBoard([] {
        netHandleMessage("LABELS\nNET,N0,1,0.5,0.5,NODE,X,1,1,1,NET,N1,1,1.5,1.5,NET,N2,1,2.5,2.5\n");
        netHandleMessage("EDIT_LABELS\nREMOVE,0,NET,REMOVE,1,NET\n");
        EXPECT_EQ(nettest::labelTexts(), "X:*1 N2:#1");
        // MODIFY of a net that does not exist changes nothing; of one that does, replaces it.
        netHandleMessage("EDIT_LABELS\nMODIFY,5,NET,Z,9,1,1\n");
        EXPECT_EQ(nettest::labelTexts(), "X:*1 N2:#1");
        netHandleMessage("EDIT_LABELS\nMODIFY,0,NET,M,9,2.0,0.25,ADD,NODE,TP,4,0.75,2.25,bogus,ADD,NET\n");
        expectLabels({{"X:*1", NET_KIND_NODE, 1, 10000, 10000},
                      {"M:#9", NET_KIND_NET, 9, 20000, 2500},
                      {"TP:*4", NET_KIND_NODE, 4, 7500, 22500}});
        // A kind word other than NET names a node; a MODIFY beyond 32 bits is dropped.
        netHandleMessage("EDIT_LABELS\nREMOVE,1,NOTANET,MODIFY,0,NET,FAR,1,1e9,0\n");
        EXPECT_EQ(nettest::labelTexts(), "X:*1 M:#9");
        EXPECT_EQ(netIndexWithinKind(1), 0);
        EXPECT_EQ(netFindNthOfKind(0, NET_KIND_NODE), 0);
        EXPECT_EQ(netFindNthOfKind(1, NET_KIND_NODE), -1);
    });
}

TEST_F(NetLabelsTest, ZoomCentresOnTheLabelAtTheSameSize)
{
    onBoard([] {
        netHandleMessage("LABELS\nNET,A,1,1,1,NODE,B,2,2.5,0.5\n");
        const int32_t w = gView.visible.xmax - gView.visible.xmin,
                      h = gView.visible.ymax - gView.visible.ymin;
        netHandleMessage("ZOOM_LABELS\n5,NET,0,NODE\n");  // no net 5: the node is the last that counts
        // Within about two pixels: the view fits the rectangle to its window.
        const double pixels2 = 2.0 * h / gView.viewHeight;
        EXPECT_NEAR((int64_t(gView.visible.xmin) + gView.visible.xmax) / 2.0, 25000, pixels2);
        EXPECT_NEAR((int64_t(gView.visible.ymin) + gView.visible.ymax) / 2.0, 5000, pixels2);
        EXPECT_NEAR(gView.visible.xmax - gView.visible.xmin, w, pixels2);
        EXPECT_NEAR(gView.visible.ymax - gView.visible.ymin, h, pixels2);
    });
}

TEST_F(NetLabelsTest, SelectionModeTakesTheLastNameInAnyCase)
{
    struct Case {
        const char *names;
        bool coordinate, label;
    };
    const Case cases[] = {
        {"label", false, true},         {"COORDINATE", true, false}, {"Coordinate,junk,LaBeL", false, true},
        {"NONE", false, false},         {"coordinate", true, false}, {"bogus", true, false},  // skipped
        {"label,\nnone", false, false},
    };
    onBoard([&] {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.names);
            netHandleMessage((std::string("SELECTION_MODE\n") + c.names + "\n").c_str());
            EXPECT_EQ(netCoordinateMode(), c.coordinate);
            EXPECT_EQ(netLabelMode(), c.label);
            if (c.coordinate || c.label) {
                EXPECT_EQ(gViewHooks.rightUp, netPickHook);
            }
        }
        EXPECT_EQ(gViewHooks.rightUp, nullptr) << "NONE takes the pick hook away";
        // Called with another name, both modes go off and the hook stays.
        netSetSelectionMode("LABEL");
        netSetSelectionMode("bogus");
        EXPECT_FALSE(netCoordinateMode() || netLabelMode());
        EXPECT_EQ(gViewHooks.rightUp, netPickHook);
    });
}

TEST_F(NetLabelsTest, OtherKeywordsAreIgnoredAckIsNotedAndExitClosesTheViewer)
{
    bool closed = false;
    whenDrawnOnBoard([&] {
        netHandleMessage("LABELS\nNET,A,1,1,1\n");
        netHandleMessage("HELLO\nLABELS\n");
        netHandleMessage("labelsx\n\n");
        EXPECT_EQ(nettest::labelTexts(), "A:#1");
        EXPECT_EQ(netIsAcknowledged(), 0);
        netHandleMessage("ack\n");
        EXPECT_EQ(netIsAcknowledged(), 1);
        netHandleMessage("EXIT_VELTO\n");  // WM_CLOSE posted, as when the user closes the window
        tdWhenIdle([&] { ADD_FAILURE() << "the viewer did not close"; });
        closed = true;
    });
    EXPECT_EQ(runBoardAlone(), 0);
    EXPECT_TRUE(closed);
}

// The current label names a label or is -1 through removals, replacements and new sets.
TEST_F(NetLabelsTest, CurrentLabelFollowsItsLabelOrIsCleared)
{
    onBoard([] {
        const char *set = "LABELS\nNET,A,1,0.5,0.5,NET,B,1,1.5,1.5,NET,C,1,2.5,2.5\n";
        auto pick = [](int32_t x, int32_t y) { rightClick(pixelOf({x, y})); };
        netHandleMessage(set);
        netHandleMessage("SELECTION_MODE\nLABEL\n");
        pick(25000, 25000);
        ASSERT_EQ(netCurrentLabel(), 2);
        netHandleMessage("EDIT_LABELS\nREMOVE,0,NET\n");
        EXPECT_EQ(netCurrentLabel(), 1) << "still C after A went";
        netHandleMessage("EDIT_LABELS\nREMOVE,1,NET\n");
        EXPECT_EQ(netCurrentLabel(), -1) << "C itself went";
        pick(15000, 15000);
        ASSERT_EQ(netCurrentLabel(), 0);
        netHandleMessage("EDIT_LABELS\nMODIFY,0,NET,B2,1,1.5,1.5\n");
        EXPECT_EQ(netCurrentLabel(), -1) << "replaced";
        pick(15000, 15000);
        ASSERT_EQ(netCurrentLabel(), 0);
        netHandleMessage(set);
        EXPECT_EQ(netCurrentLabel(), -1) << "a new set";
        EXPECT_EQ(nettest::labelTexts(), "A:#1 B:#1 C:#1");
    });
}

TEST_F(NetLabelsTest, RemovedAndReplacedLabelsGiveTheirTextsBack)
{
    std::set<void *> live;
    gLiveNothrowArrays = &live;
    onBoard([&] {
        netHandleMessage("LABELS\nNET,A,1,0.5,0.5,NET,B,1,1.5,1.5,NODE,C,1,2.5,2.5\n");
        const size_t withThree = live.size();
        netDeleteLabel(0);
        EXPECT_EQ(live.size(), withThree - 1);
        netHandleMessage("EDIT_LABELS\nREMOVE,0,NODE\n");
        EXPECT_EQ(live.size(), withThree - 2);
        netHandleMessage("EDIT_LABELS\nMODIFY,0,NET,B2,1,1.5,1.5\n");
        EXPECT_EQ(live.size(), withThree - 2) << "the old text freed, the new one held";
        netClearLabels();
        EXPECT_EQ(live.size(), withThree - 4) << "the last text and the array";
    });
    gLiveNothrowArrays = nullptr;
}

TEST_F(NetLabelsTest, AnArrayThatCannotGrowShowsTheCountAndAddsNothing)
{
    std::vector<TdMessageBox> boxes;
    onBoard([&] {
        netHandleMessage("LABELS\n\n");
        tdAnswerNextMessageBoxWith([&](const TdMessageBox &b) {
            boxes.push_back(b);
            return IDOK;
        });
        gFailNothrowArrays = true;
        netHandleMessage("EDIT_LABELS\nADD,NET,A,1,1,1\n");
        gFailNothrowArrays = false;
        EXPECT_EQ(netLabelCount(), 0);
        netHandleMessage("EDIT_LABELS\nADD,NET,B,1,1,1\n");
        EXPECT_EQ(nettest::labelTexts(), "B:#1") << "the next one goes in";
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Memory allocation error for (0) via entry.");
    EXPECT_EQ(boxes[0].caption, "Error");  // the system's default caption
}

TEST_F(NetLabelsTest, ReplacedSetLeavesNoneOfTheOldLabelsInThePicture)
{
    int oldMarker = -1, newMarker = -1;
    whenDrawnOnBoard([&] {
        netHandleMessage("LABELS\nNET,OLD,1,0.5,0.5\n");
        netHandleMessage("LABELS\nNET,NEW,1,2.5,2.5\n");
        // The view is drawn anew at the next paint.
        tdWhenIdle([&] {
            POINT o = pixelOf({5000, 5000}), n = pixelOf({25000, 25000});
            oldMarker = int(tdPixel(gViewHwnd, o.x, o.y - 5));
            newMarker = int(tdPixel(gViewHwnd, n.x, n.y - 5));
            PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
        });
    });
    EXPECT_EQ(runBoardAlone(), 0);
    EXPECT_EQ(oldMarker, int(GREY));
    EXPECT_EQ(newMarker, int(BLACK));
}

TEST_F(NetLabelsTest, WithoutItsFontTheLabelsAreDiamondsOnly)
{
    std::filesystem::remove(dir.file("bin/txt.shx"));
    std::vector<std::string> boxes;
    COLORREF corner = 0, text = 0;
    onBoard([&] {
        tdAnswerNextMessageBoxWith([&](const TdMessageBox &b) {
            boxes.push_back(b.text);
            return IDOK;
        });
        netHandleMessage("LABELS\nNET,WWWWWWWW,1,1.5,1.5\n");
        EXPECT_TRUE(netLabelsReady());
        EXPECT_EQ(nettest::labelTexts(), "WWWWWWWW:#1");
        const POINT p = pixelOf({15000, 15000});
        corner = tdPixel(gViewHwnd, p.x, p.y - 5);
        int black = 0;  // where the text would be
        for (int x = p.x + 8; x < p.x + 60; ++x)
            for (int y = p.y - 10; y <= p.y; ++y) black += tdPixel(gViewHwnd, x, y) == BLACK;
        text = black ? BLACK : GREY;
    });
    EXPECT_EQ(boxes, std::vector<std::string>{"Cannot load default font."});
    EXPECT_EQ(corner, BLACK);
    EXPECT_EQ(text, GREY);
}

TEST(NetLabelTexts, FormatCutAndName)
{
    struct Case {
        const char *name;
        int isNet, stackup;
        const char *text, *back;
    };
    const Case cases[] = {
        {"GND", 1, 3, "GND:#3", "GND"},
        {"U1", 0, -2, "U1:*-2", "U1"},
        {"A:B", 1, 0, "A:B:#0", "A:B"},
        {"", 0, 7, ":*7", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = netFormatLabelText(c.name, c.isNet, c.stackup);
        EXPECT_EQ(text, c.text);
        EXPECT_STREQ(netLabelName(text.c_str()), c.back);
    }
    EXPECT_STREQ(netLabelName("no colon"), "no colon");
    EXPECT_STREQ(netLabelName(nullptr), "");
    const std::string longName(400, 'n');
    EXPECT_EQ(std::strlen(netFormatLabelText(longName.c_str(), 0, -2147483647 - 1)),
              size_t(NET_LABEL_TEXT_MAX));
}

TEST(NetLabelTexts, UserUnitsToDatabaseUnits)
{
    const int32_t saved = gDbPerUserUnit;
    struct Case {
        int32_t perUnit;
        double user;
        bool fits;
        int32_t db;
    };
    const Case cases[] = {
        {10000, 1.5, true, 15000},
        {2, 0.25, true, 1},  // halves away from zero
        {2, -0.25, true, -1},
        {2, 0.75, true, 2},
        {10000, 214748.3647, true, INT32_MAX},
        {10000, -214748.3648, true, INT32_MIN},
        {10000, 214748.3648, false, 0},
        {10000, -214748.3649, false, 0},
        {10000, 1e300, false, 0},
        {10000, NAN, false, 0},
        {10000, INFINITY, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user);
        gDbPerUserUnit = c.perUnit;
        int32_t db = 0;
        EXPECT_EQ(netUserToDb(c.user, &db), c.fits);
        if (c.fits) {
            EXPECT_EQ(db, c.db);
        }
    }
    gDbPerUserUnit = saved;
}

TEST(NetLabelWindow, TemplateLaysOutCleanly)
{
    const DlgTemplate *t = netCoordLabelTemplate();
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, "IDD_COORDLABEL");
    EXPECT_STREQ(t->caption, "Net/Node Coordinate Label");
    EXPECT_EQ(t->style & WS_VISIBLE, 0u) << "created hidden";
    for (const std::string &p : winCheckDialogTemplate(t)) ADD_FAILURE() << p;
}

}  // namespace
