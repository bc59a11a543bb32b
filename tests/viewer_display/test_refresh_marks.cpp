// The marks' refresh with normal display and no display marks takes one re-derive walk where
// the full refresh takes a re-derive, the display walk and a re-derive: on corpus boards, the
// generated large layer and fixtures, both leave every element's kind, aperture, marks and
// sizes and every structure's box the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tests/bench/big_layer.h"
#include "tests/support/test_support.h"
#include "tests/viewer_data/job_open_util.h"
#include "viewer/data/ldb_read.h"
#include "viewer/display/display_api.h"
#include "viewer/display/select_engine.h"

namespace {

// Every entry's kind and aperture word and its record's header words (marks, sizes, types),
// and every structure's box, of each library the layers and custom apertures hold.
std::vector<uint32_t> markState()
{
    std::vector<uint32_t> out;
    std::set<uint32_t> seen;
    auto library = [&](HGLOBAL handle) {
        if (!handle || !seen.insert(handle.id).second) return;
        GlobalLockGuard lock(handle);
        auto *lib = lock.get<LayoutLibrary>();
        if (!lib) return;
        for (int n = 1; n <= lib->structureCount; ++n)
            if (LdbStructureRef s = ldbFindStructureRef(lib, n))
                for (int32_t v : s->bbox) out.push_back(static_cast<uint32_t>(v));
        LdbCursor c;
        for (bool on = c.firstOfLibrary(lib); on; on = c.next()) {
            // The stream's structure heads and end carry no element record.
            if (c.kind() == LDB_BGNSTR || c.kind() == LDB_ENDLIB) continue;
            out.push_back(c.entry().kindAperture);
            const int32_t *rec = c.recordInts();
            if (!rec) continue;
            const int header = c.kind() == LDB_ENDGROUP ? 4 : (rec[0] & 0xFFFF);
            for (int i = 0; i < header && i < 16; ++i) out.push_back(static_cast<uint32_t>(rec[i]));
        }
    };
    for (const LayerEntry &l : gLayerTable) library(l.library);
    for (int i = 0; i < gCustomApertureCount && i < APT_CUSTOM_MAX; ++i)
        library(gCustomApertureTable[i].library);
    return out;
}

enum class Before { Nothing, DarkMode };

class RefreshMarks : public ::testing::Test {
protected:
    vtsupport::TempDir tmp{"refresh-marks-"};
    std::string job;
    int savedMode = 0, savedFire = 0;

    void SetUp() override
    {
        ASSERT_TRUE(tmp.ok());
        savedMode = gMode274;
        savedFire = gFire9000;
    }
    void TearDown() override
    {
        gMode274 = savedMode;
        gFire9000 = savedFire;
    }

    // The job zentrap makes of the files.
    void makeJob(const std::vector<std::string> &files)
    {
        const char *bin = std::getenv("VELTO_BIN_DIR");
        std::vector<std::string> argv{std::string(bin ? bin : VELTO_TEST_BIN_DIR) + "/zentrap"};
        argv.insert(argv.end(), files.begin(), files.end());
        job = tmp.path() + "/z.job";
        for (const std::string &a : {std::string("-job"), job, std::string("-apt"), tmp.path() + "/z.apt"})
            argv.push_back(a);
        ASSERT_EQ(vtsupport::runTool(argv, tmp.path() + "/zentrap.txt"), 0)
            << vtsupport::readFile(tmp.path() + "/zentrap.txt");
    }

    // The marks after loading the job and refreshing them, by the one walk or the full refresh.
    std::vector<uint32_t> refreshed(bool full, Before before, int fire)
    {
        EXPECT_EQ(vtOpenJobForDriver(job.c_str(), nullptr), 0);
        EXPECT_EQ(ldrLoadAllLayers(HINSTANCE(), HWND()), 0);
        gFire9000 = 0;
        gMode274 = 0;
        if (before == Before::DarkMode) {
            // Marks left by a dark display: the normal display that follows has them to clear.
            gMode274 = 1;
            selRefreshMarksInFull();
            gMode274 = 0;
        }
        gFire9000 = fire;
        if (full) selRefreshMarksInFull();
        else selRefreshMarks();
        std::vector<uint32_t> state = markState();
        vtCloseJobForDriver();
        return state;
    }

    void expectSame(Before before, int fire)
    {
        const std::vector<uint32_t> full = refreshed(true, before, fire);
        const std::vector<uint32_t> quick = refreshed(false, before, fire);
        ASSERT_FALSE(full.empty());
        ASSERT_EQ(full.size(), quick.size());
        size_t differ = 0;
        while (differ < full.size() && full[differ] == quick[differ]) ++differ;
        EXPECT_EQ(differ, full.size()) << "first difference at word " << differ << " of " << full.size();
    }

    void expectSameInEveryMode()
    {
        for (int fire : {0, 1}) {
            SCOPED_TRACE(fire);
            expectSame(Before::Nothing, fire);
        }
        expectSame(Before::DarkMode, 0);
    }
};

TEST_F(RefreshMarks, CorpusBoardsKeepEveryMark)
{
    if (vtsupport::corpusDir().empty()) GTEST_SKIP() << vtsupport::corpusAbsent();
    for (const char *board : {"arduino-uno/arduino-uno", "8bit-mixtape/mixtape"}) {
        SCOPED_TRACE(board);
        const std::string base = vtsupport::corpusDir() + "/boards/tracespace/" + board;
        std::vector<std::string> files;
        for (const char *ext : {".cmp", ".sol", ".plc", ".stc", ".sts", ".gko", ".gtl", ".gbl", ".gto",
                                ".gbo", ".gts", ".gbs", ".gml", ".gtp"})
            if (vtsupport::exists(base + ext)) files.push_back(base + ext);
        ASSERT_GE(files.size(), 6u);
        makeJob(files);
        expectSameInEveryMode();
    }
}

TEST_F(RefreshMarks, GeneratedLargeLayerKeepsEveryMark)
{
    const std::string layer = tmp.path() + "/big.gbr";
    ASSERT_TRUE(vtbench::writeBigLayer(layer));
    makeJob({layer});
    expectSame(Before::Nothing, 0);
}

TEST_F(RefreshMarks, FixturesWithMacrosRegionsAndRepeatsKeepEveryMark)
{
    std::vector<std::string> files;
    for (const char *f : {"apertures.gbr", "macros.gbr", "region_arcs.gbr", "polarity_sr.gbr",
                          "clear_first.gbr", "repeat_then_polarity.gbr", "negative_image.gbr"})
        files.push_back(std::string(VELTO_TEST_FIXTURES) + "/zentrap/" + f);
    makeJob(files);
    expectSameInEveryMode();
}

}  // namespace
