// Shared set-up of the Open and layer-dialog tests: the test driver, a settings and work
// directory of its own, the program directory of the build (for zentrap, plovenk, molvek),
// the viewer's strings, and the Open fixtures copied where a test may change them.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/app_services.h"
#include "common/color_table.h"
#include "common/file_dialogs.h"
#include "data_test_util.h"
#include "loader_test_util.h"
#include "platform/sys/dynlib.h"
#include "platform/sys/files.h"
#include "platform/sys/strings.h"
#include "platform/testing/testdriver_gtest.h"
#include "platform/win/messagebox.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/job_file.h"
#include "viewer/data/layer_table.h"
#include "viewer/data/layout_db.h"
#include "viewer/data/open_gerber.h"

namespace opentest {

inline void copyText(char *out, size_t size, const std::string &text)
{
    std::snprintf(out, size, "%s", text.c_str());
}

class OpenTest : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        ASSERT_FALSE(dir.path().empty());
        setenv("VELTO_CONFIG_DIR", dir.path().c_str(), 1);
        const char *bin = std::getenv("VELTO_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        binDir = bin;
        gProgramDir = binDir.c_str();
        work = dir.path() + "/work";
        data = dir.path() + "/data";
        std::filesystem::create_directories(work);
        std::filesystem::create_directories(data);
        copyText(gWorkDir, sizeof gWorkDir, work);
        copyText(gSettingsIniPath, sizeof gSettingsIniPath, dir.file("velto.ini"));
        copyText(gLastWorkDir, sizeof gLastWorkDir, data);
        instance = GetModuleHandleA(nullptr);
        static const StringTableEntry STRINGS[] = {
            {3, "VELTO"}, {212, "Open GBR File"}, {213, "Layer Table"}};
        sysRegisterStringTable(instance, STRINGS, 3);
        clrInitTable();
        gCmdLineFiles = 0;
        gGerberFileCount = 0;
        gCmdLineFormat = APP_FORMAT_UNSET;
        gJobPath[0] = gPrevJobPath[0] = gJobDir[0] = 0;
        gAptPath[0] = 0;
        lyrClearTable();
        lyrClearMissingFiles();
        std::error_code ec;
        previousDir = std::filesystem::current_path(ec).string();
    }
    void TearDown() override
    {
        // The layer table's own clear leaves what the loader made.
        ldbFreeAll();
        for (LayerEntry &e : gLayerTable) {
            e.library = HGLOBAL();
            e.topStructure = 0;
        }
        datatest::closeApertureTables();
        std::error_code ec;
        if (!previousDir.empty()) std::filesystem::current_path(previousDir, ec);
        lyrClearTable();
        gProgramDir = "";
        gWorkDir[0] = 0;
        gJobPath[0] = gPrevJobPath[0] = gJobDir[0] = 0;
        gCmdLineFiles = 0;
        gGerberFileCount = 0;
        unsetenv("VELTO_CONFIG_DIR");
        TdTest::TearDown();
    }
    // Copies a fixture of tests/fixtures/open into the data directory (under another name
    // when given) and returns its path.
    std::string put(const std::string &fixture, const std::string &as = "", const std::string &in = "")
    {
        std::string target = (in.empty() ? data : in) + "/" + (as.empty() ? fixture : as);
        datatest::writeFile(target, datatest::readFile(datatest::fixture("open/" + fixture)));
        return target;
    }
    // The next Open dialog answers with these files, the filter given.
    void choose(const std::vector<std::string> &files, int filter)
    {
        std::string value;
        for (const std::string &f : files) value += (value.empty() ? "" : "\n") + f;
        dlgSetFilterIndex(filter);
        tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, true, value);
    }
    // Answers the next message box with OK and keeps its text.
    void expectBox()
    {
        tdAnswerNextMessageBoxWith([this](const TdMessageBox &box) {
            boxes.push_back(box);
            return IDOK;
        });
    }
    int open()
    {
        char jobPath[260] = "";
        int r = opnOpenGerberFiles(instance, HWND(), jobPath);
        lastJobBuffer = jobPath;
        return r;
    }

    vtsupport::TempDir dir;
    std::string binDir, work, data, previousDir, lastJobBuffer;
    HINSTANCE instance;
    std::vector<TdMessageBox> boxes;
};

}  // namespace opentest
