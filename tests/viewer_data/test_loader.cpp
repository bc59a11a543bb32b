// Layer loader: small Gerber files loaded as layers, checked element by element in the
// libraries the loader writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data_test_util.h"
#include "layout_dump.h"
#include "loader_test_util.h"
#include "platform/sys/memory.h"
#include "platform/win/messagebox.h"
#include "tests/support/test_support.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/layer_table.h"
#include "viewer/data/layout_db.h"
#include "viewer/data/loader.h"

namespace {

// The loader works on global tables, so the fixture brings them to the same state before and after
// each test. A test fills table entries with addLayer, runs the loader and reads the resulting
// library back through structureEntries and kinds.
class Loader : public ::testing::Test {
protected:
    vtsupport::TempDir tmp{"loader-"};
    std::string dir;
    // Texts of the message boxes the loader tried to show, in order.
    std::vector<std::string> boxes;
    SysMessageBoxHook oldHook;

    void SetUp() override
    {
        ASSERT_TRUE(tmp.ok());
        dir = tmp.path();
        // Libraries left by an earlier test go first, while clearLayers only forgets their
        // handles.
        ldbFreeAll();
        ldbInit();
        clearLayers();
        gCustomApertureCount = 0;
        datatest::setPlainApertureFormat();
        // No dialog may open in a test run: the hook notes the text and answers IDOK. It captures
        // `this`, so it has to be taken out before the fixture is destroyed.
        oldHook = sysSetMessageBoxHook([this](HWND, const char *text, const char *, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
    }
    // The table's own clear leaves the load results; a fresh test starts from none.
    static void clearLayers()
    {
        lyrClearTable();
        // The library handles are dropped here, not freed. Both callers run ldbFreeAll beforehand.
        for (LayerEntry &e : gLayerTable) {
            e.library = HGLOBAL();
            e.needsLoad = 0;
            e.topStructure = 0;
        }
    }

    void TearDown() override
    {
        // The old hook returns first, so nothing can call into this fixture afterwards.
        sysSetMessageBoxHook(oldHook);
        ldbFreeAll();
        clearLayers();
    }

    // Writes a file and makes it layer entry `index` needing load.
    std::string addLayer(int index, const std::string &name, const std::string &text)
    {
        const std::string path = dir + "/" + name;
        datatest::writeFile(path, text);
        // snprintf cuts a path that does not fit in LAYER_PATH_BYTES, and the table would then
        // name another file than the one written.
        std::snprintf(gLayerTable[index].path, LAYER_PATH_BYTES, "%s", path.c_str());
        gLayerTable[index].needsLoad = 1;
        gLayerTable[index].shown = 1;
        return path;
    }

    // Entries of the structure named `name` (the BGNSTR excluded).
    std::vector<DumpEntry> structureEntries(HGLOBAL library, const std::string &name)
    {
        // Works in two passes: the structure table gives the place of the begin entry for the
        // name, then the dump of the whole library is cut down to what follows that entry. A name
        // that is not found and a structure without elements both give an empty list.
        LayoutLibrary *lib = static_cast<LayoutLibrary *>(GlobalLock(library));
        std::vector<DumpEntry> all = dumpEntries(lib);
        std::vector<DumpEntry> out;
        HGLOBAL block;
        int index = -1;
        // Structure numbers start at 1. If a name occurs more than once, the last defined one
        // wins.
        for (int n = 1; n <= lib->structureCount; ++n) {
            LayoutStructure *s = ldbFindStructure(lib, n);
            if (s && name == s->name && !s->undefined) {
                // Block and index are copied out because `s` points into a block that is unlocked
                // at the end of the round.
                block = s->elementBlock;
                index = s->elementIndex;
            }
            // ldbFindStructure leaves the block locked for its caller, so each structure found
            // needs its own unlock, matching or not.
            if (s) GlobalUnlock(s->block);
        }
        GlobalUnlock(library);
        bool inside = false;
        for (const DumpEntry &e : all) {
            if (e.kind == LDB_BGNSTR || e.kind == LDB_ENDLIB) {
                // Any begin entry switches the copying on or off: on for the one looked for, off
                // for the next. With no match the index is still -1 and nothing is copied.
                inside = e.elementBlock == block && e.index == index;
                continue;
            }
            if (inside) out.push_back(e);
        }
        return out;
    }

    // Joins the kind names with single spaces, so a whole structure can be compared with one
    // string; no entries give "".
    static std::string kinds(const std::vector<DumpEntry> &entries)
    {
        std::string s;
        for (const DumpEntry &e : entries) s += (s.empty() ? "" : " ") + dumpKindName(e.kind);
        return s;
    }
};

TEST_F(Loader, ConnectedDrawsBecomeOnePath)
{
    // D02 moves, D01 draws. The first two draws join at (100, 0) and share a path of three points;
    // the move back to (0, 0) begins the second path.
    addLayer(0, "a.gbr", "D10*\nX0Y0D02*\nX100Y0D01*\nX100Y100D01*\nX0Y0D02*\nX500Y500D01*\nM02*\n");
    ASSERT_EQ(ldrLoadAllLayers(HINSTANCE(), HWND()), 0);
    ASSERT_TRUE(gLayerTable[0].library);
    EXPECT_EQ(gLayerTable[0].needsLoad, 0);
    auto e = structureEntries(gLayerTable[0].library, "0");
    ASSERT_EQ(kinds(e), "PATH PATH");
    EXPECT_EQ(dumpRecordPoints(e[0]), (std::vector<int32_t>{0, 0, 100, 0, 100, 100}));
    EXPECT_EQ(dumpRecordPoints(e[1]), (std::vector<int32_t>{0, 0, 500, 500}));
    // Aperture slots count from D10, so D10 is slot 0 and D11 slot 1.
    EXPECT_EQ(e[0].aperture, 0);
    EXPECT_EQ(gAptUsed[0], 1);
    // gLayerGroup is indexed by layer number from 1, so [1] belongs to table entry 0. A plain file
    // on its own has -1 there.
    EXPECT_EQ(gLayerGroup[1], -1);
    EXPECT_EQ(gLoadedPlainCount, 1);
}

TEST_F(Loader, ApertureChangeEndsChain)
{
    addLayer(0, "a.gbr", "D10*\nX0Y0D02*\nX100Y0D01*\nD11*\nX200Y0D01*\nM02*\n");
    ASSERT_EQ(ldrLoadAllLayers(HINSTANCE(), HWND()), 0);
    auto e = structureEntries(gLayerTable[0].library, "0");
    ASSERT_EQ(kinds(e), "PATH PATH");
    EXPECT_EQ(e[0].aperture, 0);
    EXPECT_EQ(e[1].aperture, 1);
    // No move precedes this draw: the new path takes over the point where the old one stopped.
    EXPECT_EQ(dumpRecordPoints(e[1]), (std::vector<int32_t>{100, 0, 200, 0}));
}

TEST_F(Loader, ArcInChainMakesContourGroup)
{
    addLayer(0, "a.gbr",
             "D10*\nG75*\nX0Y0D02*\nG01X1000Y0D01*\nG03X0Y1000I-1000J0D01*\nG01X0Y2000D01*\nM02*\n");
    ASSERT_EQ(ldrLoadAllLayers(HINSTANCE(), HWND()), 0);
    auto e = structureEntries(gLayerTable[0].library, "0");
    // The chain cannot be one path because of the arc, so its three pieces are kept together by a
    // group.
    ASSERT_EQ(kinds(e), "BEGINGROUP PATH ARC PATH ENDGROUP");
    EXPECT_EQ(dumpRecordPoints(e[2]), (std::vector<int32_t>{0, 0, 1000, 0, 0, 1000}));
}

TEST_F(Loader, LoneArcCentreRadiusAndCode)
{
    addLayer(0, "a.gbr", "D10*\nG75*\nX1000Y0D02*\nG03X0Y1000I-1000J0D01*\nM02*\n");
    ASSERT_EQ(ldrLoadAllLayers(HINSTANCE(), HWND()), 0);
    auto e = structureEntries(gLayerTable[0].library, "0");
    // The same arc with no draws joined to it stands alone, without group entries.
    ASSERT_EQ(kinds(e), "ARC");
    EXPECT_EQ(dumpRecordPoints(e[0]), (std::vector<int32_t>{0, 0, 1000, 0, 0, 1000}));
    // Int 3 of an arc record is the radius; the high half of int 1 holds the arc code.
    EXPECT_EQ(e[0].record[3], 1000);
    EXPECT_EQ(uint32_t(e[0].record[1]) >> 16, 0x1u);
}

TEST_F(Loader, FlashesShareAListUntilAMove)
{
    std::string g = "D10*\n";
    // Ten flashes at x = 0 to 90, which make one list of ten points, or 20 ints.
    for (int k = 0; k < 10; ++k) g += "X" + std::to_string(k * 10) + "Y0D03*\n";
    g += "X0Y50D02*\nX10Y50D03*\nM02*\n";
    addLayer(0, "a.gbr", g);
    ASSERT_EQ(ldrLoadAllLayers(HINSTANCE(), HWND()), 0);
    auto e = structureEntries(gLayerTable[0].library, "0");
    // The aperture stays D10 throughout, so it is the D02 move alone that ends the first list.
    ASSERT_EQ(kinds(e), "FLASHES FLASHES");
    EXPECT_EQ(dumpRecordPoints(e[0]).size(), 20u);
    EXPECT_EQ(dumpRecordPoints(e[1]), (std::vector<int32_t>{10, 50}));
}

TEST_F(Loader, StepRepeatBlocksGetTheirOwnStructures)
{
    // Two blocks with the same counts, data after the end of repetition, a block opened
    // while another is open.
    addLayer(0, "top.gbr",
             "%FSLAX24Y24*%\n%ADD10C,0.01*%\nD10*\nX0Y0D03*\n"
             "%SRX3Y2I1.0J0.5*%\nX100Y0D03*\n%SRX1Y1I0J0*%\nX200Y0D03*\n"
             "%SRX3Y2I1.0J0.5*%\nX300Y0D03*\n%SRX2Y2I0.1J0.1*%\nX400Y0D03*\nM02*\n");
    ASSERT_EQ(ldrLoadAllLayers(HINSTANCE(), HWND()), 0);
    const HGLOBAL lib = gLayerTable[0].library;
    auto top = structureEntries(lib, "0");
    // Data after a repeat block does not go back into the same structure. The structure ends with
    // an SREF to a run structure that takes the rest, so the file becomes a chain from "0" over
    // run_1 and run_2 to run_3.
    ASSERT_EQ(kinds(top), "FLASHES AREF SREF");
    // Four decimals make 1.0 equal to 10000 units. The vectors span the whole array: 3 columns of
    // 10000 give 30000 and 2 rows of 5000 give 10000.
    EXPECT_EQ(dumpRecordPoints(top[1]), (std::vector<int32_t>{0, 0, 30000, 0, 0, 10000}));
    // The name is made of the file name, the columns, the rows and a running number. That number
    // keeps the two 3 by 2 blocks apart as _1 and _2.
    EXPECT_EQ(kinds(structureEntries(lib, "top.gbr_3_2_1")), "FLASHES") << dumpLibrary(lib);
    auto run1 = structureEntries(lib, "top.gbr_run_1");
    ASSERT_EQ(kinds(run1), "FLASHES AREF SREF");
    EXPECT_EQ(dumpRecordPoints(run1[0]), (std::vector<int32_t>{200, 0}));
    EXPECT_EQ(dumpRecordPoints(structureEntries(lib, "top.gbr_3_2_2")[0]), (std::vector<int32_t>{300, 0}));
    // The second block replaced the open one instead of nesting inside it.
    auto run2 = structureEntries(lib, "top.gbr_run_2");
    // Nothing is drawn between the replaced block and the new one, so this run holds just the
    // array and the reference to the next run.
    ASSERT_EQ(kinds(run2), "AREF SREF");
    EXPECT_EQ(dumpRecordPoints(structureEntries(lib, "top.gbr_2_2_3")[0]), (std::vector<int32_t>{400, 0}));
    // The file ends with the last block still open, which leaves nothing for the final run.
    EXPECT_EQ(kinds(structureEntries(lib, "top.gbr_run_3")), "");
    const LayoutLibrary *l = static_cast<const LayoutLibrary *>(GlobalLock(lib));
    for (int n = 1; n <= l->structureCount; ++n) {
        LayoutStructure *st = ldbFindStructure(const_cast<LayoutLibrary *>(l), n);
        // An empty list above could also mean a missing structure. This loop shows that each
        // structure in the table, the last run included, was really defined.
        EXPECT_EQ(st->undefined, 0) << n;
        GlobalUnlock(st->block);
    }
    GlobalUnlock(lib);
    EXPECT_EQ(gLayerTable[0].topStructure, 1);
}

TEST_F(Loader, RegionContoursAreClosed)
{
    addLayer(0, "a.gbr",
             "%FSLAX24Y24*%\n%ADD10C,0.01*%\nD10*\nG36*\nX0Y0D02*\nX100Y0D01*\nX100Y100D01*\n"
             "X500Y500D02*\nX600Y500D01*\nX600Y600D01*\nG37*\nX0Y0D02*\nM02*\n");
    ASSERT_EQ(ldrLoadAllLayers(HINSTANCE(), HWND()), 0);
    auto e = structureEntries(gLayerTable[0].library, "0");
    // The D02 inside the region starts a second contour, so there is one path for each.
    ASSERT_EQ(kinds(e), "PATH PATH");
    // Only three corners are given in the file; the first is added again at the end to close the
    // contour.
    EXPECT_EQ(dumpRecordPoints(e[0]), (std::vector<int32_t>{0, 0, 100, 0, 100, 100, 0, 0}));
    EXPECT_EQ(dumpRecordPoints(e[1]), (std::vector<int32_t>{500, 500, 600, 500, 600, 600, 500, 500}));
    // A region gets an aperture number of its own instead of slot 0 of the selected D10.
    EXPECT_EQ(e[0].aperture, 9990);
}

TEST_F(Loader, LongChainIsSplitIntoPaths)
{
    std::string g = "D10*\nX0Y0D02*\n";
    // 70000 draws plus the starting move make 70001 points, more than the 16-bit point count of a
    // single record can hold.
    const int draws = 70000;
    for (int k = 1; k <= draws; ++k) g += "X" + std::to_string(k) + "Y" + std::to_string(k % 2) + "D01*\n";
    g += "M02*\n";
    addLayer(0, "a.gbr", g);
    ASSERT_EQ(ldrLoadAllLayers(HINSTANCE(), HWND()), 0);
    auto e = structureEntries(gLayerTable[0].library, "0");
    ASSERT_EQ(kinds(e), "BEGINGROUP PATH PATH ENDGROUP");
    auto a = dumpRecordPoints(e[1]), b = dumpRecordPoints(e[2]);
    // Two ints for each point; the first path is filled to the limit before the second begins.
    EXPECT_EQ(a.size(), 2u * LDB_MAX_RECORD_POINTS);
    // 70001 points and the joining point once more give 70002, which is draws + 2.
    EXPECT_EQ(a.size() / 2 + b.size() / 2, size_t(draws + 2));  // the joining point twice
    // Compares the x of the last point of the first path with the x of the first point of the
    // second, so no gap opens at the split.
    EXPECT_EQ(a[a.size() - 2], b[0]);
    EXPECT_EQ(b[b.size() - 2], draws);
}

TEST_F(Loader, MultiFileMembersShareOneLibrary)
{
    // There is no M02 at the end of this part. Entry 0 has to stop where the member's part begins,
    // or its path would pick up the second part's data.
    const std::string part0 = "D10*\nX0Y0D02*\nX100Y0D01*\n";
    const std::string part1 = "D11*\nX0Y0D02*\nX0Y100D01*\nM02*\n";
    addLayer(0, "multi.gbr", part0 + part1);
    // The entry names no file of its own. It refers to layer 1, which is table entry 0, and gives
    // the byte at which its part of that file starts.
    std::snprintf(gLayerTable[1].path, LAYER_PATH_BYTES, "@<1>:%zu", part0.size());
    gLayerTable[1].needsLoad = 1;
    ASSERT_EQ(ldrLoadAllLayers(HINSTANCE(), HWND()), 0);
    ASSERT_TRUE(gLayerTable[0].library);
    // One library serves both entries; topStructure is what tells them apart.
    EXPECT_EQ(gLayerTable[1].library, gLayerTable[0].library);
    EXPECT_EQ(gLayerTable[0].topStructure, 1);
    EXPECT_EQ(gLayerTable[1].topStructure, 2);
    EXPECT_EQ(gLayerTable[1].needsLoad, 0);
    auto a = structureEntries(gLayerTable[0].library, "0");
    // The top structures are named after the table index, so the member's is "1".
    auto b = structureEntries(gLayerTable[0].library, "1");
    ASSERT_EQ(kinds(a), "PATH");
    ASSERT_EQ(kinds(b), "PATH");
    EXPECT_EQ(dumpRecordPoints(a[0]), (std::vector<int32_t>{0, 0, 100, 0}));
    EXPECT_EQ(dumpRecordPoints(b[0]), (std::vector<int32_t>{0, 0, 0, 100}));
    EXPECT_EQ(b[0].aperture, 1);
    // The member's place holds the number of the layer it belongs to, and that layer has -2
    // instead of the -1 of a file without members.
    EXPECT_EQ(gLayerGroup[2], 1);
    EXPECT_EQ(gLayerGroup[1], -2);
    EXPECT_EQ(gLoadedPlainCount, 1);
    EXPECT_EQ(gLoadedMemberCount, 1);
}

std::string maskFile(const std::vector<std::string> &body)
{
    std::string t;
    for (int k = 1; k <= 20; ++k)
        t += k == 7 ? "1   unit code (mil)\n" : "mask header line " + std::to_string(k) + "\n";
    for (const std::string &line : body) t += line + "\n";
    return t;
}

TEST_F(Loader, MaskLayersGetGeneratedEntriesOnceEach)
{
    addLayer(0, "m.msk",
             maskFile({"Layer_Name = \"TOP\" ", "Filled x=100 y=200", "Conn_Pnt x=300 y=200",
                       "Conn_Pnt x=300 y=400", "End_CC x=100 y=200", "Layer_Name = \"BOT\" ",
                       "Filled x=10 y=20", "Conn_Pnt x=30 y=20", "Conn_Pnt x=30 y=40", "End_CC x=10 y=20"}));
    // The second round loads the same file over the results of the first, which is where leftover
    // generated entries would show up as duplicates.
    for (int round = 0; round < 2; ++round) {
        // The first load cleared the flag, so without this line the second round would have
        // nothing to load.
        gLayerTable[0].needsLoad = 1;
        ASSERT_EQ(ldrLoadAllLayers(HINSTANCE(), HWND()), 0) << round;
        ASSERT_TRUE(gLayerTable[0].library);
        // The mask file's own structure stays empty, as its shapes go to the generated layers.
        EXPECT_EQ(kinds(structureEntries(gLayerTable[0].library, "0")), "") << round;
        std::vector<std::string> generated;
        for (int k = 0; k < MAX_LAYERS; ++k)
            if (lyrIsGeneratedEntry(gLayerTable[k].path)) {
                generated.push_back(gLayerTable[k].path);
                EXPECT_TRUE(gLayerTable[k].library) << k;
                EXPECT_EQ(gLayerTable[k].needsLoad, 0);
                EXPECT_FALSE(structureEntries(gLayerTable[k].library, "0").empty()) << k;
            }
        // A reload replaces the generated entries instead of adding more.
        EXPECT_EQ(generated, (std::vector<std::string>{"~<1>:TOP", "~<1>:BOT"})) << round;
        // The first generated layer takes the entry right after the mask file in both rounds.
        EXPECT_EQ(std::string(gLayerTable[1].path), "~<1>:TOP");
    }
}

TEST_F(Loader, MissingFileStaysUnloaded)
{
    std::snprintf(gLayerTable[0].path, LAYER_PATH_BYTES, "%s/none.gbr", dir.c_str());
    gLayerTable[0].needsLoad = 1;
    // The result is 1 and the entry keeps its needsLoad flag, so a later call tries the file
    // again.
    EXPECT_EQ(ldrLoadAllLayers(HINSTANCE(), HWND()), 1);
    EXPECT_EQ(gLayerTable[0].needsLoad, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], dir + "/none.gbr cannot be found.");
}

TEST_F(Loader, RescanMarksSelectedAperturesWithoutLoading)
{
    // D10 and D12 are selected, slots 0 and 2. Choosing D10 twice still gives a single mark.
    addLayer(0, "a.gbr", "D10*\nX0Y0D02*\nX10Y0D01*\nD12*\nX5Y5D03*\nD10*\nX1Y1D03*\nM02*\n");
    // If this file were scanned, D15 would add slot 5 to the result.
    addLayer(1, "b.msk", "D15*\n");  // mask files are not scanned
    gAptUsed[7] = 1;                 // stale marks go
    ldrRescanApertureUse(HINSTANCE(), HWND());
    std::vector<int> used;
    for (int k = 0; k < APT_SLOTS; ++k)
        if (gAptUsed[k]) used.push_back(k);
    EXPECT_EQ(used, (std::vector<int>{0, 2}));
    // The rescan reads the text only: the entry still needs its load and has no library.
    EXPECT_EQ(gLayerTable[0].needsLoad, 1);
    EXPECT_FALSE(gLayerTable[0].library);
    EXPECT_TRUE(boxes.empty());
    // After loading, the library is walked instead and gives the same marks.
    ASSERT_EQ(ldrLoadAllLayers(HINSTANCE(), HWND()), 0);
    ldrRescanApertureUse(HINSTANCE(), HWND());
    used.clear();
    for (int k = 0; k < APT_SLOTS; ++k)
        if (gAptUsed[k]) used.push_back(k);
    EXPECT_EQ(used, (std::vector<int>{0, 2}));
}

TEST_F(Loader, ArcRadiusIsScaledLikeThePoints)
{
    // No decimals: one Gerber unit is more than a third of a user unit, so the writer
    // multiplies coordinates by 10; the radius must follow.
    std::snprintf(gAptFormat, sizeof gAptFormat, "2.0");
    addLayer(0, "a.gbr", "D10*\nG75*\nX100Y0D02*\nG03X0Y100I-100J0D01*\nM02*\n");
    ASSERT_EQ(ldrLoadAllLayers(HINSTANCE(), HWND()), 0);
    auto e = structureEntries(gLayerTable[0].library, "0");
    ASSERT_EQ(kinds(e), "ARC");
    // The file's 100 has become 1000 in the start and end points, and the radius below must show
    // the same factor of 10.
    EXPECT_EQ(dumpRecordPoints(e[0]), (std::vector<int32_t>{0, 0, 1000, 0, 0, 1000}));
    EXPECT_EQ(e[0].record[3], 1000);                  // half size
    EXPECT_EQ(uint32_t(e[0].record[1]) >> 16, 0x1u);  // arc code
}

TEST_F(Loader, StopFlagFreesTheLibraryQuietly)
{
    addLayer(0, "a.gbr", "D10*\nX0Y0D02*\nX10Y0D01*\nM02*\n");
    // The flag is global, so it is put back straight after the call and before any check;
    // otherwise later tests would stop loading too.
    gLdrStopFlag = 1;
    const int rc = ldrLoadAllLayers(HINSTANCE(), HWND());
    gLdrStopFlag = 0;
    // The result is the same 1 as for a missing file, but no message box appears and the entry
    // still needs its load.
    EXPECT_EQ(rc, 1);
    EXPECT_FALSE(gLayerTable[0].library);
    EXPECT_EQ(gLayerTable[0].needsLoad, 1);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Loader, BoxDialectGivesBoxesAndOutlines)
{
    // The fixture file is read where it lies, so the table entry is filled by hand instead of
    // through addLayer.
    const std::string src = datatest::fixture("gerber/box_dialect.gbr");
    std::snprintf(gLayerTable[0].path, LAYER_PATH_BYTES, "%s", src.c_str());
    gLayerTable[0].needsLoad = 1;
    ASSERT_EQ(ldrLoadAllLayers(HINSTANCE(), HWND()), 0);
    auto e = structureEntries(gLayerTable[0].library, "0");
    ASSERT_FALSE(e.empty()) << dumpLibrary(gLayerTable[0].library);
    EXPECT_EQ(e[0].kind, LDB_BOX) << dumpLibrary(gLayerTable[0].library);
    // A box is stored as a closed outline: four corners and the first again, here x from 980 to
    // 1300 and y from 1980 to 2400.
    EXPECT_EQ(dumpRecordPoints(e[0]),
              (std::vector<int32_t>{980, 1980, 1300, 1980, 1300, 2400, 980, 2400, 980, 1980}));
    bool outline = false;
    // One boundary anywhere in the structure is enough; neither its place nor its number is fixed.
    for (const DumpEntry &d : e) outline |= d.kind == LDB_BOUNDARY;
    EXPECT_TRUE(outline) << dumpLibrary(gLayerTable[0].library);
}

// No entry needs loading, and -1 keeps that apart from 0 for a complete load and 1 for one that
// failed or was stopped.
TEST_F(Loader, NothingToLoad) { EXPECT_EQ(ldrLoadAllLayers(HINSTANCE(), HWND()), -1); }

TEST_F(Loader, ArcResolutionHasAFloor)
{
    // The setting is text and lies below the floor, so the load has to raise the value it takes
    // from it to 0.9.
    std::snprintf(gAptArcRes, sizeof gAptArcRes, "0.5");
    addLayer(0, "a.gbr", "D10*\nX0Y0D02*\nX10Y0D01*\nM02*\n");
    ASSERT_EQ(ldrLoadAllLayers(HINSTANCE(), HWND()), 0);
    EXPECT_DOUBLE_EQ(gArcResolution, 0.9);
}

}  // namespace
