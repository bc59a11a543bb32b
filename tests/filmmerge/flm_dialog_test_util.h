// Helpers of the film merge program's dialog tests: a job of three RS-274D layers in a private
// directory, the program's state put back between tests, and small ways of driving controls.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "film_test_util.h"
#include "filmmerge/flm_app.h"
#include "filmmerge/flm_layers_dlg.h"
#include "filmmerge/flm_merge_dlg.h"
#include "filmmerge/flm_scan.h"
#include "filmmerge/flm_start_dlg.h"
#include "platform/testing/testdriver_gtest.h"

// The bodies of the fixture's three layers (each file ends with M02*).
inline const char *const FLM_BODIES[3] = {"G54D10*\r\nX0Y0D02*\r\nX100Y0D01*\r\n", "G54D11*\r\nX5Y5D03*\r\n",
                                          "G54D12*\r\nX9Y9D03*\r\n"};

class FlmDialogTest : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        ASSERT_FALSE(dir.path().empty());
        cfg = dir.file("cfg");
        std::filesystem::create_directory(cfg);
        setenv("VELTO_CONFIG_DIR", cfg.c_str(), 1);
        const char *bin = std::getenv("VELTO_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        gFlmProgramDir = bin;
        flmRegisterResources(AfxGetResourceHandle());
        theApp.m_jobPath[0] = '\0';
        theApp.m_flatMode = 0;
        theApp.m_keepInputsDefault = 1;
        theApp.m_jobFromCommandLine = 0;
        theApp.m_exitFlag = 1;
        gFlatMode = 0;
        gFilmInputs = FilmInputs();
        gMergeState = FilmMergeState();
        gFilmJob.Free();
        gFilmJob.films.clear();
        gFilmJob.jobPath.clear();
        gFilmJob.outputType = FLM_OUT_RS274D;
    }
    void TearDown() override
    {
        gFilmJob.Free();
        gFlmProgramDir.clear();
        gFlatMode = 0;
        TdTest::TearDown();
    }

    // Three layer files a.gbr, b.gbr, c.gbr and a job listing them, with extra lines for
    // [General] and extra sections after the layers.
    std::string writeJob(const std::string &general = "", const std::string &sections = "",
                         const std::string &name = "board.job")
    {
        const char *names[3] = {"a.gbr", "b.gbr", "c.gbr"};
        for (int k = 0; k < 3; k++)
            vtsupport::writeFile(dir.file(names[k]), std::string(FLM_BODIES[k]) + "M02*\r\n");
        vtsupport::writeFile(dir.file("board.apt"), "D10,C,0.010\r\nD11,C,0.020\r\nD12,R,0.010,0.020\r\n");
        std::string job = "[General]\r\nlayers=layer1,layer2,layer3\r\naptfile=" + dir.file("board.apt") +
                          "\r\n" + general + "\r\n";
        for (int k = 0; k < 3; k++)
            job += "[layer" + std::to_string(k + 1) + "]\r\nlayer=" + std::to_string(k + 1) + "," +
                   dir.file(names[k]) + "\r\n";
        job += sections;
        vtsupport::writeFile(dir.file(name), job);
        return dir.file(name);
    }

    // The application's run as the program does it; the exit code.
    int runApp(const std::string &args)
    {
        cmdline = args;
        theApp.m_lpCmdLine = cmdline.c_str();
        EXPECT_FALSE(theApp.InitInstance());
        return theApp.ExitInstance();
    }

    vtsupport::TempDir dir;
    std::string cfg;
    std::string cmdline;
};

inline HWND item(HWND d, int id) { return GetDlgItem(d, id); }

inline std::string textOf(HWND d, int id)
{
    char buf[1024] = {};
    GetDlgItemTextA(d, id, buf, sizeof buf);
    return buf;
}

inline void setText(HWND d, int id, const std::string &text) { SetDlgItemTextA(d, id, text.c_str()); }

// A click as the button gives it (nothing happens on a disabled button).
inline void click(HWND d, int id) { SendMessageA(item(d, id), BM_CLICK, 0, 0); }

inline void notify(HWND d, int id, int code)
{
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(id, code), (LPARAM)item(d, id).id);
}

inline std::vector<std::string> listLines(HWND d, int id)
{
    std::vector<std::string> out;
    int n = (int)SendDlgItemMessageA(d, id, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; i++) {
        char buf[1024] = {};
        SendDlgItemMessageA(d, id, LB_GETTEXT, i, (LPARAM)buf);
        out.emplace_back(buf);
    }
    return out;
}

inline void selectLine(HWND d, int id, int index)
{
    SendDlgItemMessageA(d, id, LB_SETCURSEL, index, 0);
    notify(d, id, LBN_SELCHANGE);
}

// A double click on the input list's line.
inline void doubleClickInput(HWND d, int index)
{
    SendDlgItemMessageA(d, IDC_FLM_INPUT_LIST, LB_SETCURSEL, index, 0);
    notify(d, IDC_FLM_INPUT_LIST, LBN_DBLCLK);
}

inline bool enabled(HWND d, int id) { return IsWindowEnabled(item(d, id)) != FALSE; }
