// The clip-window file as the viewer writes it and the engine reads it back: window lines,
// the boxes of custom apertures turned by their orientation codes (corners not reordered),
// the extended records with their own ids, DCPointer lists (expanded for the union, not for
// the extraction), the debug name and the text mode's line ends.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/uni_layers.h"
#include "platform/sys/memory.h"
#include "platform/testing/testdriver_gtest.h"
#include "platform/win/messagebox.h"
#include "tests/support/test_support.h"
#include "viewer/app/app_shell.h"
#include "viewer/app/clip_window.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/layout_db.h"

namespace {

// Writes clip-window files from a small set of aperture records and window lines, then compares
// the text exactly or lets the engine's reader parse it. The fixture empties five slots of the
// global aperture table, points the work directory at a temporary one and puts the old values back
// afterwards. Tests build a box with customEntry(), tie it to a slot with record(), then call
// write() or the union's writer. These slots are the ones saved and cleared, so a record placed in
// another slot would outlive its test.
constexpr int SLOTS[] = {2, 3, 10, APT_EXT_FIRST, APT_EXT_FIRST + 1};

class ClipWindowTest : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        ldbInit();
        // The old handle is put aside and the slot emptied, so TearDown() can free whatever it
        // finds there without touching a record it did not make.
        for (int s : SLOTS) saved_.push_back(gApertureTable[s]), gApertureTable[s] = HGLOBAL();
        for (int i = 0; i < 3; ++i) savedCustom_[i] = gCustomApertureTable[i];
        // Extended slots lie outside gAptUsed, hence the bound check before the index.
        for (int s : SLOTS)
            if (s < APT_SLOTS) gAptUsed[s] = 0;
        savedExtEnd_ = gExtApertureEnd;
        // With the end equal to the first extended slot, the extended range starts out empty;
        // record() moves the end up.
        gExtApertureEnd = APT_EXT_FIRST;
        appCopy(savedWork_, sizeof savedWork_, gWorkDir);
        appCopy(gWorkDir, sizeof gWorkDir, dir.path().c_str());
        gDebugLevel = 0;
    }
    void TearDown() override
    {
        // Reads the first five entries of saved_. A repeated SetUp() appends five more, but by
        // then the original handles are back in the table, so the first five stay right.
        for (size_t k = 0; k < std::size(SLOTS); ++k) {
            // The test's record has to be freed before the saved handle overwrites the slot, or
            // its handle would be lost.
            if (gApertureTable[SLOTS[k]]) GlobalFree(gApertureTable[SLOTS[k]]);
            gApertureTable[SLOTS[k]] = saved_[k];
            if (SLOTS[k] < APT_SLOTS) gAptUsed[SLOTS[k]] = 0;
        }
        for (int i = 0; i < 3; ++i) gCustomApertureTable[i] = savedCustom_[i];
        gExtApertureEnd = savedExtEnd_;
        appCopy(gWorkDir, sizeof gWorkDir, savedWork_);
        gDebugLevel = 0;
        ldbFreeAll();
        TdTest::TearDown();
    }

public:
    // Custom-aperture entry `entry`: a library whose top structure has the box.
    void customEntry(int entry, std::vector<int32_t> box, int orientation)
    {
        // Builds a library with one empty structure through the layout database's own calls, then
        // writes the box straight into it, so no aperture file is needed. `entry` must be 0 to 2,
        // because the fixture saves and restores just those three.
        ASSERT_NE(ldbBeginLibrary("nest.gbr"), nullptr);
        ldbArmStructure();
        ASSERT_EQ(ldbBeginStructure("nest"), 0);
        ldbEndStructure();
        HGLOBAL lib = ldbEndLibrary();
        ASSERT_TRUE(lib);
        {
            GlobalLockGuard lock(lib);
            auto *l = lock.get<LayoutLibrary>();
            LayoutStructure *st = ldbFindStructure(l, l->topStructure);
            ASSERT_NE(st, nullptr);
            // The box goes in as x1, y1, x2, y2 before any turning; the orientation is kept apart
            // in the table entry.
            for (int k = 0; k < 4; ++k) st->bbox[k] = box[static_cast<size_t>(k)];
            gCustomApertureTable[entry] = CustomApertureEntry{};
            gCustomApertureTable[entry].library = lib;
            gCustomApertureTable[entry].topStructure = l->topStructure;
            gCustomApertureTable[entry].orientation = orientation;
            // The structure lies in a block of its own, released here by the handle it carries;
            // the library's lock ends with the guard.
            GlobalUnlock(st->block);
        }
    }
    // A record in the slot; for D-code slots also marked as used by a layer.
    void record(int slot, int type, int entry, int stringIndex, int id = 0, bool used = true)
    {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(ApertureRecord));
        auto *r = static_cast<ApertureRecord *>(GlobalLock(h));
        *r = ApertureRecord{};
        r->inUse = 1;
        r->type = type;
        // For a custom aperture sizeY is no size but the index into gCustomApertureTable, which is
        // how a slot finds its box.
        r->sizeY = entry;
        r->stringIndex = stringIndex;
        // For an extended record this is the id that starts its line in the file, such as -7.
        r->tool = id;
        GlobalUnlock(h);
        gApertureTable[slot] = h;
        if (slot < APT_SLOTS) gAptUsed[slot] = used ? 1 : 0;
        // gExtApertureEnd is one past the last extended slot in use: a record in APT_EXT_FIRST + 1
        // moves it to APT_EXT_FIRST + 2, and a lower slot filled later does not pull it back.
        if (slot >= APT_EXT_FIRST && slot >= gExtApertureEnd) gExtApertureEnd = slot + 1;
    }
    std::string write(const std::vector<ClipWindowLine> &windows, ClipApertureRules rules)
    {
        char path[APP_PATH_MAX] = "";
        EXPECT_EQ(clipWriteFile(windows.data(), static_cast<int>(windows.size()), rules, path, nullptr), 1);
        // Kept in the fixture because the writer chooses the file name, and some tests need it
        // after the text has been read.
        path_ = path;
        return vtsupport::readFile(path);
    }

protected:
    vtsupport::TempDir dir;
    std::string path_;
    std::vector<HGLOBAL> saved_;
    CustomApertureEntry savedCustom_[3];
    int32_t savedExtEnd_ = 0;
    char savedWork_[APP_PATH_MAX] = "";
};

const std::vector<ClipWindowLine> ONE = {{1, -5, -6, 700, 800}};

TEST_F(ClipWindowTest, ApertureLinesByCase)
{
    struct Case {
        const char *name;
        // Takes the fixture by its base type, so the lambdas can reach only public members; that
        // is why customEntry() and record() are public.
        std::function<void(ClipWindowTest &)> setup;
        std::string lines;  // after the window line
    };
    const std::vector<Case> cases = {
        {"no custom apertures", [](ClipWindowTest &t) { t.record(3, APT_ROUND, 0, -1); }, ""},
        {"D12 turned by 1",
         [](ClipWindowTest &t) {
             // Code 1 takes (x, y) to (-y, x), so the corner (100, 50) becomes (-50, 100). Slot 2
             // is D12, and its line id is -1000 - 12 = -1012.
             t.customEntry(0, {0, 0, 100, 50}, 1);
             t.record(2, APT_CUSTOM, 0, 0);
         },
         "-1012 0 0 -50 100\r\n"},
        {"D12 turned by 4",
         [](ClipWindowTest &t) {
             // Code 4 negates x alone: (100, 50) becomes (-100, 50).
             t.customEntry(0, {0, 0, 100, 50}, 4);
             t.record(2, APT_CUSTOM, 0, 0);
         },
         "-1012 0 0 -100 50\r\n"},
        {"D12 turned by 6",
         [](ClipWindowTest &t) {
             // Code 6 negates y alone. The first corner's y, -20, ends up above the second's, -50,
             // and the line keeps that order.
             t.customEntry(0, {10, 20, 100, 50}, 6);
             t.record(2, APT_CUSTOM, 0, 0);
         },
         "-1012 10 -20 100 -50\r\n"},
        {"a custom aperture no loaded layer uses",
         [](ClipWindowTest &t) {
             // The record and its box are complete; the cleared use flag alone keeps the line out.
             t.customEntry(0, {0, 0, 100, 50}, 0);
             t.record(2, APT_CUSTOM, 0, 0, 0, false);
         },
         ""},
        {"an extended custom aperture with id -7",
         [](ClipWindowTest &t) {
             t.customEntry(1, {-3, -4, 30, 40}, 0);
             t.record(APT_EXT_FIRST, APT_CUSTOM, 1, 0, -7);
         },
         "-7 -3 -4 30 40\r\n"},
        {"D-code slots first, then the extended records",
         [](ClipWindowTest &t) {
             t.customEntry(0, {0, 0, 100, 50}, 0);
             t.customEntry(1, {1, 2, 3, 4}, 0);
             // Filled before slot 10 on purpose: the order of the lines must come from the slots,
             // not from the order in which records were made.
             t.record(APT_EXT_FIRST + 1, APT_CUSTOM, 1, 0, -20015);
             t.record(10, APT_CUSTOM, 0, 0);
         },
         "-1020 0 0 100 50\r\n-20015 1 2 3 4\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case a fresh table. The first pass undoes the SetUp() the framework ran, and
        // the framework's own TearDown() undoes the last one.
        TearDown();
        SetUp();
        c.setup(*this);
        const std::string text = write(ONE, ClipApertureRules{false, nullptr});
        EXPECT_EQ(text, "1 -5 -6 700 800\r\n" + c.lines);
    }
}

// The engine's reader takes every line back: windows by their ids, the boxes by theirs.
TEST_F(ClipWindowTest, TheEngineReadsTheExtractionFileBack)
{
    customEntry(0, {0, 0, 100, 50}, 1);
    record(10, APT_CUSTOM, 0, 0);     // D20
    record(3, APT_DCPOINTER, -1, 4);  // a DCPointer list: not expanded by the extraction
    const std::vector<ClipWindowLine> windows = {
        {1, 0, 0, 1000, 1000}, {1, 2000, 0, 3000, 1000}, {0, 500, 500, 2500, 900}};
    const std::string text = write(windows, ClipApertureRules{true, nullptr});
    EXPECT_EQ(text, "1 0 0 1000 1000\r\n1 2000 0 3000 1000\r\n0 500 500 2500 900\r\n-1020 0 0 -50 100\r\n");
    // The reader is handed a writable buffer of the engine's own path size instead of the string's
    // memory.
    char path[UNI_PATH_SIZE];
    appCopy(path, sizeof path, path_.c_str());
    uniReadClipWindows(path);
    // Asserted, not just expected, because the loop below indexes the array up to this count.
    ASSERT_EQ(gUniClipCount, 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(gUniClipWindows[i].value, windows[i].id);
        EXPECT_EQ(gUniClipWindows[i].x1, windows[i].x1);
        EXPECT_EQ(gUniClipWindows[i].y1, windows[i].y1);
        EXPECT_EQ(gUniClipWindows[i].x2, windows[i].x2);
        EXPECT_EQ(gUniClipWindows[i].y2, windows[i].y2);
    }
    ASSERT_EQ(gUniClipApertureCount, 1);
    // The reader shifts the id by 10, so -1020 comes back as -1010, which is -1000 less the slot
    // number 10.
    EXPECT_EQ(gUniClipApertures[0].value, -1020 + 10);  // the engine's key of D20
    EXPECT_EQ(gUniClipApertures[0].x2, -50);
    EXPECT_EQ(gUniClipApertures[0].y2, 100);
    // These counts are engine globals that the fixture does not reset, so windows left here would
    // reach later tests.
    gUniClipCount = gUniClipApertureCount = 0;
}

// The union expands a DCPointer list: one line per alias, with the box of the record it names.
TEST_F(ClipWindowTest, TheUnionWriterExpandsAliasLists)
{
    customEntry(0, {0, 0, 100, 50}, 0);
    // Not marked as used, so D12 gets no line of its own and its box can appear only through the
    // aliases.
    record(2, APT_CUSTOM, 0, 0, 0, false);  // named by the list only
    record(3, APT_DCPOINTER, -1, 4);
    // Static so that the lambda can set it without a capture; a capturing lambda would not convert
    // to a plain function pointer.
    static int listed = -1;
    auto lister = [](int slot, int(*pairs)[2], int max) {
        listed = slot;
        if (max < 2) return 0;
        // Each pair is the alias slot, then the slot of the record it stands for. Slot 40 is D50,
        // which gives the id -1050 with the box of slot 2.
        pairs[0][0] = 40;  // D50 and D51 stand for D12
        pairs[0][1] = 2;
        pairs[1][0] = 41;
        pairs[1][1] = 2;
        return 2;
    };
    char path[APP_PATH_MAX] = "";
    ASSERT_EQ(sizWriteClipFile(XtrRect{-10, -20, 30, 40}, lister, path), 1);
    EXPECT_EQ(listed, 3);
    EXPECT_EQ(vtsupport::readFile(path), "1 -10 -20 30 40\r\n-1050 0 0 100 50\r\n-1051 0 0 100 50\r\n");
}

TEST_F(ClipWindowTest, DebugModeNamesTheFileInTheWorkDirectory)
{
    gDebugLevel = 1;
    write(ONE, ClipApertureRules{true, nullptr});
    // At debug level 1 the name is fixed, so the file can be found again in the work directory.
    EXPECT_EQ(path_, dir.file("clipws.tmp"));
    gDebugLevel = 0;
    write(ONE, ClipApertureRules{true, nullptr});
    EXPECT_NE(path_, dir.file("clipws.tmp"));
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // other name still lies in the work directory.
    EXPECT_EQ(path_.rfind(dir.path() + "/", 0), 0u);
}

TEST_F(ClipWindowTest, AFileThatCannotBeMadeIsSaidAndLeavesNothing)
{
    appCopy(gWorkDir, sizeof gWorkDir, dir.file("missing").c_str());
    char path[APP_PATH_MAX] = "unchanged", failed[APP_PATH_MAX] = "";
    EXPECT_EQ(clipWriteFile(ONE.data(), 1, ClipApertureRules{true, nullptr}, path, failed), 0);
    // On failure the caller's path buffer must keep its old content, so a caller cannot take a
    // half-made name for a file.
    EXPECT_STREQ(path, "unchanged");
    std::string said;
    // Queued after the first call, so the text caught here can come only from sizWriteClipFile().
    tdAnswerNextMessageBoxWith([&](const TdMessageBox &box) {
        said = box.text;
        return IDOK;
    });
    EXPECT_EQ(sizWriteClipFile(XtrRect{0, 0, 1, 1}, nullptr, path), 0);
    EXPECT_STREQ(path, "unchanged");
    EXPECT_NE(said.find(dir.file("missing")), std::string::npos) << said;
}

}  // namespace
