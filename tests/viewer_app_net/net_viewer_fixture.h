// The viewer run in the test's process for the net-label tests: the board fixture (a 3 by 3
// inch outline, 10,000 database units per inch) on a grey background, a program directory of
// the test's own (the stroke font copied in, the link's log written there), waits that poll
// the link while an outside peer works in real time, and the conversions between points of
// the drawing and pixels of the view.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/gdi/gdi.h"
#include "tests/viewer_app/open_test_fixture.h"
#include "tests/viewer_app/velto_run.h"
#include "viewer/app/net/net_channel.h"
#include "viewer/app/net_labels.h"
#include "viewer/app/net_link.h"
#include "viewer/display/view_coords.h"
#include "viewer/display/view_paint.h"

namespace nettest {

constexpr COLORREF GREY = RGB(192, 192, 192);
constexpr COLORREF BLACK = RGB(0, 0, 0);

// A program directory of a test's own: the stroke font copied, the libraries of the real one
// copied in (the platform library linked); with a program given, the program too (hard-linked where it can be, else
// copied), so that it takes this directory for its own. Returns the directory.
inline std::string privateProgramDir(const std::string &dir, const char *program = nullptr)
{
    namespace fs = std::filesystem;
    const fs::path bin = VELTO_TEST_BIN_DIR;
    fs::create_directories(dir);
    fs::copy_file(bin / "txt.shx", fs::path(dir) / "txt.shx", fs::copy_options::overwrite_existing);
    for (const auto &e : fs::directory_iterator(bin))
        if (e.path().filename() == "libplatform.so")
            fs::create_symlink(e.path(), fs::path(dir) / e.path().filename());
        else if (e.path().extension() == ".so") fs::copy_file(e.path(), fs::path(dir) / e.path().filename());
    if (program) {
        std::error_code ec;
        fs::create_hard_link(bin / program, fs::path(dir) / program, ec);
        if (ec) fs::copy_file(bin / program, fs::path(dir) / program);
    }
    return dir;
}

// The real program of another program directory, started as VeltoRun starts the build's
// (which it finds through VELTO_BIN_DIR).
inline std::unique_ptr<apptest::VeltoRun>
veltoFrom(const std::string &bin, const std::vector<std::string> &args, const std::string &cwd,
          const std::vector<std::string> &env, const std::string &log)
{
    const char *was = std::getenv("VELTO_BIN_DIR");
    const std::string saved = was ? was : "";
    setenv("VELTO_BIN_DIR", bin.c_str(), 1);
    auto run = std::make_unique<apptest::VeltoRun>(args, cwd, env, log);
    if (was) setenv("VELTO_BIN_DIR", saved.c_str(), 1);
    else unsetenv("VELTO_BIN_DIR");
    return run;
}

// The texts of the labels in array order, "(placeholder)" for a picked coordinate.
inline std::string labelTexts()
{
    std::string out;
    for (int i = 0; i < netLabelCount(); ++i) {
        NetLabel l;
        netGetLabel(i, &l);
        out += (out.empty() ? "" : " ") + std::string(l.text ? l.text : "(placeholder)");
    }
    return out;
}

class NetViewerTest : public apptest::OpenInteractiveTest {
protected:
    void SetUp() override
    {
        OpenInteractiveTest::SetUp();
        if (IsSkipped()) return;
        for (const char *f : {"board.job", "board.apt", "outline.gbr"})
            vtsupport::writeFile(dir.file(f),
                                 vtsupport::readFile(std::string(VELTO_TEST_FIXTURES) + "/net/" + f));
        vtsupport::writeFile(cfg.file("velto.ini"),
                             "[velto]\nVUBKGND=192,192,192\nTmpDir=" + dir.path() + "\n");
        program = privateProgramDir(dir.file("bin")) + "/velto";
    }
    void TearDown() override
    {
        netFreeLabels();
        netSetSelectionMode("NONE");
        netClearAck();
        gNetLink->closeClient();
        OpenInteractiveTest::TearDown();
    }

    // The viewer on the board with the link to 127.0.0.1 and the port, and more words.
    int runBoard(int port, const std::string &more = "")
    {
        return runViewer("\"velto\" " + dir.file("board.job") + " -client:127.0.0.1," + std::to_string(port) +
                         (more.empty() ? "" : " " + more));
    }
    // The viewer on the board without a link: messages are handed to it directly.
    int runBoardAlone() { return runViewer("\"velto\" " + dir.file("board.job")); }
    std::string logText() const { return vtsupport::readFile(dir.file("bin/veltonet.log")); }

    // Runs `then` at a wait of the loop once cond holds; until then each round lets the link's
    // timer poll (300 ms of the virtual clock) and gives the outside peer a few milliseconds of
    // real time. After the real time limit the test fails and the viewer is closed.
    static void whenTrue(std::function<bool()> cond, std::function<void()> then, int ms = 15000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        auto round = std::make_shared<std::function<void()>>();
        *round = [cond, then, end, round] {
            if (cond()) {
                then();
                *round = nullptr;  // the round no longer holds itself
                return;
            }
            if (std::chrono::steady_clock::now() > end) {
                ADD_FAILURE() << "the condition did not come true in time";
                PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
                *round = nullptr;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            tdAdvanceClock(NET_POLL_MS);
            tdWhenIdle(*round);
        };
        tdWhenIdle(*round);
    }
    static void whenDrawnOnBoard(std::function<void()> then)
    {
        whenTrue([] { return gJobLoaded && drawnPixels() > 50 && gDbPerUserUnit == 10000; }, then);
    }

    // Input to the view, handled before the call returns.
    static void rightClick(POINT pixel)
    {
        tdClick(gViewHwnd, pixel.x, pixel.y, TD_RIGHT);
        tdRunUntilIdle();
    }
    static void key(UINT vk)
    {
        SetFocus(gViewHwnd);
        tdKeyPress(vk);
        tdRunUntilIdle();
    }
};

}  // namespace nettest
