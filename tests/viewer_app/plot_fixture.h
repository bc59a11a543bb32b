// Layout libraries written with the layout database's writer, put into the layer table and
// plotted into a stream that the test reads back. Database units are 1e-4 inch (FORMAT 2.4,
// inch); the plot window is (0, 0) to (1000, 1000) unless a test sets another.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "common/color_table.h"
#include "common/gerber_reader.h"
#include "platform/sys/settings_dir.h"
#include "platform/testing/testdriver_gtest.h"
#include "platform/win/messagebox.h"
#include "tests/support/test_support.h"
#include "tests/viewer_app/plot_test_util.h"
#include "tests/viewer_display/render_fixture.h"
#include "viewer/app/plot.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/layer_table.h"
#include "viewer/data/ldb_read.h"
#include "viewer/data/loader.h"

class PlotFixture : public RenderFixture {
protected:
    void SetUp() override
    {
        tdSetFailureHandler(tdGtestFailure);
        tdInit();
        RenderFixture::SetUp();
        dir_ = vtsupport::makeTempDir("velto-plot-");
        ASSERT_FALSE(dir_.empty());
        // A settings directory of the test's own (plot.cfg lives there).
        const char *config = std::getenv("VELTO_CONFIG_DIR");
        savedConfig_ = config ? config : "";
        configDir_ = vtsupport::makeTempDir("velto-plot-config-");
        setenv("VELTO_CONFIG_DIR", configDir_.c_str(), 1);
        for (int i = 0; i < LAYERS; ++i) saved_[i] = gLayerTable[i];
        for (int i = 0; i < LAYERS; ++i) gLayerTable[i] = LayerEntry{};
        for (int i = 0; i < SLOTS; ++i) savedSlots_[i] = gApertureTable[i];
        for (int i = 0; i < SLOTS; ++i) gApertureTable[i] = HGLOBAL();
        for (int i = 0; i < 2; ++i) savedCustom_[i] = gCustomApertureTable[i];
        savedUnits_ = gAptUnits;
        savedFormat_ = gAptFormat;
        savedDivisor_ = gGbrCoordDivisor;
        savedArcRes_ = gArcResolution;
        appCopy(gAptUnits, sizeof gAptUnits, "inch");
        appCopy(gAptFormat, sizeof gAptFormat, "2.4");
        gGbrCoordDivisor = 10000;
        gArcResolution = 9.0;
        drawSetPickTolerance(10000);  // 150 database units
        clrInitTable();
        gPlotWindow = XtrRect{0, 0, 1000, 1000};
        gPlotWindowSet = 1;
        gFillMode = 1;
        gPoexCheckBits = 0;
    }
    void TearDown() override
    {
        if (lib_) GlobalUnlock(handle_);
        lib_ = nullptr;
        for (int i = 0; i < LAYERS; ++i) gLayerTable[i] = saved_[i];
        for (int i = 0; i < SLOTS; ++i) {
            if (gApertureTable[i]) GlobalFree(gApertureTable[i]);
            gApertureTable[i] = savedSlots_[i];
        }
        for (int i = 0; i < 2; ++i) gCustomApertureTable[i] = savedCustom_[i];
        appCopy(gAptUnits, sizeof gAptUnits, savedUnits_.c_str());
        appCopy(gAptFormat, sizeof gAptFormat, savedFormat_.c_str());
        gGbrCoordDivisor = savedDivisor_;
        gArcResolution = savedArcRes_;
        gPlotWindowSet = 0;
        gPoexCheckBits = APP_POEX_SELF_AND_REENTRANT;
        RenderFixture::TearDown();
        tdShutdown();
        if (savedConfig_.empty()) unsetenv("VELTO_CONFIG_DIR");
        else setenv("VELTO_CONFIG_DIR", savedConfig_.c_str(), 1);
        std::error_code ec;
        std::filesystem::remove_all(configDir_, ec);
        if (!std::getenv("VELTO_KEEP_PLOTS")) std::filesystem::remove_all(dir_, ec);
    }

    static void appCopy(char *out, size_t size, const char *in) { std::snprintf(out, size, "%s", in); }

    // Ends the library being written; its handle.
    HGLOBAL endLibrary()
    {
        ldbEndStructure();
        return ldbEndLibrary();
    }
    // Ends the library being written and makes it layer k (shown, top structure `top`).
    HGLOBAL toLayer(int k, COLORREF colour, int polarity = POLARITY_PAINT, int top = 1)
    {
        HGLOBAL lib = endLibrary();
        LayerEntry &l = gLayerTable[k];
        std::snprintf(l.path, sizeof l.path, "layer%d.gbr", k + 1);
        l.library = lib;
        l.topStructure = top;
        l.shown = 1;
        l.color = colour;
        l.polarity = polarity;
        return lib;
    }
    // A new library with its first structure.
    void library(const char *structureName = "0")
    {
        ASSERT_NE(ldbBeginLibrary("t.gbr"), nullptr);
        structure(structureName);
    }
    void arc(int32_t cx, int32_t cy, int32_t sx, int32_t sy, int32_t ex, int32_t ey, int32_t radius,
             int32_t width, bool clockwise)
    {
        ldbBeginArc();
        ldbSetHalfSize(radius);
        ldbSetWidth(width);
        ldbSetDatatype(1);
        if (clockwise) ldbSetClockwise();
        std::vector<int32_t> pts = {cx, cy, sx, sy, ex, ey};
        ASSERT_EQ(ldbAddCoords(1, pts.data(), 6), 0);
        ldbOrFlags(ELEM_APT_DRAWN);
        ldbEndElement();
    }
    void path(std::vector<int32_t> pts, int32_t width, int datatype = 1, int flags = ELEM_APT_DRAWN)
    {
        ldbBeginPath();
        ldbSetWidth(width);
        ldbSetDatatype(datatype);
        ASSERT_EQ(ldbAddCoords(1, pts.data(), int(pts.size())), 0);
        ldbOrFlags(flags);
        ldbEndElement();
    }
    void reference(const char *cell, int32_t x, int32_t y)
    {
        ldbBeginSref();
        ASSERT_EQ(ldbBeginStructure(cell), 0);
        std::vector<int32_t> pts = {x, y};
        ASSERT_EQ(ldbAddCoords(1, pts.data(), 2), 0);
        ldbEndElement();
    }
    // Changes the record (and, when kind is given, the kind) of element n (from 0) of a
    // structure of a finished library.
    template <typename Patch>
    void patch(HGLOBAL library, int structureNumber, int n, Patch change, int kind = 0)
    {
        GlobalLockGuard lock(library);
        LdbCursor c;
        LdbStructureRef s = ldbFindStructureRef(lock.get<LayoutLibrary>(), structureNumber);
        ASSERT_TRUE(static_cast<bool>(s));
        bool on = c.first(*s);
        for (int i = 0; i < n && on; ++i) on = c.next();
        ASSERT_TRUE(on) << "no element " << n;
        if (int32_t *r = c.recordInts()) change(r);
        if (kind) {
            auto &word = const_cast<uint32_t &>(c.entry().kindAperture);
            word = (word & ~0xFFu) | uint32_t(kind);
        }
    }
    // Sets the gap and rotation words of a thermal flash list.
    void thermalWords(HGLOBAL library, int structureNumber, int n, int32_t gap, int32_t rotation)
    {
        patch(library, structureNumber, n, [&](int32_t *r) {
            r[5] = gap;
            r[6] = rotation;
        });
    }

    // A custom aperture in slot 0 (D10): entry index e, its library's top structure, and the
    // orientation code.
    void customAperture(int slot, int entry, HGLOBAL lib, int top, int orientation)
    {
        HGLOBAL rec = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(ApertureRecord));
        auto *r = static_cast<ApertureRecord *>(GlobalLock(rec));
        *r = ApertureRecord{};
        r->inUse = 1;
        r->type = APT_CUSTOM;
        r->sizeY = entry;
        r->stringIndex = 0;
        GlobalUnlock(rec);
        gApertureTable[slot] = rec;
        gCustomApertureTable[entry] = CustomApertureEntry{};
        gCustomApertureTable[entry].library = lib;
        gCustomApertureTable[entry].topStructure = top;
        gCustomApertureTable[entry].orientation = orientation;
    }
    void apertureRecord(int slot, int type, int32_t x, int32_t y)
    {
        HGLOBAL rec = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(ApertureRecord));
        auto *r = static_cast<ApertureRecord *>(GlobalLock(rec));
        *r = ApertureRecord{};
        r->inUse = 1;
        r->type = type;
        r->sizeX = x;
        r->sizeY = y;
        r->stringIndex = -1;
        GlobalUnlock(rec);
        gApertureTable[slot] = rec;
    }

    std::string streamPath() const { return dir_ + "/plot.gds"; }
    // Writes the stream (with the settings of cfg, a path or null) and reads it back.
    plottest::Plot plot(const char *cfg = nullptr, int expect = 0)
    {
        EXPECT_EQ(plotWriteIntermediateFile(cfg, streamPath().c_str()), expect);
        return plottest::readPlot(streamPath());
    }
    // Compares the plot's text with the golden file of that name (VELTO_REGENERATE_GOLDEN=1
    // writes it instead).
    void golden(const plottest::Plot &p, const std::string &name)
    {
        ASSERT_TRUE(p.ok);
        const std::string file = std::string(VELTO_TEST_FIXTURES) + "/plot/" + name;
        const std::string got = plottest::text(p);
        const char *regen = std::getenv("VELTO_REGENERATE_GOLDEN");
        if (regen && regen[0] == '1') {
            vtsupport::writeFile(file, got);
            return;
        }
        EXPECT_EQ(got, vtsupport::readFile(file)) << name;
    }
    // plot.cfg in the settings directory from its lines; the viewer's name for it.
    const char *plotCfg(const std::string &lines)
    {
        vtsupport::writeFile(sysSettingsDir() + "/plot.cfg", lines);
        return "c:\\plot.cfg";
    }

    static constexpr int LAYERS = 8;
    static constexpr int SLOTS = 16;
    std::string dir_, configDir_, savedConfig_;
    LayerEntry saved_[LAYERS];
    HGLOBAL savedSlots_[SLOTS];
    CustomApertureEntry savedCustom_[2];
    std::string savedUnits_, savedFormat_;
    int32_t savedDivisor_ = 0;
    double savedArcRes_ = 0;
};
