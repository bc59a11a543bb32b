// mirrolt pumps the progress dialog it is given, so that the dialog's Cancel (which sets
// the flag mirrolt got) stops the conversion; without a dialog nothing is pumped.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/kdv_writer.h"
#include "platform/sys/dynlib.h"
#include "platform/win/window.h"
#include "tests/support/test_support.h"

namespace {

// Runs the converter with a window of the test's own in place of the progress dialog and checks
// whether messages queued for that window get handled during the run. The window procedure counts
// presses and raises the cancel flag through globals, since it is a plain function that can't see
// the test object. The press is posted before the run starts, so it takes effect only if the
// converter pumps messages itself. SetUp resets the count and TearDown clears the flag pointer, so
// nothing carries over between tests.
typedef int32_t (*Entry)(int argc, char **argv, int32_t dialog, int32_t *cancel);

constexpr UINT MSG_PRESS_CANCEL = WM_USER + 7;
// Points at a local variable of the running test, so it is valid only while that test's body runs.
int32_t *gCancelFlag = nullptr;
int gPressed = 0;

// Handles the press itself and leaves all other messages, those of window creation included, to
// the default procedure.
LRESULT dialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == MSG_PRESS_CANCEL) {
        gPressed++;
        if (gCancelFlag) *gCancelFlag = 1;
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class MirroltPump : public ::testing::Test {
protected:
    vtsupport::TempDir tmp{"mirrolt-pump-"};
    std::string dir, kdvPath, gdsPath;
    HMODULE module;
    Entry entry = nullptr;
    HWND dialog;

    void SetUp() override
    {
        ASSERT_TRUE(tmp.ok());
        dir = tmp.path();
        kdvPath = dir + "/job.kdv";
        gdsPath = dir + "/job.gds";
        const char *bin = std::getenv("VELTO_BIN_DIR");
        ASSERT_NE(bin, nullptr) << "VELTO_BIN_DIR is not set";
        std::string lib = std::string(bin) + "/mirrolt.so";
        module = LoadLibraryA(lib.c_str());
        ASSERT_TRUE(module) << "cannot load " << lib;
        entry = (Entry)GetProcAddress(module, MAKEINTRESOURCEA(1));
        ASSERT_NE(entry, nullptr);

        WNDCLASSA wc{};
        wc.lpfnWndProc = dialogProc;
        wc.lpszClassName = "MirroltPumpTest";
        RegisterClassA(&wc);
        dialog = CreateWindowExA(0, "MirroltPumpTest", "Progress", 0, 0, 0, 200, 100, HWND(), HMENU(),
                                 HINSTANCE(), nullptr);
        ASSERT_TRUE(dialog);
        // The counter is global and would otherwise still hold the press from an earlier test.
        gPressed = 0;

        kdv::gdsCloseAll();
        kdv::gGdsWriter.mode = 0;
        ASSERT_EQ(kdv::gdsOpenLibraryByUnit(kdvPath.c_str(), "MM", 0.001, "", 0), 0);
        ASSERT_EQ(kdv::gdsBeginStructure("TOP"), 0);
        int32_t pts[8] = {0, 0, 1000, 0, 1000, 1000, 0, 1000};
        ASSERT_EQ(kdv::gdsWriteBoundary(pts, 4, 1, 0, 0, 0, nullptr), 0);
        ASSERT_EQ(kdv::gdsEndStructure(), 0);
        ASSERT_EQ(kdv::gdsCloseLibrary(), 0);
    }
    void TearDown() override
    {
        // Cleared before the window is destroyed, because the test's flag no longer exists and a
        // late message would write to it.
        gCancelFlag = nullptr;
        if (dialog) DestroyWindow(dialog);
        kdv::gdsCloseAll();
        if (module) FreeLibrary(module);
    }
    int call(int32_t dialogId, int32_t *cancel)
    {
        std::vector<std::string> args = {"mirrolt.so", kdvPath, "-o:" + gdsPath};
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        return entry((int)args.size(), argv.data(), dialogId, cancel);
    }
};

TEST_F(MirroltPump, CancelPressedInTheDialogStopsTheRun)
{
    int32_t cancel = 0;
    gCancelFlag = &cancel;
    // Posting only queues the message, whereas sending it would call dialogProc at once and prove
    // nothing about pumping.
    ASSERT_TRUE(PostMessageA(dialog, MSG_PRESS_CANCEL, 0, 0));
    EXPECT_LT(call((int32_t)dialog.id, &cancel), 0);
    EXPECT_EQ(gPressed, 1);
    EXPECT_EQ(cancel, 1);
    EXPECT_FALSE(std::filesystem::exists(gdsPath));
}

TEST_F(MirroltPump, SilentRunPumpsNothing)
{
    int32_t cancel = 0;
    gCancelFlag = &cancel;
    ASSERT_TRUE(PostMessageA(dialog, MSG_PRESS_CANCEL, 0, 0));
    EXPECT_EQ(call(0, &cancel), 0);
    // The same message is waiting here, but with dialog 0 it stays in the queue: the flag remains
    // 0 and the run completes.
    EXPECT_EQ(gPressed, 0);
    EXPECT_TRUE(std::filesystem::exists(gdsPath));
}

}  // namespace
