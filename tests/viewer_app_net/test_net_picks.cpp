// Picks and keys in a scripted viewer run (the viewer in the test's process, the server an
// outside python3 peer on 127.0.0.1): coordinates picked with the right button and accepted
// with Enter, labels picked and stepped through with Tab, Delete with and without a current
// label, the letter keys and the keypad keys, and the link's log with both directions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/viewer_app_net/net_viewer_fixture.h"
#include "tests/viewer_app_net/python_peer.h"

namespace {

using nettest::labelTexts;
using nettest::NetViewerTest;
using nettest::PythonPeer;
using nettest::step;

std::string coord(int32_t v)
{
    char text[VIEW_COORD_TEXT_MAX];
    viewFormatCoord(v, text);
    return text;
}

class NetPicksTest : public NetViewerTest {
protected:
    void SetUp() override
    {
        NetViewerTest::SetUp();
        if (IsSkipped()) return;
        if (!nettest::pythonInstalled()) GTEST_SKIP() << "no " << nettest::PYTHON;
    }
    // Waits in real time (the loop polling the link) until the peer has received exactly what.
    static void whenReceived(PythonPeer &peer, const std::string &what, std::function<void()> then)
    {
        whenTrue([&peer, what] { return peer.received().size() >= what.size(); },
                 [&peer, what, then] {
                     EXPECT_EQ(peer.received(), what);
                     then();
                 });
    }
    // A little real time for bytes that should not come, then what has arrived.
    static std::string receivedAfterAWhile(PythonPeer &peer)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        return peer.received();
    }
    static bool keypadKeysChangeNothing()
    {
        const bool coordinate = netCoordinateMode(), label = netLabelMode();
        const auto visible = gView.visible;
        for (UINT vk = VK_NUMPAD0; vk <= VK_DIVIDE; ++vk) key(vk);
        return netCoordinateMode() == coordinate && netLabelMode() == label &&
               gView.visible.xmin == visible.xmin && gView.visible.ymax == visible.ymax;
    }
};

TEST_F(NetPicksTest, PicksAndKeysReportToTheServer)
{
    PythonPeer peer(dir.path(),
                    {
                        step("send", "LABELS\nNET,A,1,0.5,0.5,NET,B,2,0.5,0.5,NODE,C,3,2.0,2.0\n"),
                        step("waitfile", dir.file("go-coordinates")),
                        step("send", "SELECTION_MODE\nCOORDINATE\n"),
                        step("wait", "ACCEPT\n"),
                        step("send", "SELECTION_MODE\nlabel\n"),
                        step("waitfile", dir.file("go-exit")),
                        step("send", "EXIT_VELTO\n"),
                        step("close", ""),
                    });
    const int port = peer.port();
    ASSERT_GT(port, 0) << peer.errors();

    std::string expected;  // what the server must have received, step by step
    std::vector<std::string> boxes;
    auto keepBox = [&boxes](const TdMessageBox &b) {
        boxes.push_back(b.text);
        return IDOK;
    };
    whenTrue(
        [] { return netLabelCount() == 3 && gDbPerUserUnit == 10000; },
        [&] {
            // Delete without a current label: the box, and nothing for the server.
            tdAnswerNextMessageBoxWith(keepBox);
            key(VK_DELETE);
            EXPECT_EQ(boxes, std::vector<std::string>{"No label has been selected."});
            EXPECT_EQ(receivedAfterAWhile(peer), "");
            vtsupport::writeFile(dir.file("go-coordinates"), "");

            whenTrue(
                [] { return netCoordinateMode(); },
                [&] {
                    EXPECT_TRUE(keypadKeysChangeNothing());
                    // Two picks move the one placeholder; Enter accepts it.
                    const POINT first = pixelOf({10000, 10000}), second = pixelOf({12500, 15000});
                    rightClick(first);
                    rightClick(second);
                    EXPECT_EQ(labelTexts(), "A:#1 B:#2 C:*3 (placeholder)");
                    NetLabel placeholder;
                    netGetLabel(3, &placeholder);
                    const POINT a = pickedAt(first), b = pickedAt(second);
                    EXPECT_EQ(placeholder.x, b.x);
                    EXPECT_EQ(placeholder.y, b.y);
                    // Its diamond moved: the top corner shows at the second point only.
                    auto corner = [](POINT world) {
                        const POINT p = pixelOf(world);
                        return tdPixel(gViewHwnd, p.x, p.y - 5);
                    };
                    EXPECT_EQ(corner(a), nettest::GREY);
                    EXPECT_EQ(corner(b), nettest::BLACK);
                    key(VK_RETURN);
                    EXPECT_EQ(labelTexts(), "A:#1 B:#2 C:*3");
                    EXPECT_EQ(corner(b), nettest::GREY);
                    expected += "LABEL_COMMAND\nUPDATE_XY," + coord(a.x) + "," + coord(a.y) + "\n";
                    expected += "LABEL_COMMAND\nUPDATE_XY," + coord(b.x) + "," + coord(b.y) + "\n";
                    expected += "LABEL_COMMAND\nACCEPT\n";

                    whenTrue(
                        [] { return netLabelMode(); },
                        [&] {
                            EXPECT_EQ(peer.received(), expected);
                            // Away from every label: nothing changes, nothing is sent.
                            rightClick(pixelOf({25000, 5000}));
                            EXPECT_EQ(netCurrentLabel(), -1);
                            EXPECT_EQ(receivedAfterAWhile(peer), expected);
                            // A and B lie at one point: a pick takes A, Tab goes to B and back.
                            rightClick(pixelOf({5000, 5000}));
                            EXPECT_EQ(netCurrentLabel(), 0);
                            key(VK_TAB);
                            EXPECT_EQ(netCurrentLabel(), 1);
                            key(VK_TAB);
                            EXPECT_EQ(netCurrentLabel(), 0);
                            expected += "SELECT_LABELS\n0,NET\nSELECT_LABELS\n1,NET\nSELECT_LABELS\n0,NET\n";
                            EXPECT_TRUE(keypadKeysChangeNothing());
                            // The letters switch the modes; Z zooms to the first label.
                            key('N');
                            EXPECT_FALSE(netCoordinateMode() || netLabelMode());
                            key('C');
                            EXPECT_TRUE(netCoordinateMode());
                            key('L');
                            EXPECT_TRUE(netLabelMode());
                            key('Z');
                            EXPECT_NEAR((int64_t(gView.visible.xmin) + gView.visible.xmax) / 2.0, 5000,
                                        2.0 * (gView.visible.xmax - gView.visible.xmin) / gView.viewWidth);
                            // Delete with a current label: REMOVE goes to the server and the label goes.
                            key(VK_DELETE);
                            EXPECT_EQ(labelTexts(), "B:#2 C:*3");
                            EXPECT_EQ(netCurrentLabel(), -1);
                            expected += "EDIT_LABELS\nREMOVE,0,NET\n";
                            whenReceived(peer, expected,
                                         [&] { vtsupport::writeFile(dir.file("go-exit"), ""); });
                        });
                });
        });
    EXPECT_EQ(runBoard(port, "-dbg"), 0);
    EXPECT_EQ(peer.finish(), 0) << peer.errors();
    EXPECT_EQ(peer.received(), expected);
    // The log holds both directions.
    const std::string log = logText();
    EXPECT_NE(log.find("TAV <-- LABELS\nNET,A,1,0.5,0.5"), std::string::npos) << log;
    EXPECT_NE(log.find("TAV --> LABEL_COMMAND\nUPDATE_XY,"), std::string::npos) << log;
    EXPECT_NE(log.find("TAV --> SELECT_LABELS\n1,NET\n"), std::string::npos) << log;
    EXPECT_NE(log.find("TAV <-- EXIT_VELTO\n"), std::string::npos) << log;
}

}  // namespace
