// Layout database: structure table and hash order, block chaining, record words per kind,
// the bounding box, the coordinate multiplier and the writer's state machine.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sys/memory.h"
#include "tests/viewer_data/layout_dump.h"
#include "viewer/data/layout_db.h"

namespace {

// The ldb calls drive one global writer, so each test starts from ldbInit and leaves no library
// behind. The usual order is library, armed structure, elements, end of structure, end of library;
// the tests then read the stored blocks back directly or through the dump helpers.
class LayoutDb : public ::testing::Test {
protected:
    void SetUp() override { ldbInit(); }
    void TearDown() override
    {
        // Ending comes before freeing so that the writer lets go of its library. When a test has
        // already ended it, this call finds nothing to end and returns a null handle.
        ldbEndLibrary();
        ldbFreeAll();
    }

    // Begins a library with one open structure "0".
    LayoutLibrary *beginWithStructure(const char *name = "lib.gbr")
    {
        LayoutLibrary *lib = ldbBeginLibrary(name);
        EXPECT_NE(lib, nullptr);
        // Without arming, ldbBeginStructure does nothing and still returns 0, so the check on the
        // next line would not notice a missing structure.
        ldbArmStructure();
        EXPECT_EQ(ldbBeginStructure("0"), 0);
        return lib;
    }

    // Writes one complete element. The points are taken by value because ldbAddCoords multiplies
    // them in place. The flags land in the upper half of the record's first word, so the default
    // 0x180 with a five-int header reads 0x01800005.
    void addElement(int kind, std::vector<int32_t> ints, int flags = 0x180)
    {
        switch (kind) {
        case LDB_BOUNDARY:
            ldbBeginBoundary();
            break;
        case LDB_PATH:
            ldbBeginPath();
            break;
        case LDB_BOX:
            ldbBeginBox();
            break;
        case LDB_FLASHES:
            ldbBeginFlashes();
            break;
        case LDB_NODE:
            ldbBeginNode();
            break;
        case LDB_APTPATH:
            ldbBeginAptPath();
            break;
        case LDB_ARC:
            ldbBeginArc();
            break;
        case LDB_BEGINGROUP:
            ldbBeginGroup();
            break;
        default:
            // FAIL leaves only this helper; the calling test goes on with its next statement.
            FAIL() << "kind " << kind;
        }
        ASSERT_EQ(ldbAddCoords(1, ints.data(), (int)ints.size()), 0);
        ldbOrFlags(flags);
        ldbEndElement();
    }

    // The structure record by number, copied (its block unlocked again).
    static LayoutStructure structure(LayoutLibrary *lib, int number)
    {
        // ldbFindStructure returns a pointer into a locked block, so each hit needs one
        // GlobalUnlock. Working on a copy keeps callers from holding that lock. An unknown number
        // fails the test and gives a zeroed record.
        LayoutStructure copy{};
        LayoutStructure *s = ldbFindStructure(lib, number);
        EXPECT_NE(s, nullptr) << "structure " << number;
        if (s) {
            copy = *s;
            GlobalUnlock(s->block);
        }
        return copy;
    }

    // Entries keep the order of the stream, so index 0 is the first element of that kind written.
    static std::vector<DumpEntry> entriesOfKind(const LayoutLibrary *lib, int kind)
    {
        std::vector<DumpEntry> out;
        for (const DumpEntry &e : dumpEntries(lib))
            if (e.kind == kind) out.push_back(e);
        return out;
    }
};

// Names of up to three characters hash to length * 1024 plus the first, second and last character:
// "AB" gives 2048 + 65 + 66 + 66 = 2245. From four characters on it is length * 16384 plus the
// first four and the last four, so "abcd" counts each letter twice: 65536 + 788 = 66324.
TEST_F(LayoutDb, NameHashFollowsLengthAndEndCharacters)
{
    // Characters count as signed: the byte 0xE9 adds 233 - 256 = -23. Reading them as unsigned
    // would give other hashes for names outside ASCII.
    struct Case {
        const char *name;
        int hash;
    } cases[] = {
        {"A", 1 * 1024 + 'A' + 0 + 'A'},
        {"AB", 2 * 1024 + 'A' + 'B' + 'B'},
        {"abc", 3 * 1024 + 'a' + 'b' + 'c'},
        {"abcd", 4 * 16384 + 'a' + 'b' + 'c' + 'd' + 'd' + 'c' + 'b' + 'a'},
        {"x_12_3", 6 * 16384 + 'x' + '_' + '1' + '2' + '3' + '_' + '2' + '1'},
        {"\xE9t\xE9s", 4 * 16384 + 2 * (-23 + 't' + -23 + 's')},
    };
    for (const Case &c : cases) EXPECT_EQ(ldbNameHash(c.name), c.hash) << c.name;
}

// A block holds 512 structures, so 513 names fill one block and start a second. Filling a block
// sorts its records by hash, after which a record's position no longer tells its number.
TEST_F(LayoutDb, FullStructureBlockIsSortedAndNextBlockContinuesNumbers)
{
    LayoutLibrary *lib = ldbBeginLibrary("many.gbr");
    ASSERT_NE(lib, nullptr);
    char name[32];
    for (int i = 1; i <= 513; i++) {
        std::snprintf(name, sizeof name, "S%d", i);
        ldbArmStructure();
        ASSERT_EQ(ldbBeginStructure(name), 0);
        ldbEndStructure();
        // One structure short of a full block, the sort must not have happened yet.
        if (i == 511) {
            // Before the block fills it is in creation order.
            LdbStructureBlock *b = (LdbStructureBlock *)GlobalLock(lib->structureChain);
            for (int k = 0; k < 511; k++) ASSERT_EQ(b->records[k].number, k + 1);
            GlobalUnlock(lib->structureChain);
        }
    }
    EXPECT_EQ(lib->structureCount, 513);

    LdbStructureBlock *b = (LdbStructureBlock *)GlobalLock(lib->structureChain);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->next);
    // Ordered hashes alone could also come from records that never moved, so this flag proves that
    // at least one has left its place.
    bool creationOrder = true;
    for (int k = 1; k < LDB_STRUCTS_PER_BLOCK; k++) {
        EXPECT_LE(b->records[k - 1].hash, b->records[k].hash) << "at " << k;
        if (b->records[k].number != k + 1) creationOrder = false;
    }
    EXPECT_FALSE(creationOrder) << "the hashes of S1..S512 are not monotone, sorting must move records";
    // The handle is copied out while the block is still locked, since b must not be read after the
    // unlock.
    HGLOBAL second = b->next;
    GlobalUnlock(lib->structureChain);

    LdbStructureBlock *b2 = (LdbStructureBlock *)GlobalLock(second);
    // Numbers run on across blocks, so the first record of the second block is 513 and not 1.
    EXPECT_EQ(b2->records[0].number, 513);
    EXPECT_STREQ(b2->records[0].name, "S513");
    // An empty name marks a slot that is not in use.
    EXPECT_EQ(b2->records[1].name[0], 0);
    GlobalUnlock(second);

    // The samples cover both ends and the middle of the sorted block and the one record in the
    // unsorted block. Lookup by name and by number has to work in both.
    for (int i : {1, 256, 512, 513}) {
        std::snprintf(name, sizeof name, "S%d", i);
        LayoutStructure *s = ldbLookupStructure(lib, name, 0);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_EQ(s->number, i);
        EXPECT_EQ(s->undefined, 0);
        GlobalUnlock(s->block);
        LayoutStructure byNumber = structure(lib, i);
        EXPECT_STREQ(byNumber.name, name);
    }
    EXPECT_EQ(ldbLookupStructure(lib, "S514", 0), nullptr);
    EXPECT_EQ(ldbFindStructure(lib, 514), nullptr);
}

// The last argument of ldbLookupStructure decides what happens to an unknown name: 0 returns null,
// 1 creates a record marked undefined. Beginning a structure of that name later fills the same
// record, so the number stays 2 and the count does not grow.
TEST_F(LayoutDb, LookupOfExistingNameCreatesNothingAndNewNameStaysUndefined)
{
    LayoutLibrary *lib = beginWithStructure();
    ldbEndStructure();
    LayoutStructure *s = ldbLookupStructure(lib, "0", 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->number, 1);
    GlobalUnlock(s->block);
    EXPECT_EQ(lib->structureCount, 1);

    s = ldbLookupStructure(lib, "later", 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->number, 2);
    EXPECT_EQ(s->undefined, 1);
    GlobalUnlock(s->block);
    EXPECT_EQ(lib->structureCount, 2);

    ldbArmStructure();
    ASSERT_EQ(ldbBeginStructure("later"), 0);
    ldbEndStructure();
    EXPECT_EQ(structure(lib, 2).undefined, 0);
    EXPECT_EQ(lib->structureCount, 2);
}

TEST_F(LayoutDb, LongNameIsStoredCutAndFoundAgain)
{
    LayoutLibrary *lib = ldbBeginLibrary("long.gbr");
    // The stored name is cut from 300 to 256 characters. A search with the full name must still
    // reach it, so both sides have to be compared in the cut form.
    std::string name(300, 'q');
    LayoutStructure *s = ldbLookupStructure(lib, name.c_str(), 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::strlen(s->name), 256u);
    GlobalUnlock(s->block);
    s = ldbLookupStructure(lib, name.c_str(), 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->number, 1);
    GlobalUnlock(s->block);
}

// The multiplier is later applied to every coordinate and width that is written, so it has to be
// set before the first element. The cases show values of 1, 10 and 1000 for different user units.
TEST_F(LayoutDb, SetUnitsChoosesMultiplierOrRefusesTinyUnit)
{
    struct Case {
        double user, metre;
        int result, multiplier;
    } cases[] = {
        {1.0, 0.0254, 0, 10},
        {0.0001, 0.00000254, 0, 1},
        {0.3, 0.001, 0, 1},
        {34.0, 0.001, 0, 1000},
    };
    for (const Case &c : cases) {
        LayoutLibrary *lib = ldbBeginLibrary("u.gbr");
        EXPECT_EQ(ldbSetUnits(c.user, c.metre), c.result);
        EXPECT_EQ(lib->coordMultiplier, c.multiplier) << c.user;
        EXPECT_DOUBLE_EQ(lib->userUnit, c.user);
        EXPECT_DOUBLE_EQ(lib->meterUnit, c.metre);
        ldbEndLibrary();
    }
    LayoutLibrary *lib = ldbBeginLibrary("tiny.gbr");
    ASSERT_EQ(ldbSetUnits(1.0, 0.0254), 0);
    // A refused unit returns 1 and changes nothing: both units and the multiplier keep the values
    // of the accepted call before it.
    EXPECT_EQ(ldbSetUnits(1e-8, 1e-9), 1);
    EXPECT_DOUBLE_EQ(lib->userUnit, 1.0);
    EXPECT_DOUBLE_EQ(lib->meterUnit, 0.0254);
    EXPECT_EQ(lib->coordMultiplier, 10);
}

TEST_F(LayoutDb, FreeingMiddleLibraryKeepsTheOthersChained)
{
    HGLOBAL handles[3];
    for (int i = 0; i < 3; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "L%d", i);
        ASSERT_NE(ldbBeginLibrary(name), nullptr);
        // ldbEndLibrary returns the handle of the finished library, which stays in the list until
        // it is freed.
        handles[i] = ldbEndLibrary();
        ASSERT_TRUE(handles[i]);
    }
    // Newest first: L2, L1, L0.
    EXPECT_EQ(gLibraryList, handles[2]);
    // Taking out L1 must link L2 straight to L0; otherwise the list would lead into freed memory.
    EXPECT_EQ(ldbFreeLibrary(handles[1]), 0);
    LayoutLibrary *first = (LayoutLibrary *)GlobalLock(gLibraryList);
    EXPECT_STREQ(first->name, "L2");
    EXPECT_EQ(first->next, handles[0]);
    GlobalUnlock(gLibraryList);
    // A handle that is not in the list, a null one included, gives 1 and leaves the list alone.
    EXPECT_EQ(ldbFreeLibrary(handles[1]), 1) << "no longer in the list";
    EXPECT_EQ(ldbFreeLibrary(HGLOBAL()), 1);
    EXPECT_EQ(ldbFreeLibrary(handles[2]), 0);
    EXPECT_EQ(gLibraryList, handles[0]);
    EXPECT_EQ(ldbFreeAll(), 0);
    EXPECT_FALSE(gLibraryList);
    EXPECT_EQ(GlobalSize(handles[0]), 0u) << "freed";
}

// Each boundary stores 2000 ints, or 8000 bytes, so a bound of 2 MiB above the present use is met
// after roughly 260 of them. The limit of 10000 only keeps the loop from running on if the bound
// does not work.
TEST_F(LayoutDb, BlocksPastTheMemoryBoundAreRefusedAndFreeingGivesThemBack)
{
    const size_t before = ldbMemoryInUse();
    const size_t bound = before + 2 * 1024 * 1024;
    ldbSetMemoryLimit(bound);
    beginWithStructure();
    std::vector<int32_t> points(2000, 7);
    int added = 0, rc = 0;
    for (; added < 10000 && rc == 0; added++) {
        ldbBeginBoundary();
        rc = ldbAddCoords(1, points.data(), (int)points.size());
        // A refused element is not ended here; ldbEndLibrary below has to cope with it still being
        // open.
        if (rc == 0) ldbEndElement();
    }
    EXPECT_NE(rc, 0) << "the bound was never met";
    EXPECT_GT(added, 10) << "the bound was met at once";
    EXPECT_LE(ldbMemoryInUse(), bound);
    ldbEndLibrary();
    ldbFreeAll();
    EXPECT_EQ(ldbMemoryInUse(), before);
    // Without the bound the same data goes in.
    ldbSetMemoryLimit(0);
    beginWithStructure("again.gbr");
    // The loop above also counted the refused try, so this run writes at least one boundary more
    // than fitted under the bound.
    for (int i = 0; i < added; i++) addElement(LDB_BOUNDARY, points);
}

TEST_F(LayoutDb, ElementBlockTakes8191EntriesThenChainsANewOne)
{
    LayoutLibrary *lib = beginWithStructure();  // BGNSTR is the first entry
    // The structure's own entry and 8190 flashes make 8191 entries, which fill the block exactly.
    for (int i = 1; i < 8191; i++) addElement(LDB_FLASHES, {i, i});
    int32_t *first = (int32_t *)GlobalLock(lib->elementChain);
    // The used count is in ints and includes the block's four header ints: 4 + 8191 * 4 = 32768.
    // The next entry has to open a new block.
    EXPECT_EQ(first[LDB_EB_USED], 4 + 8191 * 4);
    EXPECT_EQ(first[LDB_EB_NEXT], 0);
    GlobalUnlock(lib->elementChain);

    addElement(LDB_FLASHES, {8191, 8191});
    first = (int32_t *)GlobalLock(lib->elementChain);
    // Blocks are chained by handle, stored as a 32-bit int, so the second block must be locked by
    // itself before it is read.
    HGLOBAL second((uint32_t)first[LDB_EB_NEXT]);
    GlobalUnlock(lib->elementChain);
    ASSERT_TRUE(second);
    int32_t *b2 = (int32_t *)GlobalLock(second);
    EXPECT_EQ((uint32_t)b2[LDB_EB_PREV], lib->elementChain.id);
    // One entry after the header: 4 + 4 = 8. That entry starts at int 4 and carries its kind in
    // the low byte.
    EXPECT_EQ(b2[LDB_EB_USED], 8);
    EXPECT_EQ(b2[4] & 0xFF, LDB_FLASHES);
    GlobalUnlock(second);
    ldbEndStructure();
    EXPECT_EQ(structure(lib, 1).countPoints, 8191);
}

// A flash record has seven header ints, then one mark int for every two flashes, rounded up, then
// the points. For 32767 flashes that is 7 + 16384 + 65534 = 81925 ints, too long for the shared
// block, so the record gets a block that is sized to fit it.
TEST_F(LayoutDb, FlashListOf32767FlashesGetsABlockOfItsOwn)
{
    LayoutLibrary *lib = beginWithStructure();
    addElement(LDB_FLASHES, {0, 0});  // a first small record opens a shared block
    std::vector<int32_t> pts(65534);
    for (int i = 0; i < 32767; i++) {
        pts[2 * i] = i;
        pts[2 * i + 1] = -i;
    }
    addElement(LDB_FLASHES, pts);
    std::vector<DumpEntry> flashes = entriesOfKind(lib, LDB_FLASHES);
    ASSERT_EQ(flashes.size(), 2u);
    const DumpEntry &big = flashes[1];
    EXPECT_NE(big.coordBlock, flashes[0].coordBlock);
    EXPECT_EQ(big.offset, 4);
    EXPECT_EQ(lib->coordChain.id, big.coordBlock) << "own block at the head of the chain";
    // The offset counts ints from the start of the block, so going back by it reaches the block
    // header.
    const int32_t *blk = big.record - big.offset;
    EXPECT_EQ(blk[LDB_CB_FREE], 0);
    EXPECT_EQ(blk[LDB_CB_CAPACITY], 7 + 16384 + 65534);
    // The four header ints of the block come on top of its capacity, and an int takes 4 bytes.
    EXPECT_EQ(GlobalSize(HGLOBAL(big.coordBlock)), (size_t)(7 + 16384 + 65534 + 4) * 4);
    // The low half of the first word tells where the points start, marks included, so here it is
    // 16391 and not 7. The count in the upper half of the next word is in flashes, not ints.
    EXPECT_EQ(big.record[0], (int32_t)(0x01800000u | (7 + 16384)));
    EXPECT_EQ((uint32_t)big.record[1], 32767u << 16);
    for (int i = 7; i < 7 + 16384; i++) ASSERT_EQ(big.record[i], 0) << "mark int " << i;
    std::vector<int32_t> stored = dumpRecordPoints(big);
    EXPECT_EQ(stored, pts);
}

// Writes one element after another with different setters and compares the raw header ints. In the
// first word the flags are above and the start of the points below; the other words depend on the
// kind.
TEST_F(LayoutDb, RecordWordsPerKind)
{
    LayoutLibrary *lib = beginWithStructure();
    // The aperture stays in force until it is set again, so every element below must carry 37, the
    // end of the group included.
    ldbSetAperture(37);
    addElement(LDB_PATH, {1, 2, 3, 4, 5, 6}, 0);
    ldbBeginPath();
    ldbSetWidth(7);
    ldbSetDatatype(3);
    std::vector<int32_t> p = {0, 0, 10, 0};
    ldbAddCoords(1, p.data(), 4);
    ldbEndElement();
    addElement(LDB_BOX, {0, 0, 4, 0, 4, 4, 0, 4, 0, 0});
    ldbBeginFlashes();
    // For flashes the subtype goes to the upper half of the third word and the two sizes to the
    // words after it. Three flashes need two mark ints, so the points start at 7 + 2 = 9.
    ldbSetSubtype(2);
    ldbSetFlashSizes(11, 12);
    std::vector<int32_t> f = {1, 1, 2, 2, 3, 3};
    ldbAddCoords(1, f.data(), 6);
    ldbEndElement();
    addElement(LDB_NODE, {5, 5, 6, 6});
    ldbBeginAptPath();
    ldbSetHalfSize(20);
    ldbSetWidth(2);
    std::vector<int32_t> a = {100, 100, 200, 100};
    ldbAddCoords(1, a.data(), 4);
    ldbOrFlags(0x180);
    ldbEndElement();
    ldbBeginAptPath();
    // With this subtype the lowest flag bit is clear and the first word is 0x01800006, while the
    // aperture path above, which sets none, has 0x01810006.
    ldbSetSubtype(1);
    ldbAddCoords(1, a.data(), 4);
    ldbOrFlags(0x180);
    ldbEndElement();
    ldbBeginGroup();
    // A group start keeps this value in the upper half of its second word, where paths and boxes
    // keep their point count.
    ldbSetSubtype(7);
    std::vector<int32_t> g = {9, 9};
    ldbAddCoords(1, g.data(), 2);
    ldbOrFlags(0x180);
    ldbEndElement();
    ASSERT_EQ(ldbEndGroup(), 0);
    ldbEndStructure();

    struct Expect {
        int kind;
        std::vector<uint32_t> words;  // header ints
        std::vector<int32_t> points;
    } expected[] = {
        {LDB_PATH, {5, 3u << 16, 0, 0, 0}, {1, 2, 3, 4, 5, 6}},
        {LDB_PATH, {5, 2u << 16, 3u << 16, 7, 0}, {0, 0, 10, 0}},
        {LDB_BOX, {0x01800005, 5u << 16, 0, 0, 0}, {0, 0, 4, 0, 4, 4, 0, 4, 0, 0}},
        {LDB_FLASHES, {9, 3u << 16, 2u << 16, 11, 12, 0, 0, 0, 0}, {1, 1, 2, 2, 3, 3}},
        {LDB_NODE, {0x01800005, 2u << 16, 0, 0, 0}, {5, 5, 6, 6}},
        {LDB_APTPATH, {0x01810006, 0, 0, 20, 2, 0}, {100, 100, 200, 100}},
        {LDB_APTPATH, {0x01800006, 0, 0, 0, 0, 0}, {100, 100, 200, 100}},
        {LDB_BEGINGROUP, {0x01800005, 7u << 16, 0, 0, 0}, {9, 9}},
        {LDB_ENDGROUP, {0, 0, 0, 0}, {}},
    };
    std::vector<DumpEntry> all = dumpEntries(lib);
    std::vector<DumpEntry> elements;
    // The structure's start and a library end hold no element, so they are left out before the
    // comparison by position.
    for (const DumpEntry &e : all)
        if (e.kind != LDB_BGNSTR && e.kind != LDB_ENDLIB) elements.push_back(e);
    ASSERT_EQ(elements.size(), std::size(expected)) << dumpLibrary(gLibraryList);
    for (size_t i = 0; i < elements.size(); i++) {
        const DumpEntry &e = elements[i];
        SCOPED_TRACE(dumpEntry(e));
        EXPECT_EQ(e.kind, expected[i].kind);
        EXPECT_EQ(e.aperture, 37);
        ASSERT_NE(e.record, nullptr);
        for (size_t w = 0; w < expected[i].words.size(); w++)
            EXPECT_EQ((uint32_t)e.record[w], expected[i].words[w]) << "int " << w;
        if (e.kind != LDB_ENDGROUP && e.kind != LDB_APTPATH) {
            EXPECT_EQ(dumpRecordPoints(e), expected[i].points);
        }
        if (e.kind == LDB_APTPATH) {
            // The record states no point count: the points follow the 6 header ints.
            EXPECT_EQ(std::vector<int32_t>(e.record + 6, e.record + 10), expected[i].points);
            // Six zero ints follow the points: 6 header ints, 4 point ints and 6 more make the 16
            // that ldbRecordLength gives for this kind.
            for (int k = 0; k < 6; k++) EXPECT_EQ(e.record[6 + 4 + k], 0) << "trailing zero " << k;
        }
    }
    LayoutStructure s = structure(lib, 1);
    EXPECT_EQ(s.countPath, 2);
    EXPECT_EQ(s.countPolygon, 1);
    // Counts records, not points: the three flashes count once and the node once.
    EXPECT_EQ(s.countPoints, 2);
    EXPECT_EQ(s.countAptPath, 2);
    // Paths widen the box by their width, aperture paths by half size + width.
    EXPECT_EQ(s.bbox[0], -7);
    EXPECT_EQ(s.bbox[1], -7);
    EXPECT_EQ(s.bbox[2], 222);
    EXPECT_EQ(s.bbox[3], 122);
}

TEST_F(LayoutDb, EntryWordsCarryKindAndAperture)
{
    LayoutLibrary *lib = beginWithStructure();
    ldbSetAperture(9989);
    addElement(LDB_FLASHES, {1, 1});
    ldbEndStructure();
    ldbEndLibrary();
    std::vector<DumpEntry> all = dumpEntries(lib);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].kind, LDB_BGNSTR);
    // No coordinate block exists yet when the structure begins, so its entry names none.
    EXPECT_EQ(all[0].coordBlock, 0u);
    EXPECT_EQ(all[1].kind, LDB_FLASHES);
    EXPECT_EQ(all[1].aperture, 9989);
    const int32_t *blk = (const int32_t *)GlobalLock(all[1].elementBlock);
    // An entry holds the kind in its low byte and the aperture from bit 18 up. 9989 shifted that
    // far passes the largest signed int, so the comparison is made on unsigned values.
    EXPECT_EQ((uint32_t)blk[all[1].index], (uint32_t)LDB_FLASHES | (9989u << 18));
    EXPECT_EQ(blk[all[1].index + 3], 0);
    GlobalUnlock(all[1].elementBlock);
    EXPECT_EQ(all[2].kind, LDB_ENDLIB);
    EXPECT_EQ(all[2].coordBlock, all[1].coordBlock) << "ENDLIB names the current coordinate block";
    LayoutStructure s = structure(lib, 1);
    EXPECT_EQ(s.elementBlock, lib->elementChain);
    // The structure points at its own start entry, the first one behind the four header ints of
    // the block.
    EXPECT_EQ(s.elementIndex, 4);
}

TEST_F(LayoutDb, ArcRecordAndBoundingBox)
{
    LayoutLibrary *lib = beginWithStructure();
    ldbBeginArc();
    ldbSetHalfSize(10);
    // The arc code is stored in the upper half of the record's second word, so 0x0001 reads back
    // as 0x00010000. The half size goes to word 3.
    ldbSetArcCode(0x0001);
    std::vector<int32_t> arc = {0, 0, 10, 0, 0, 10};  // centre, start, end
    ASSERT_EQ(ldbAddCoords(1, arc.data(), 6), 0);
    ldbOrFlags(0x180);
    ldbEndElement();
    ldbEndStructure();
    LayoutStructure s = structure(lib, 1);
    EXPECT_EQ(s.countArc, 1);
    EXPECT_EQ(s.bbox[0], 0);
    EXPECT_EQ(s.bbox[1], 0);
    EXPECT_EQ(s.bbox[2], 10);
    EXPECT_EQ(s.bbox[3], 10);
    std::vector<DumpEntry> arcs = entriesOfKind(lib, LDB_ARC);
    ASSERT_EQ(arcs.size(), 1u);
    const int32_t *r = arcs[0].record;
    EXPECT_EQ((uint32_t)r[0], 0x01800006u);
    EXPECT_EQ((uint32_t)r[1], 0x00010000u);
    EXPECT_EQ(r[3], 10);
    EXPECT_EQ(dumpRecordPoints(arcs[0]), arc);
    // Header and points take 6 + 6 ints, and six zero ints bring the record to its length of 18.
    for (int k = 12; k < 18; k++) EXPECT_EQ(r[k], 0);
}

TEST_F(LayoutDb, ClockwiseArcSetsFlagBit)
{
    LayoutLibrary *lib = beginWithStructure();
    ldbBeginArc();
    ldbSetClockwise();
    std::vector<int32_t> arc = {0, 0, 0, 10, 10, 0};
    ldbAddCoords(1, arc.data(), 6);
    ldbEndElement();
    std::vector<DumpEntry> arcs = entriesOfKind(lib, LDB_ARC);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_EQ((uint32_t)arcs[0].record[0] & ELEM_CLOCKWISE_MASK, ELEM_CLOCKWISE_MASK);
}

// The box starts from the two end points, and a side moves out to centre plus or minus radius
// where the code says the arc reaches it. From (135, 165) to (135, 235) the ends alone give x =
// 135 on both sides, but the arc passes 100 + 50 = 150, so the right side becomes 150.
TEST(LayoutDbArcBox, SidesReachTheCircleWhereTheArcDoes)
{
    const int32_t c[2] = {100, 200};
    const int r = 50;
    struct Case {
        const char *what;
        int32_t a[2], b[2];
        int code;
        LdbBox box;
    } cases[] = {
        {"Q1 quarter", {150, 200}, {100, 250}, 0x0001, {100, 200, 150, 250}},
        {"starts Q4 ends Q1", {135, 165}, {135, 235}, 0x0180, {135, 165, 150, 235}},
        {"starts Q1 ends Q2", {135, 235}, {65, 235}, 0x0210, {65, 235, 135, 250}},
        {"starts Q2 ends Q3", {65, 235}, {65, 165}, 0x0420, {50, 165, 65, 235}},
        {"starts Q3 ends Q4", {65, 165}, {135, 165}, 0x0840, {65, 150, 135, 165}},
        {"full circle", {150, 200}, {150, 200}, 0x000F, {50, 150, 150, 250}},
        {"inside Q1 only", {140, 230}, {130, 240}, 0x1000, {130, 230, 140, 240}},
    };
    for (const Case &t : cases) {
        LdbBox got = ldbArcBox(t.a, t.b, c, r, t.code);
        EXPECT_EQ(got.x1, t.box.x1) << t.what;
        EXPECT_EQ(got.y1, t.box.y1) << t.what;
        EXPECT_EQ(got.x2, t.box.x2) << t.what;
        EXPECT_EQ(got.y2, t.box.y2) << t.what;
    }
}

// With a user unit of 1.0 the multiplier is 10. Points and width are both scaled, so the box is 30
// - 20 = 10 and 40 - 20 = 20 up to 50 + 20 = 70 and 40 + 20 = 60.
TEST_F(LayoutDb, CoordinateMultiplierScalesPointsInPlaceAndWidths)
{
    LayoutLibrary *lib = ldbBeginLibrary("coarse.gbr");
    ASSERT_EQ(ldbSetUnits(1.0, 0.0254), 0);
    ldbArmStructure();
    ldbBeginStructure("0");
    ldbBeginPath();
    ldbSetWidth(2);
    std::vector<int32_t> pts = {3, 4, 5, 4};
    ASSERT_EQ(ldbAddCoords(1, pts.data(), 4), 0);
    ldbEndElement();
    ldbEndStructure();
    // ldbAddCoords writes the scaled values back into the caller's array, so passing the same
    // array twice would scale it twice.
    EXPECT_EQ(pts, (std::vector<int32_t>{30, 40, 50, 40}));
    std::vector<DumpEntry> paths = entriesOfKind(lib, LDB_PATH);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(dumpRecordPoints(paths[0]), (std::vector<int32_t>{30, 40, 50, 40}));
    EXPECT_EQ(paths[0].record[3], 20);
    LayoutStructure s = structure(lib, 1);
    EXPECT_EQ(s.bbox[0], 10);
    EXPECT_EQ(s.bbox[1], 20);
    EXPECT_EQ(s.bbox[2], 70);
    EXPECT_EQ(s.bbox[3], 60);
}

TEST_F(LayoutDb, BeginIsIgnoredWhileAnotherElementIsOpen)
{
    LayoutLibrary *lib = beginWithStructure();
    ldbBeginBoundary();
    EXPECT_EQ(ldbGetState(), LDB_BOUNDARY);
    // The begin is dropped without an error, so the points that follow still belong to the
    // boundary.
    ldbBeginPath();
    EXPECT_EQ(ldbGetState(), LDB_BOUNDARY);
    std::vector<int32_t> pts = {0, 0, 1, 0, 1, 1, 0, 0};
    ldbAddCoords(1, pts.data(), 8);
    ldbEndElement();
    EXPECT_EQ(ldbGetState(), LDB_STATE_IDLE);
    // A structure begin outside the armed state does nothing.
    EXPECT_EQ(ldbBeginStructure("never"), 0);
    EXPECT_EQ(lib->structureCount, 1);
    ldbEndStructure();
    LayoutStructure s = structure(lib, 1);
    EXPECT_EQ(s.countPolygon, 1);
    EXPECT_EQ(s.countPath, 0);
    EXPECT_EQ(entriesOfKind(lib, LDB_PATH).size(), 0u);
}

TEST_F(LayoutDb, ArrayReferenceRecordAndItsPointsStayOutOfTheBox)
{
    LayoutLibrary *lib = beginWithStructure();
    addElement(LDB_FLASHES, {5, 5});
    ldbBeginAref();
    // While an array reference is open, this call names its target instead of starting a
    // structure. The unknown name gets a record of its own, number 2, which stays undefined.
    ASSERT_EQ(ldbBeginStructure("lib.gbr_3_2"), 0);
    const uint16_t colRow[2] = {3, 2};
    ldbSetColRow(colRow);
    std::vector<int32_t> pts = {0, 0, 3000, 0, 0, 2000};
    ASSERT_EQ(ldbAddCoords(1, pts.data(), 6), 0);
    ldbOrFlags(0x180);
    ldbEndElement();
    ldbEndStructure();

    LayoutStructure s = structure(lib, 1);
    EXPECT_EQ(s.countAref, 1);
    EXPECT_EQ(s.countRefs, 1);
    // The box holds only the flash at (5, 5). Had the reference's points been counted, the right
    // side would be 3000.
    EXPECT_EQ(s.bbox[0], 5);
    EXPECT_EQ(s.bbox[2], 5);
    LayoutStructure target = structure(lib, 2);
    EXPECT_STREQ(target.name, "lib.gbr_3_2");
    EXPECT_EQ(target.undefined, 1);

    std::vector<DumpEntry> refs = entriesOfKind(lib, LDB_AREF);
    ASSERT_EQ(refs.size(), 1u);
    const int32_t *r = refs[0].record;
    EXPECT_EQ((uint32_t)r[0], 0x01800007u);
    EXPECT_EQ(r[2], 2);
    // Columns are in the upper half and rows in the lower, so 3 by 2 reads 0x00030002. The word
    // before it holds the number of the target structure.
    EXPECT_EQ((uint32_t)r[3], (3u << 16) | 2u);
    // Angle and magnifications are stored as float bits inside an int record, so they are copied
    // out bytewise rather than converted.
    float angle, mag1, mag2;
    std::memcpy(&angle, &r[4], 4);
    std::memcpy(&mag1, &r[5], 4);
    std::memcpy(&mag2, &r[6], 4);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(mag1, 1.0f);
    EXPECT_EQ(mag2, 1.0f);
    EXPECT_EQ(dumpRecordPoints(refs[0]), pts);
}

TEST_F(LayoutDb, LayerSetsMapsAndPerLayerValues)
{
    LayoutLibrary *lib = beginWithStructure();
    ldbSetLayer(9);
    addElement(LDB_FLASHES, {1, 1});
    // The refused layer leaves the earlier one in force, so the second flash also carries layer 9.
    ldbSetLayer(1024);  // beyond the table: ignored
    addElement(LDB_FLASHES, {2, 2});
    // The maps hold one bit per layer with the highest bit first: layer 9 is in byte 9 / 8 = 1
    // under the mask 0x80 >> 1 = 0x40.
    EXPECT_EQ(lib->layerMapA[1], 0x40);
    EXPECT_EQ(lib->layerMapB[1], 0x40);
    EXPECT_EQ(lib->layerColourSlot[9], 3);
    EXPECT_EQ(lib->layerFillPattern[9], 12);
    std::vector<DumpEntry> f = entriesOfKind(lib, LDB_FLASHES);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].record[1] & 0xFFFF, 9);
    EXPECT_EQ(f[1].record[1] & 0xFFFF, 9);
}

// The point count is a 16-bit field, so one record holds at most 65535 points. Paths and flash
// lists that are longer are split, while a boundary is refused, as its pieces would no longer
// enclose the same area.
TEST_F(LayoutDb, ChainsBeyondTheSixteenBitCountAreSplit)
{
    LayoutLibrary *lib = beginWithStructure();
    const int n = 70000;
    std::vector<int32_t> path(2 * n);
    for (int i = 0; i < n; i++) {
        path[2 * i] = i;
        path[2 * i + 1] = i % 7;
    }
    ldbBeginPath();
    ASSERT_EQ(ldbAddCoords(1, path.data(), 2 * n), 0);
    // The flags are set after the points went in and the split was made, and the last piece must
    // still receive them.
    ldbOrFlags(0x180);
    ldbEndElement();

    std::vector<int32_t> flashes(2 * n, 1);
    ldbBeginFlashes();
    ASSERT_EQ(ldbAddCoords(1, flashes.data(), 2 * n), 0);
    ldbEndElement();

    std::vector<int32_t> area(2 * n, 0);
    ldbBeginBoundary();
    EXPECT_EQ(ldbAddCoords(1, area.data(), 2 * n), LDB_ERR_TOO_MANY_POINTS);
    ldbEndElement();
    ldbEndStructure();

    std::vector<DumpEntry> paths = entriesOfKind(lib, LDB_PATH);
    ASSERT_EQ(paths.size(), 2u);
    std::vector<int32_t> p0 = dumpRecordPoints(paths[0]);
    std::vector<int32_t> p1 = dumpRecordPoints(paths[1]);
    ASSERT_EQ(p0.size(), 2u * 65535);
    // The second piece repeats the joint point so that the line has no gap: 70000 - 65535 + 1 =
    // 4466 points.
    ASSERT_EQ(p1.size(), 2u * (n - 65535 + 1));
    EXPECT_EQ(p0[2 * 65534], p1[0]) << "pieces share the joint point";
    EXPECT_EQ(p1[p1.size() - 2], n - 1);
    EXPECT_EQ((uint32_t)paths[1].record[0] >> 16, 0x0180u);

    std::vector<DumpEntry> fl = entriesOfKind(lib, LDB_FLASHES);
    ASSERT_EQ(fl.size(), 2u);
    EXPECT_EQ((uint32_t)fl[0].record[1] >> 16, 65535u);
    // Flashes are separate spots, so no point is repeated and the second record holds 70000 -
    // 65535 = 4465.
    EXPECT_EQ((uint32_t)fl[1].record[1] >> 16, (uint32_t)(n - 65535));
    // The refused boundary must leave no entry behind, even though ldbEndElement was called for
    // it.
    EXPECT_EQ(entriesOfKind(lib, LDB_BOUNDARY).size(), 0u);

    LayoutStructure s = structure(lib, 1);
    EXPECT_EQ(s.countPath, 2);
    EXPECT_EQ(s.countPoints, 2);
}

TEST_F(LayoutDb, ReopenedLibraryContinuesTheStreamWithOneEnd)
{
    LayoutLibrary *lib = beginWithStructure("mask.msk");
    addElement(LDB_FLASHES, {1, 1});
    ldbEndStructure();
    HGLOBAL h = ldbEndLibrary();
    ASSERT_TRUE(h);
    EXPECT_EQ(lib->topStructure, 1);

    // Reopening hands back the same library and goes on writing where it stopped. The old end
    // entry must give way, or readers would meet an ENDLIB in the middle of the stream.
    LayoutLibrary *again = ldbReopenLibrary(h);
    ASSERT_EQ(again, lib);
    ldbArmStructure();
    ASSERT_EQ(ldbBeginStructure("1"), 0);
    EXPECT_EQ(lib->topStructure, 2);
    addElement(LDB_FLASHES, {2, 2});
    ldbEndStructure();
    ASSERT_EQ(ldbEndLibrary(), h);

    std::vector<int> kinds;
    for (const DumpEntry &e : dumpEntries(lib)) kinds.push_back(e.kind);
    EXPECT_EQ(kinds, (std::vector<int>{LDB_BGNSTR, LDB_FLASHES, LDB_BGNSTR, LDB_FLASHES, LDB_ENDLIB}))
        << dumpLibrary(h);
    std::vector<DumpEntry> f = entriesOfKind(lib, LDB_FLASHES);
    EXPECT_EQ(f[0].coordBlock, f[1].coordBlock) << "the coordinate block continues";
    // The second record follows directly on the first: one flash takes 7 header ints, 1 mark int
    // and 2 point ints, so the offset grows by 10.
    EXPECT_EQ(f[1].offset, f[0].offset + ldbRecordLength(LDB_FLASHES, 2));
}

// The second argument of ldbRecordLength counts ints, not points: a path of three points passes 6
// and gets 5 + 6 = 11. ldbHeaderLength need not equal the point offset in a record's first word; a
// node gives 4 here, while its record states 5.
TEST_F(LayoutDb, RecordLengthsPerKind)
{
    struct Case {
        int kind, n, header, length;
    } cases[] = {
        {LDB_BOUNDARY, 10, 5, 15},
        {LDB_PATH, 6, 5, 11},
        {LDB_SREF, 0, 7, 13},
        {LDB_AREF, 0, 7, 13},
        {LDB_TEXT, 2, 11, 13},
        {LDB_ENDGROUP, 0, 0, 4},
        {LDB_NODE, 6, 4, 12},
        {LDB_BOX, 10, 5, 15},
        {LDB_LINK, 2, 0, 6},
        {LDB_APTPATH, 4, 6, 16},
        {LDB_ARC, 6, 6, 18},
        {LDB_BEGINGROUP, 2, 5, 7},
        {LDB_FLASHES, 65534, 7, 7 + 16384 + 65534},
        {LDB_ENDLIB, 0, 0, 0},
        {LDB_BGNSTR, 0, 0, 0},
        {LDB_STRING, 4, 0, 0},
        {LDB_HI_APTPATH, 0, 6, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ldbHeaderLength(c.kind), c.header) << c.kind;
        EXPECT_EQ(ldbRecordLength(c.kind, c.n), c.length) << c.kind;
    }
}

TEST_F(LayoutDb, DumpShowsStructuresAndEntries)
{
    beginWithStructure("dump.gbr");
    addElement(LDB_FLASHES, {7, 8});
    ldbEndStructure();
    HGLOBAL h = ldbEndLibrary();
    // The checks look for pieces of the text, so lines may gain fields as long as these pieces
    // stay together. The word 0x01800008 is the flag 0x180 with the points starting at 7 + 1 = 8.
    std::string text = dumpLibrary(h);
    EXPECT_NE(text.find("library \"dump.gbr\""), std::string::npos) << text;
    EXPECT_NE(text.find("structure 1 \"0\" polygons=0 paths=0 points=1"), std::string::npos) << text;
    EXPECT_NE(text.find("bbox=7,8,7,8"), std::string::npos) << text;
    EXPECT_NE(text.find("FLASHES apt=0 words=0x01800008"), std::string::npos) << text;
    EXPECT_NE(text.find("pts=(7,8)"), std::string::npos) << text;
    EXPECT_NE(text.find("\nENDLIB"), std::string::npos) << text;
}

TEST_F(LayoutDb, BeginningALibraryEndsTheOneStillBeingWritten)
{
    LayoutLibrary *first = beginWithStructure("first.gbr");
    addElement(LDB_FLASHES, {1, 2});
    // The handle is taken now because the second library becomes the head of the list.
    HGLOBAL firstHandle = gLibraryList;
    // The first library still has an open structure. Beginning another must write its end entry
    // and release its lock, as the writer serves one library at a time.
    ASSERT_NE(ldbBeginLibrary("second.gbr"), nullptr);
    std::vector<DumpEntry> entries = dumpEntries(first);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().kind, LDB_ENDLIB);
    EXPECT_EQ(GlobalFlags(firstHandle) & GMEM_LOCKCOUNT, 0u) << "first library unlocked";
    EXPECT_EQ(ldbEndLibrary(), gLibraryList);
    EXPECT_FALSE(ldbEndLibrary()) << "nothing left to end";
}

TEST_F(LayoutDb, FreeingTheLibraryBeingWrittenStopsTheWriter)
{
    beginWithStructure("gone.gbr");
    ldbBeginPath();
    // The library being written is already in the list, at its head, so it can be freed before it
    // is ended.
    HGLOBAL h = gLibraryList;
    EXPECT_EQ(ldbFreeLibrary(h), 0);
    EXPECT_EQ(ldbGetState(), LDB_STATE_IDLE);
    std::vector<int32_t> pts = {0, 0, 1, 1};
    // With the library gone the writer is idle and ignores points, returning 0. Writing on would
    // touch freed memory.
    EXPECT_EQ(ldbAddCoords(1, pts.data(), 4), 0);
    EXPECT_FALSE(ldbEndLibrary());
    EXPECT_FALSE(gLibraryList);
}

#if VELTO_CHECKS
// GoogleTest runs suites whose names end in DeathTest before the others, which is why this one has
// its own fixture name.
class LayoutDbDeathTest : public LayoutDb {};

// The writer keeps the library it writes locked until its end: an element written after that
// lock was taken from under it is a fault of the program, which the check stops.
TEST_F(LayoutDbDeathTest, WritingAfterTheLibraryLostItsLockTripsTheLockCheck)
{
    // In this style the child process runs the test again from its start instead of going on from
    // a fork, so the lines before EXPECT_DEATH are executed there too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    beginWithStructure();
    addElement(LDB_PATH, {0, 0, 10, 10});
    HGLOBAL written = gLibraryList;  // the library being written heads the list
    GlobalUnlock(written);
    // The element is written in the child process only, so the library in this process is not
    // changed by it.
    EXPECT_DEATH(addElement(LDB_PATH, {0, 0, 10, 20}),
                 "check failed: !gW.lib \\|\\| isLocked\\(gW.libHandle\\)");
    // Gives back the lock taken away above, because TearDown ends the library and the writer then
    // expects to hold it.
    GlobalLock(written);
}
#endif

}  // namespace
