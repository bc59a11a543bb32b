// The link of the viewer run in the test's process, against a peer of the test's own on the
// loopback address: the -client: host and port that make no attempt (and say so in the log
// with -dbg), the log never written through a link, and the label window's commands with what
// they send.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/dialog.h"
#include "tests/viewer_app_net/net_test_util.h"
#include "tests/viewer_app_net/net_viewer_fixture.h"

namespace {

using nettest::labelTexts;
using nettest::NetViewerTest;
using nettest::Peer;

class NetLinkTest : public NetViewerTest {
protected:
    // The viewer with the command-line words, closed once the board is drawn and the link's
    // command has run.
    int runAndClose(const std::string &words)
    {
        whenDrawnOnBoard([] { PostMessageA(gMainWnd, WM_CLOSE, 0, 0); });
        return runViewer("\"velto\" " + dir.file("board.job") + " " + words);
    }
};

TEST_F(NetLinkTest, HostOrPortThatCannotBeMeantMakesNoAttempt)
{
    Peer peer;
    ASSERT_GT(peer.port, 0);
    const std::string port = std::to_string(peer.port);
    struct Case {
        std::string words;
        const char *line;
    };
    const std::vector<Case> cases = {
        {"-client:localhost," + port, "netConnectClient : Host is not a dotted IPv4 address : localhost"},
        {"-client:127.0.0.256," + port, "netConnectClient : Host is not a dotted IPv4 address : 127.0.0.256"},
        {"-client:127.1," + port, "netConnectClient : Host is not a dotted IPv4 address : 127.1"},
        {"-client:127.0.0.1.1," + port, "netConnectClient : Host is not a dotted IPv4 address : 127.0.0.1.1"},
        {"-client:127.0.0.1,0", "netConnectClient : Port is outside 1 to 65535 : 0"},
        {"-client:127.0.0.1,65536", "netConnectClient : Port is outside 1 to 65535 : 65536"},
        {"-client:127.0.0.1,-5", "netConnectClient : Port is outside 1 to 65535 : -5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words);
        std::filesystem::remove(dir.file("bin/veltonet.log"));
        EXPECT_EQ(runAndClose("-dbg " + c.words), 0);
        const std::string log = logText();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_EQ(log.find("hvnNetConnectToServer"), std::string::npos) << log;
        EXPECT_FALSE(nettest::waitReadable(peer.listener, 0)) << "nothing knocked at the listener";
    }
    // The same listener, named properly, is reached; without -dbg there is no log.
    std::filesystem::remove(dir.file("bin/veltonet.log"));
    EXPECT_EQ(runAndClose("-client:127.0.0.1," + port), 0);
    EXPECT_TRUE(peer.acceptOne(0));
    EXPECT_FALSE(vtsupport::exists(dir.file("bin/veltonet.log")));
}

TEST_F(NetLinkTest, LogIsNotWrittenThroughALink)
{
    Peer peer;
    vtsupport::writeFile(dir.file("elsewhere.txt"), "keep");
    std::filesystem::create_symlink(dir.file("elsewhere.txt"), dir.file("bin/veltonet.log"));
    EXPECT_EQ(runAndClose("-dbg -client:127.0.0.1," + std::to_string(peer.port)), 0);
    EXPECT_TRUE(peer.acceptOne(0)) << "the link is made all the same";
    EXPECT_EQ(vtsupport::readFile(dir.file("elsewhere.txt")), "keep");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("bin/veltonet.log")));
}

// The label window is never shown by the viewer; its commands are what the keys and the
// server's messages reach, and what a shown window would do.
TEST_F(NetLinkTest, LabelWindowCommandsEditTheSetAndTellTheServer)
{
    Peer peer;
    std::vector<std::string> boxes;
    std::string sent;
    auto keepBox = [&boxes](const TdMessageBox &b) {
        boxes.push_back(b.text);
        return IDOK;
    };
    auto command = [](int id) { SendMessageA(gCoordLabelWnd, WM_COMMAND, WPARAM(id), 0); };
    auto field = [](int id, const char *text) { SetDlgItemTextA(gCoordLabelWnd, id, text); };
    auto fieldText = [](int id) {
        char text[300] = "";
        GetDlgItemTextA(gCoordLabelWnd, id, text, sizeof text);
        return std::string(text);
    };
    whenTrue([] { return gNetLink->socket >= 0 && drawnPixels() > 50; },
             [&] {
                 ASSERT_TRUE(peer.acceptOne());
                 netHandleMessage("LABELS\nNET,A,1,0.5,0.5,NODE,B,2,2.5,2.5\n");
                 ASSERT_TRUE(IsWindow(gCoordLabelWnd));
                 // Select Coordinate, then a pick: the placeholder, and its point in X and Y.
                 CheckDlgButton(gCoordLabelWnd, NET_ID_SELECT_COORDINATE, BST_CHECKED);
                 command(NET_ID_SELECT_COORDINATE);
                 EXPECT_TRUE(netCoordinateMode());
                 const POINT click = pixelOf({15000, 10000});
                 rightClick(click);
                 const POINT at = pickedAt(click);
                 // A name with a comma would break the framing: refused. (A line break, refused
                 // too, cannot be typed: the single-line field keeps none.)
                 for (const char *name : {"A,B", ",", "NET,X,1,0,0"}) {
                     SCOPED_TRACE(name);
                     field(NET_ID_NAME, name);
                     tdAnswerNextMessageBoxWith(keepBox);
                     command(IDOK);
                     EXPECT_EQ(labelTexts(), "A:#1 B:*2 (placeholder)");
                 }
                 EXPECT_EQ(boxes, std::vector<std::string>(
                                      3, "A label name may not contain a comma or a line break."));
                 // Net, stackup 5, name TP7: the placeholder is named and ADD goes out.
                 CheckRadioButton(gCoordLabelWnd, NET_ID_NET, NET_ID_NODE, NET_ID_NET);
                 command(NET_ID_NET);
                 EXPECT_EQ(fieldText(NET_ID_NAME), "Net2") << "the next net's name suggested";
                 field(NET_ID_NAME, "TP7");
                 field(NET_ID_STACKUP, "5");
                 command(IDOK);
                 EXPECT_EQ(labelTexts(), "A:#1 B:*2 TP7:#5");
                 EXPECT_EQ(fieldText(NET_ID_NAME), "Net3");
                 char x[32], y[32];
                 std::snprintf(x, sizeof x, "%lf", at.x / 10000.0);
                 std::snprintf(y, sizeof y, "%lf", at.y / 10000.0);
                 char cx[VIEW_COORD_TEXT_MAX], cy[VIEW_COORD_TEXT_MAX];
                 viewFormatCoord(at.x, cx);
                 viewFormatCoord(at.y, cy);
                 sent += std::string("LABEL_COMMAND\nUPDATE_XY,") + cx + "," + cy + "\n";
                 sent += std::string("EDIT_LABELS\nADD,NET,TP7,5,") + x + "," + y + "\n";
                 // Accept without a picked coordinate.
                 tdAnswerNextMessageBoxWith(keepBox);
                 command(IDOK);
                 EXPECT_EQ(boxes.back(), "No coordinate has been selected.");
                 // Select Label, a pick of B, new values: MODIFY of node 0.
                 CheckDlgButton(gCoordLabelWnd, NET_ID_SELECT_LABEL, BST_CHECKED);
                 command(NET_ID_SELECT_LABEL);
                 EXPECT_TRUE(netLabelMode());
                 EXPECT_EQ(IsDlgButtonChecked(gCoordLabelWnd, NET_ID_SELECT_COORDINATE), UINT(BST_UNCHECKED));
                 rightClick(pixelOf({25000, 25000}));
                 ASSERT_EQ(netCurrentLabel(), 1);
                 sent += "SELECT_LABELS\n0,NODE\n";
                 CheckRadioButton(gCoordLabelWnd, NET_ID_NET, NET_ID_NODE, NET_ID_NODE);
                 field(NET_ID_NAME, "B2");
                 field(NET_ID_STACKUP, "8");
                 field(NET_ID_X, "2.25");
                 field(NET_ID_Y, "1.75");
                 command(IDOK);
                 EXPECT_EQ(labelTexts(), "A:#1 B2:*8 TP7:#5");
                 EXPECT_EQ(netCurrentLabel(), -1);
                 NetLabel b;
                 netGetLabel(1, &b);
                 EXPECT_EQ(b.x, 22500);
                 EXPECT_EQ(b.y, 17500);
                 sent += "EDIT_LABELS\nMODIFY,0,NODE,B2,8,2.250000,1.750000\n";
                 // Remove: REMOVE of net 1 (TP7), and the label goes.
                 rightClick(pixelOf({at.x, at.y}));
                 ASSERT_EQ(netCurrentLabel(), 2);
                 sent += "SELECT_LABELS\n1,NET\n";
                 command(NET_ID_REMOVE);
                 EXPECT_EQ(labelTexts(), "A:#1 B2:*8");
                 sent += "EDIT_LABELS\nREMOVE,1,NET\n";
                 EXPECT_EQ(peer.readAvailable(), sent);
                 // Quit: the window goes, the hooks and labels with it, and the viewer closes.
                 command(IDCANCEL);
                 EXPECT_FALSE(IsWindow(gCoordLabelWnd));
                 EXPECT_EQ(gViewHooks.keyUp, nullptr);
                 EXPECT_EQ(gViewHooks.rightUp, nullptr);
                 EXPECT_FALSE(netLabelsReady());
                 EXPECT_EQ(netLabelCount(), 0);
                 tdWhenIdle([] { ADD_FAILURE() << "the viewer did not close"; });
             });
    EXPECT_EQ(runBoard(peer.port), 0);
    EXPECT_EQ(boxes.size(), 4u);
}

}  // namespace
