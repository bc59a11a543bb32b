// Support for the drill output and report tests: a private program and output directory,
// aperture records with drill data, Gerber layers loaded by the real loader, and the message
// boxes the run shows, caught.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/app_services.h"
#include "platform/sys/memory.h"
#include "platform/win/messagebox.h"
#include "tests/support/test_support.h"
#include "tests/viewer_app/app_test_util.h"
#include "tests/viewer_data/loader_test_util.h"
#include "viewer/app/drill.h"
#include "viewer/app/report.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/job_file.h"
#include "viewer/data/keyword_db.h"
#include "viewer/data/layer_table.h"
#include "viewer/data/layout_db.h"
#include "viewer/data/loader.h"

namespace apptest {

class DrillReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetApp(cfg.path());
        programDir = dir.file("program");
        outDir = dir.file("out");
        std::filesystem::create_directories(programDir);
        std::filesystem::create_directories(outDir);
        gProgramDir = programDir.c_str();
        resetCopy(gOutDir, outDir);
        ldbFreeAll();
        ldbInit();
        clearLayers();
        aptFreeTables();
        aptClearTables();
        datatest::setPlainApertureFormat();
        std::snprintf(gJobPath, sizeof gJobPath, "%s", dir.file("board.job").c_str());
        std::snprintf(gAptPath, sizeof gAptPath, "%s", dir.file("board.apt").c_str());
        savedHook = sysSetMessageBoxHook([this](HWND, const char *text, const char *, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
        savedClock = gRptLocalTime;
    }
    void TearDown() override
    {
        gRptLocalTime = savedClock;
        sysSetMessageBoxHook(savedHook);
        ldbFreeAll();
        clearLayers();
        datatest::closeApertureTables();
        gProgramDir = "";
        gOutDir[0] = '\0';
        gJobPath[0] = gAptPath[0] = '\0';
    }

    static void clearLayers()
    {
        lyrClearTable();
        for (LayerEntry &e : gLayerTable) {
            e.library = HGLOBAL();
            e.needsLoad = 0;
            e.topStructure = 0;
        }
    }

    // D-code `dcode` of the type and sizes (aperture units) with its tool and drill diameter.
    static void setAperture(int dcode, const char *type, double x, double y, int tool, double drill)
    {
        aptSetRecord(HWND(), dcode - 10, type, x, y, nullptr);
        GlobalLockGuard lock(gApertureTable[dcode - 10]);
        ApertureRecord *r = lock.get<ApertureRecord>();
        ASSERT_NE(r, nullptr);
        r->tool = tool;
        r->drillSize = aptScaled(drill);
    }

    // Writes a Gerber file and makes it layer `index`, shown, to be loaded.
    std::string addLayer(int index, const std::string &relPath, const std::string &text)
    {
        const std::string path = dir.file(relPath);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        vtsupport::writeFile(path, text);
        std::snprintf(gLayerTable[index].path, LAYER_PATH_BYTES, "%s", path.c_str());
        gLayerTable[index].needsLoad = 1;
        gLayerTable[index].shown = 1;
        gLayerTable[index].polarity = POLARITY_PAINT;
        return path;
    }

    void load() { ASSERT_EQ(ldrLoadAllLayers(HINSTANCE(), HWND()), 0); }

    std::string out(const std::string &name) const { return outDir + "/" + name; }

    // The shipped template of that name, put into the private program directory.
    void installShippedTemplate(const char *name)
    {
        vtsupport::writeFile(programDir + "/" + name, vtsupport::readFile(std::string(VELTO_TEST_SOURCE_DIR) +
                                                                          "/viewer/app/templates/" + name));
    }
    void writeTemplate(const char *name, const std::string &text)
    {
        vtsupport::writeFile(programDir + "/" + name, text);
    }

    vtsupport::TempDir cfg, dir;
    std::string programDir, outDir;
    std::vector<std::string> boxes;
    SysMessageBoxHook savedHook;
    void (*savedClock)(SYSTEMTIME *) = nullptr;
};

}  // namespace apptest
