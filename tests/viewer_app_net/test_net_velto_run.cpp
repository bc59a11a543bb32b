// The real viewer program, headless, driven by an outside net-label server (python3 on
// 127.0.0.1) over the board fixture: labels sent a byte at a time, edits, zoom and pick mode;
// the snapshot of the main window shows the labels that remain and none of the removed ones;
// EXIT_VELTO with the socket closed at once ends the viewer with 0 and its work directory
// removed; with -dbg the link's log in the program directory holds what came in.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/viewer_app/app_test_util.h"
#include "tests/viewer_app/velto_run.h"
#include "tests/viewer_app_net/label_marks.h"
#include "tests/viewer_app_net/net_viewer_fixture.h"
#include "tests/viewer_app_net/python_peer.h"

namespace {

using apptest::VeltoRun;
using nettest::PythonPeer;
using nettest::step;
using vtsupport::TempDir;

class NetVeltoRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!vtsupport::exists(apptest::veltoPath())) GTEST_SKIP() << "velto is not built";
        if (!nettest::imagingInstalled())
            GTEST_SKIP() << "no " << nettest::PYTHON << " with its imaging library";
        for (const char *f : {"board.job", "board.apt", "outline.gbr"})
            vtsupport::writeFile(work.file(f),
                                 vtsupport::readFile(std::string(VELTO_TEST_FIXTURES) + "/net/" + f));
        vtsupport::writeFile(cfg.file("velto.ini"),
                             "[velto]\nVUBKGND=192,192,192\nTmpDir=" + work.path() + "\n");
        std::filesystem::create_directory(work.file("snap"));
    }
    std::vector<std::string> env() const
    {
        return {"VELTO_DISPLAY=headless", "VELTO_CONFIG_DIR=" + cfg.path(),
                "VELTO_SNAPSHOT_DIR=" + work.file("snap")};
    }
    std::vector<std::string> workDirs() const
    {
        std::vector<std::string> out;
        for (const auto &e : std::filesystem::directory_iterator(work.path()))
            if (e.path().filename().string().rfind("velto_work$", 0) == 0) out.push_back(e.path().string());
        return out;
    }
    // The labels in the latest snapshot (none read while there is none).
    nettest::LabelMarks marksNow(const std::vector<std::string> &points)
    {
        std::string snapshot;
        for (const auto &e : std::filesystem::directory_iterator(work.file("snap")))
            if (e.path().filename().string().rfind("VELTO-", 0) == 0) snapshot = e.path().string();
        if (snapshot.empty()) return {};
        // The viewer rewrites its snapshot as it goes: read a copy.
        std::error_code ec;
        std::filesystem::copy_file(snapshot, work.file("seen.png"),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        return nettest::labelMarks(work.file("seen.png"), points, work.file("marks.txt"));
    }

    TempDir cfg, work;
};

TEST_F(NetVeltoRun, LabelsOfAnOutsideServerAreShownAndExitEndsTheViewer)
{
    PythonPeer peer(work.path(),
                    {
                        step("trickle", "LABELS\nNET,GND,3,1.5,2.0,NODE,U1,1,0.5,0.5,NET,VCC,2,1.0,1.0,"
                                        "NET,CLK,1,2.5,2.5,NODE,MID,5,1.5,1.5\n"),
                        step("waitfile", work.file("go-edit")),
                        step("trickle", "EDIT_LABELS\nREMOVE,0,NET,REMOVE,1,NET,MODIFY,9,NET,X,1,1,1,"
                                        "ADD,NODE,TP1,4,2.0,0.5\n"),
                        step("trickle", "ZOOM_LABELS\n1,NODE\n"),
                        step("trickle", "SELECTION_MODE\nlabel\n"),
                        step("waitfile", work.file("go")),
                        step("send", "EXIT_VELTO\n"),
                        step("close", ""),
                    });
    const int port = peer.port();
    ASSERT_GT(port, 0) << peer.errors();
    const std::string log = work.file("run.log");
    VeltoRun run({work.file("board.job"), "-client:127.0.0.1," + std::to_string(port)}, work.path(), env(),
                 log);
    ASSERT_TRUE(run.started());

    // First the five labels (GND:#3 among them, at 1.5, 2.0 inches), the view as fitted.
    const std::vector<std::string> first = {"1.5,2.0", "0.5,0.5", "1.0,1.0", "2.5,2.5", "1.5,1.5"};
    nettest::LabelMarks marks;
    auto allFive = [&marks] {
        if (!marks.read) return false;
        for (int n : marks.black)
            if (n < 40) return false;
        return true;
    };
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (std::chrono::steady_clock::now() < end) {
        marks = marksNow(first);
        if (allFive()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(allFive()) << ::testing::PrintToString(marks.black) << vtsupport::readFile(log)
                           << peer.errors();
    vtsupport::writeFile(work.file("go-edit"), "");

    // Then shown: U1, CLK, MID and TP1; gone: GND and VCC (the first two nets as numbered before the
    // edit). MID, zoomed to, lies at the board's middle: the view, wider than the board, had it
    // at its left and now has it in its middle (the view ends at the vertical scroll bar, 16
    // pixels wide at the window's right edge).
    const std::vector<std::string> points = {"0.5,0.5", "2.5,2.5", "1.5,1.5",
                                             "2.0,0.5", "1.5,2.0", "1.0,1.0"};
    auto shown = [&marks] {
        if (!marks.read) return false;
        for (int i = 0; i < 4; ++i)
            if (marks.black[i] < 40) return false;
        const int middle = (marks.left + marks.right) / 2, viewMiddle = (marks.width - 16) / 2;
        return marks.black[4] == 0 && marks.black[5] == 0 && std::abs(middle - viewMiddle) < 12;
    };
    end = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (std::chrono::steady_clock::now() < end) {
        marks = marksNow(points);
        if (shown()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(shown()) << ::testing::PrintToString(marks.black) << " outline " << marks.left << ".."
                         << marks.right << " of " << marks.width << "\n"
                         << vtsupport::readFile(log) << peer.errors();
    if (const char *keep = std::getenv("VELTO_TEST_ARTIFACT_DIR"))
        std::filesystem::copy_file(work.file("seen.png"),
                                   std::string(keep) + "/velto-net-labels-headless.png",
                                   std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(workDirs().size(), 1u);

    vtsupport::writeFile(work.file("go"), "");
    EXPECT_EQ(run.wait(), 0) << vtsupport::readFile(log);
    EXPECT_EQ(peer.finish(), 0) << peer.errors();
    EXPECT_TRUE(workDirs().empty()) << "the work directory is removed at exit";
    EXPECT_EQ(peer.received(), "") << "no pick, nothing sent";
}

TEST_F(NetVeltoRun, DebugLogInTheProgramDirectoryHoldsWhatCameIn)
{
    const std::string bin = nettest::privateProgramDir(work.file("bin"), "velto");
    PythonPeer peer(work.path(), {
                                     step("trickle", "LABELS\nNET,GND,3,1.5,2.0,NODE,U1,1,0.5,0.5\n"),
                                     step("sleep", "0.5"),
                                     step("send", "ACK\nEXIT_VELTO\n"),
                                     step("close", ""),
                                 });
    const int port = peer.port();
    ASSERT_GT(port, 0) << peer.errors();
    const std::string log = work.file("run.log");
    {
        auto run = nettest::veltoFrom(
            bin, {"-dbg", work.file("board.job"), "-client:127.0.0.1," + std::to_string(port)}, work.path(),
            env(), log);
        ASSERT_TRUE(run->started());
        EXPECT_EQ(run->wait(60), 0) << vtsupport::readFile(log);
    }
    EXPECT_EQ(peer.finish(), 0) << peer.errors();
    const std::string text = vtsupport::readFile(bin + "/veltonet.log");
    // The labels came in over more than one read, each logged with its own line.
    const size_t exitAt = text.find("TAV <-- ACK\nEXIT_VELTO\n");
    ASSERT_NE(exitAt, std::string::npos) << text;
    const std::string before = text.substr(0, exitAt);
    size_t reads = 0;
    for (size_t at = before.find("TAV <-- "); at != std::string::npos; at = before.find("TAV <-- ", at + 1))
        ++reads;
    EXPECT_GE(reads, 2u) << text;
    std::string joined;  // the received bytes with the log's own lines taken out
    for (size_t at = 0; at < before.size();) {
        size_t mark = before.find("\nTAV <-- ", at);
        joined += before.substr(at, mark == std::string::npos ? std::string::npos : mark - at);
        if (mark == std::string::npos) break;
        at = mark + std::strlen("\nTAV <-- ");
    }
    EXPECT_EQ(joined, "LABELS\nNET,GND,3,1.5,2.0,NODE,U1,1,0.5,0.5\n\n");
    EXPECT_FALSE(vtsupport::exists(std::string(VELTO_TEST_BIN_DIR) + "/veltonet.log"))
        << "nothing in the shared program directory";
}

}  // namespace
