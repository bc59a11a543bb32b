// The read interface of the layout database: the entry cursor over hand-made element streams
// (kinds, LINK entries, the block chain, the ends of a structure, the whole library), over a
// stream the writer made, its locks, the record view, the array reference decode and the
// structure lookup that holds its block's lock.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/sys/memory.h"
#include "viewer/data/layout_db.h"
#include "viewer/data/ldb_read.h"

namespace {

// GlobalFlags packs the lock count into the low bits beside other flags, so the mask leaves the
// bare count that the lock tests compare with 0 and 1.
UINT lockCount(HGLOBAL h) { return GlobalFlags(h) & GMEM_LOCKCOUNT; }

// A hand-made library stream: element blocks chained in order, each entry pointing at its
// own small record (4 header ints, one point) in one coordinate block.
class Stream {
public:
    // The first entry gets `aperture` and each later one gets one more, across block borders too.
    // With 100, a stream of BGNSTR, PATH, FLASHES carries 100, 101, 102.
    Stream(const std::vector<std::vector<int>> &blocks, int aperture = 0)
    {
        // The records of all blocks share one allocation, so the entries are counted first. Six
        // ints each cover the 4 header ints and the one point, and `c` stays valid because the
        // block is never resized.
        size_t entries = 0;
        for (const auto &b : blocks) entries += b.size();
        coords_ = GlobalAlloc(GHND, (LDB_BLOCK_HEADER_INTS + 6 * entries) * sizeof(int32_t));
        auto *c = static_cast<int32_t *>(GlobalLock(coords_));
        int offset = LDB_BLOCK_HEADER_INTS;
        for (const auto &kinds : blocks) {
            // Element blocks have the full size whatever they hold, so one list of kinds must fit
            // in LDB_ELEMENT_BLOCK_INTS with the header. GHND zeroes the memory, which leaves the
            // next-block link 0 until a following block fills it in.
            HGLOBAL h = GlobalAlloc(GHND, LDB_ELEMENT_BLOCK_INTS * sizeof(int32_t));
            auto *e = static_cast<int32_t *>(GlobalLock(h));
            // Positions are counted in ints from the start of the block, header included. An empty
            // list therefore leaves `used` at LDB_BLOCK_HEADER_INTS, not at 0.
            int used = LDB_BLOCK_HEADER_INTS;
            for (int kind : kinds) {
                // The kind sits in the low bits and the aperture starts at bit 18. The shift is
                // done unsigned, then the word is stored as a signed int.
                e[used] = static_cast<int32_t>(static_cast<uint32_t>(kind) |
                                               (static_cast<uint32_t>(aperture) << 18));
                // The entry names its record by the handle's id and an offset in ints, not by a
                // pointer, so a reader has to lock the coordinate block to reach it.
                e[used + 1] = static_cast<int32_t>(coords_.id);
                e[used + 2] = offset;
                int32_t *r = c + offset;
                r[0] = 4;                 // points after 4 ints
                // The high half is the point count, the low half the layer word. The record test
                // reads them back as pointCount() and countLayer & 0xFFFF.
                r[1] = (1 << 16) | kind;  // one point; the layer word names the kind
                r[2] = r[3] = 0;
                r[4] = kind * 10;  // the point: x from the kind, y from the place
                r[5] = offset;
                offset += 6;
                used += LDB_ENTRY_INTS;
                ++aperture;
            }
            // The fill mark tells a reader where the entries stop; what follows it in the block is
            // only zeroes.
            e[LDB_EB_USED] = used;
            if (!blocks_.empty()) {
                // The previous block was already unlocked at the end of its own round, so it is
                // locked again just long enough to write the link.
                auto *prev = static_cast<int32_t *>(GlobalLock(blocks_.back()));
                prev[LDB_EB_NEXT] = static_cast<int32_t>(h.id);
                GlobalUnlock(blocks_.back());
            }
            GlobalUnlock(h);
            blocks_.push_back(h);
        }
        // By now every lock taken here is given back. The lock test counts on this, as it expects
        // exact counts of 0 and 1.
        GlobalUnlock(coords_);
        // Only the element chain of the library is filled in, the rest stays zero. With no blocks
        // at all the chain is a null handle.
        lib_.elementChain = blocks_.empty() ? HGLOBAL() : blocks_[0];
    }
    ~Stream()
    {
        for (HGLOBAL h : blocks_) GlobalFree(h);
        GlobalFree(coords_);
    }
    // The destructor frees the handles, so a copy would free the same blocks a second time.
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    HGLOBAL block(int i) const { return blocks_[static_cast<size_t>(i)]; }
    // Turns a handle into its place in the chain, so expected steps can be written as plain
    // numbers. A handle that is not from this stream gives -1, which no expected step contains.
    int blockNumber(HGLOBAL h) const
    {
        for (size_t i = 0; i < blocks_.size(); ++i)
            if (blocks_[i] == h) return static_cast<int>(i);
        return -1;
    }
    // A structure whose begin entry is entry n of block b.
    LayoutStructure structureAt(int b, int n) const
    {
        // Only the position of the begin entry is set; name and the other fields stay zero. Entry
        // 2, for example, lies at LDB_BLOCK_HEADER_INTS + 2 * LDB_ENTRY_INTS.
        LayoutStructure s{};
        s.elementBlock = block(b);
        s.elementIndex = LDB_BLOCK_HEADER_INTS + n * LDB_ENTRY_INTS;
        return s;
    }
    const LayoutLibrary &library() const { return lib_; }
    HGLOBAL coords() const { return coords_; }

private:
    std::vector<HGLOBAL> blocks_;
    HGLOBAL coords_;
    LayoutLibrary lib_{};
};

// What a cursor stands on: the entry's kind, its block (by number) and entry number there.
struct Step {
    int kind, block, entry;
    bool operator==(const Step &o) const { return kind == o.kind && block == o.block && entry == o.entry; }
};

// gtest finds this operator through the argument's type and uses it to print the steps when two
// lists differ.
std::ostream &operator<<(std::ostream &os, const Step &s)
{
    return os << "{" << s.kind << " in block " << s.block << " entry " << s.entry << "}";
}

// Collects the steps of a cursor that has already been placed; `on` is what the placing call
// returned. The index is turned back into an entry number by the reverse of the sum in
// structureAt.
std::vector<Step> walk(const Stream &stream, LdbCursor &c, bool on)
{
    std::vector<Step> steps;
    // The limit of 100 steps makes a cursor that never ends fail at the check below instead of
    // hanging the test.
    for (; on && steps.size() < 100; on = c.next())
        steps.push_back(Step{c.kind(), stream.blockNumber(c.block()),
                             (c.index() - LDB_BLOCK_HEADER_INTS) / LDB_ENTRY_INTS});
    EXPECT_FALSE(c);
    return steps;
}

// Each inner list of `blocks` is one element block, in chain order. Entry numbers in `expected`
// start at 0 in each block and count begin and LINK entries too: in BGNSTR, LINK, PATH, LINK,
// LINK, ARC the ARC is entry 5.
struct StreamCase {
    const char *what;
    std::vector<std::vector<int>> blocks;
    int startBlock, startEntry;  // the structure's begin entry; -1: the whole library
    std::vector<Step> expected;
};

// The two numbers after the blocks are startBlock and startEntry. In the four-block case the third
// list is empty, so the steps go from block 1 straight to block 3.
const StreamCase STREAM_CASES[] = {
    {"a structure's elements up to the library's end",
     {{LDB_BGNSTR, LDB_PATH, LDB_BOUNDARY, LDB_FLASHES, LDB_ENDLIB}},
     0,
     0,
     {{LDB_PATH, 0, 1}, {LDB_BOUNDARY, 0, 2}, {LDB_FLASHES, 0, 3}}},
    {"LINK entries are passed over",
     {{LDB_BGNSTR, LDB_LINK, LDB_PATH, LDB_LINK, LDB_LINK, LDB_ARC, LDB_LINK, LDB_ENDLIB}},
     0,
     0,
     {{LDB_PATH, 0, 2}, {LDB_ARC, 0, 5}}},
    {"the next structure's begin entry ends the walk",
     {{LDB_BGNSTR, LDB_SREF, LDB_BGNSTR, LDB_PATH, LDB_ENDLIB}},
     0,
     0,
     {{LDB_SREF, 0, 1}}},
    {"a later structure runs to the library's end",
     {{LDB_BGNSTR, LDB_SREF, LDB_BGNSTR, LDB_PATH, LDB_ENDLIB}},
     0,
     2,
     {{LDB_PATH, 0, 3}}},
    {"the chain is followed across blocks, an empty one and one ending in LINK",
     {{LDB_BGNSTR, LDB_PATH}, {LDB_BOUNDARY, LDB_LINK}, {}, {LDB_ARC, LDB_ENDLIB}},
     0,
     0,
     {{LDB_PATH, 0, 1}, {LDB_BOUNDARY, 1, 0}, {LDB_ARC, 3, 0}}},
    {"a begin entry last in its block starts the walk in the next block",
     {{LDB_PATH, LDB_BGNSTR}, {LDB_LINK, LDB_NODE, LDB_ENDLIB}},
     0,
     1,
     {{LDB_NODE, 1, 1}}},
    {"an empty structure has no elements", {{LDB_BGNSTR, LDB_LINK}, {LDB_ENDLIB}}, 0, 0, {}},
    {"a chain without an end entry ends with its last block",
     {{LDB_BGNSTR, LDB_BOX}, {LDB_TEXT}},
     0,
     0,
     {{LDB_BOX, 0, 1}, {LDB_TEXT, 1, 0}}},
    {"the whole library hands out the begin and end entries too",
     {{LDB_BGNSTR, LDB_LINK, LDB_PATH, LDB_BGNSTR}, {LDB_ARC, LDB_ENDLIB}},
     -1,
     0,
     {{LDB_BGNSTR, 0, 0}, {LDB_PATH, 0, 2}, {LDB_BGNSTR, 0, 3}, {LDB_ARC, 1, 0}, {LDB_ENDLIB, 1, 1}}},
};

class CursorWalk : public ::testing::TestWithParam<StreamCase> {};

TEST_P(CursorWalk, HandsOutTheEntriesInOrder)
{
    const StreamCase &t = GetParam();
    Stream stream(t.blocks);
    LdbCursor c;
    // A negative startBlock picks the walk over the whole library, which needs no begin entry.
    // Otherwise the walk starts behind the structure's begin entry.
    bool on = t.startBlock < 0 ? c.firstOfLibrary(&stream.library())
                               : c.first(stream.structureAt(t.startBlock, t.startEntry));
    EXPECT_EQ(walk(stream, c, on), t.expected) << t.what;
    EXPECT_FALSE(c.next()) << "a cursor at its end stays there";
}

INSTANTIATE_TEST_SUITE_P(Streams, CursorWalk, ::testing::ValuesIn(STREAM_CASES));

TEST(LdbCursor, SeekStandsOnTheEntryOrTheNextElementAndSeekAfterGoesPastIt)
{
    Stream stream({{LDB_BGNSTR, LDB_PATH, LDB_LINK}, {LDB_ARC, LDB_BGNSTR}});
    // Index of entry 1, the PATH; the LINK follows it one entry further on.
    const int second = LDB_BLOCK_HEADER_INTS + LDB_ENTRY_INTS;
    LdbCursor c;
    ASSERT_TRUE(c.seek(stream.block(0), second));
    EXPECT_EQ(c.kind(), LDB_PATH);
    // Going past the PATH meets the LINK and then the end of block 0, so the cursor has to skip
    // one and follow the chain to reach the ARC.
    ASSERT_TRUE(c.seekAfter(stream.block(0), second));
    EXPECT_EQ(c.kind(), LDB_ARC);
    EXPECT_EQ(c.block(), stream.block(1));
    EXPECT_EQ(c.index(), LDB_BLOCK_HEADER_INTS);
    // From the LINK entry on: the next element, in the next block.
    ASSERT_TRUE(c.seek(stream.block(0), second + LDB_ENTRY_INTS));
    EXPECT_EQ(c.kind(), LDB_ARC);
    EXPECT_FALSE(c.seekAfter(stream.block(1), LDB_BLOCK_HEADER_INTS)) << "the next structure begins";
    // A null block gives a cursor at its end, not an error.
    EXPECT_FALSE(c.seek(HGLOBAL(), LDB_BLOCK_HEADER_INTS));
}

TEST(LdbCursor, GivesTheEntryItsApertureAndItsRecordWithThePoints)
{
    Stream stream({{LDB_BGNSTR, LDB_PATH, LDB_FLASHES, LDB_ENDLIB}}, 100);
    LdbCursor c;
    ASSERT_TRUE(c.first(stream.structureAt(0, 0)));
    EXPECT_EQ(c.aperture(), 101);
    EXPECT_EQ(c.entry().kindAperture & 0xFF, static_cast<uint32_t>(LDB_PATH));
    const ElementRecord *r = c.record();
    ASSERT_NE(r, nullptr);
    // Both calls view the same memory, so the struct fields and plain int indexes can be used side
    // by side on one record.
    EXPECT_EQ(reinterpret_cast<const int32_t *>(r), c.recordInts());
    EXPECT_EQ(r->headerInts(), 4);
    EXPECT_EQ(r->pointCount(), 1);
    EXPECT_EQ(r->countLayer & 0xFFFF, LDB_PATH);
    EXPECT_EQ(r->points()[0].x, LDB_PATH * 10);
    ASSERT_TRUE(c.next());
    EXPECT_EQ(c.aperture(), 102);
    EXPECT_EQ(c.record()->points()[0].x, LDB_FLASHES * 10);
    // The entry words, as the block holds them.
    EXPECT_EQ(c.blockInts()[c.index()], static_cast<int32_t>(c.entry().kindAperture));
    // The fill mark counts the header and all four entries, the begin and end entries among them.
    EXPECT_EQ(c.blockUsed(), LDB_BLOCK_HEADER_INTS + 4 * LDB_ENTRY_INTS);
}

TEST(LdbCursor, AnEntryWithoutRecordHasNone)
{
    Stream stream({{LDB_BGNSTR, LDB_ENDGROUP, LDB_ENDLIB}});
    auto *ints = static_cast<int32_t *>(GlobalLock(stream.block(0)));
    // Only the block word is cleared. The offset word behind it still holds a valid offset, so the
    // cursor has to go by the block word to find that there is no record.
    ints[LDB_BLOCK_HEADER_INTS + LDB_ENTRY_INTS + 1] = 0;  // the ENDGROUP entry names no block
    GlobalUnlock(stream.block(0));
    LdbCursor c;
    ASSERT_TRUE(c.first(stream.structureAt(0, 0)));
    EXPECT_EQ(c.kind(), LDB_ENDGROUP);
    EXPECT_EQ(c.recordInts(), nullptr);
    EXPECT_EQ(c.record(), nullptr);
}

TEST(LdbCursor, HoldsItsBlocksLockedOnlyWhileItStandsOnThem)
{
    Stream stream({{LDB_BGNSTR, LDB_PATH}, {LDB_ARC, LDB_ENDLIB}});
    {
        // The inner scope ends both cursors while the stream is still alive, so the counts can be
        // read after their destructors have run.
        LdbCursor c;
        ASSERT_TRUE(c.first(stream.structureAt(0, 0)));
        EXPECT_EQ(lockCount(stream.block(0)), 1u);
        EXPECT_EQ(lockCount(stream.coords()), 0u) << "the record is locked when asked for";
        ASSERT_NE(c.recordInts(), nullptr);
        // The second call must not add a lock: a count of 2 here would never come back to 0 with
        // one release per block.
        ASSERT_NE(c.recordInts(), nullptr);
        EXPECT_EQ(lockCount(stream.coords()), 1u) << "once for the records of one block";
        ASSERT_TRUE(c.next());
        EXPECT_EQ(lockCount(stream.block(0)), 0u);
        EXPECT_EQ(lockCount(stream.block(1)), 1u);
        LdbCursor moved = std::move(c);
        EXPECT_EQ(lockCount(stream.block(1)), 1u) << "a move hands the locks over";
        EXPECT_FALSE(c) << "and leaves the cursor moved from at its end";
        EXPECT_EQ(moved.kind(), LDB_ARC);
        EXPECT_FALSE(moved.next());
        EXPECT_EQ(lockCount(stream.block(1)), 0u) << "the end releases everything";
        EXPECT_EQ(lockCount(stream.coords()), 0u);
        // A cursor at its end can be placed again. This time it is left holding an element block
        // and the coordinate block, so the destructor has both to release.
        ASSERT_TRUE(moved.first(stream.structureAt(0, 0)));
        ASSERT_NE(moved.recordInts(), nullptr);
    }
    EXPECT_EQ(lockCount(stream.block(0)), 0u) << "so does the cursor going out of scope";
    EXPECT_EQ(lockCount(stream.coords()), 0u);
}

// The vectors span the whole array, not one step: columnVectorX is the x of the column point and
// rowVectorY the y of the row point.
struct GridCase {
    uint32_t columns, rows;
    int32_t columnVectorX, rowVectorY;
    LdbArrayGrid expected;
};

// In the first case 300 over 3 columns gives a step of 100 and 100 over 2 rows gives 50. In the
// third, -10 / 4 is cut to -2. The last one uses the largest count that fits in 16 bits.
const GridCase GRID_CASES[] = {
    {3, 2, 300, 100, {7, 3, 2, 100, 50}},
    {0, 0, 250, -40, {7, 1, 1, 250, -40}},  // no counts: one copy, the vectors as the steps
    {4, 3, -10, 10, {7, 4, 3, -2, 3}},      // integer steps, cut toward zero
    {65535, 1, 65535, 7, {7, 65535, 1, 1, 7}},
};

class ArrayGrid : public ::testing::TestWithParam<GridCase> {};

TEST_P(ArrayGrid, DecodesCountsAndSteps)
{
    const GridCase &t = GetParam();
    // An AREF record as the writer lays it out: 7 ints, then origin, column and row points.
    int32_t r[13] = {7,           0,
                     7,           static_cast<int32_t>((t.columns << 16) | t.rows),
                     0,           0,
                     0,           11,
                     12,          t.columnVectorX,
                     99,          98,
                     t.rowVectorY};
    // The points start at r[7]: origin (11, 12), column (columnVectorX, 99), row (98, rowVectorY).
    // The filler values must not show in the result: a step of (300 - 11) / 3 would be 96, not the
    // expected 100.
    const LdbArrayGrid g = ldbArrayGrid(*reinterpret_cast<const ElementRecord *>(r));
    EXPECT_EQ(g.structure, t.expected.structure);
    EXPECT_EQ(g.columns, t.expected.columns);
    EXPECT_EQ(g.rows, t.expected.rows);
    EXPECT_EQ(g.stepX, t.expected.stepX);
    EXPECT_EQ(g.stepY, t.expected.stepY);
}

INSTANTIATE_TEST_SUITE_P(Records, ArrayGrid, ::testing::ValuesIn(GRID_CASES));

// Streams the writer makes.
class WrittenLibrary : public ::testing::Test {
protected:
    void SetUp() override { ldbInit(); }
    // A test that stops at a failed ASSERT can leave its library open, so it is ended before
    // everything is freed. After a complete test this is a second call to ldbEndLibrary.
    void TearDown() override
    {
        ldbEndLibrary();
        ldbFreeAll();
    }
};

TEST_F(WrittenLibrary, AnArrayReferenceDecodesAsWrittenAndItsCellIsFound)
{
    LayoutLibrary *lib = ldbBeginLibrary("array.gbr");
    ASSERT_NE(lib, nullptr);
    // The top structure (the first) references its cell before the cell is written.
    ldbArmStructure();
    ldbBeginStructure("TOP");
    ldbBeginAref();
    const uint16_t colRow[2] = {5, 2};
    ldbSetColRow(colRow);
    // Without ldbArmStructure before it, and inside an open AREF, this call names the structure
    // referred to instead of beginning one.
    ldbBeginStructure("CELL");
    // Origin, column point and row point. The steps expected below follow from them: 500 / 5 = 100
    // and 300 / 2 = 150.
    int32_t vectors[6] = {0, 0, 500, 0, 0, 300};
    ldbAddCoords(1, vectors, 6);
    ldbEndElement();
    ldbEndStructure();
    ldbArmStructure();
    ldbBeginStructure("CELL");
    int32_t path[4] = {0, 0, 10, 0};
    ldbBeginPath();
    ldbAddCoords(1, path, 4);
    ldbEndElement();
    ldbEndStructure();
    HGLOBAL h = ldbEndLibrary();
    // From here on the library is reached through this lock, which is held until the last line of
    // the test.
    lib = static_cast<LayoutLibrary *>(GlobalLock(h));
    ASSERT_NE(lib, nullptr);

    LdbStructureRef top = ldbFindStructureRef(lib, lib->topStructure);
    ASSERT_TRUE(top);
    EXPECT_STREQ(top->name, "TOP");
    // The handle is copied out because `top` is given up before the second lock count is read.
    const HGLOBAL structureBlock = top->block;
    EXPECT_EQ(lockCount(structureBlock), 1u) << "the ref holds the structure block";
    LdbCursor c;
    ASSERT_TRUE(c.first(*top));
    // Assigning an empty ref drops the lock. The cursor must go on without it, since it holds the
    // locks it needs itself.
    top = LdbStructureRef();
    EXPECT_EQ(lockCount(structureBlock), 0u);
    ASSERT_EQ(c.kind(), LDB_AREF);
    const LdbArrayGrid g = ldbArrayGrid(*c.record());
    EXPECT_EQ(g.columns, 5);
    EXPECT_EQ(g.rows, 2);
    EXPECT_EQ(g.stepX, 100);
    EXPECT_EQ(g.stepY, 150);
    LdbStructureRef cell = ldbFindStructureRef(lib, g.structure);
    ASSERT_TRUE(cell);
    EXPECT_STREQ(cell->name, "CELL");
    EXPECT_FALSE(c.next());
    EXPECT_FALSE(ldbFindStructureRef(lib, 99));
    // Dropped before the old lookup is tried. It would otherwise still lock the same structure
    // block, and the count below would be 2.
    cell = LdbStructureRef();

    // The old lookup gives the same record and leaves the lock to its caller.
    LayoutStructure *s = ldbFindStructure(lib, g.structure);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, "CELL");
    EXPECT_EQ(lockCount(s->block), 1u);
    GlobalUnlock(s->block);
    GlobalUnlock(h);
}

TEST_F(WrittenLibrary, TheWalkOfALargeStructureCrossesTheWritersBlocks)
{
    ldbBeginLibrary("many.gbr");
    ldbArmStructure();
    ldbBeginStructure("0");
    // The quotient ignores the block header, so it is already an upper bound for one block; 100
    // more spill into a second.
    const int count = LDB_ELEMENT_BLOCK_INTS / LDB_ENTRY_INTS + 100;  // more than a block holds
    for (int i = 0; i < count; ++i) {
        // The x of each point is its running number, so the walk can check that no entry is lost,
        // repeated or out of order.
        int32_t point[2] = {i, -i};
        ldbBeginFlashes();
        ldbSetAperture(i % 7);
        ldbAddCoords(1, point, 2);
        ldbEndElement();
    }
    ldbEndStructure();
    HGLOBAL h = ldbEndLibrary();
    // The guard unlocks on every way out, including the return a failed ASSERT makes.
    GlobalLockGuard libLock(h);
    auto *lib = libLock.get<LayoutLibrary>();
    ASSERT_NE(lib, nullptr);
    LdbStructureRef s = ldbFindStructureRef(lib, 1);
    ASSERT_TRUE(s);
    LdbCursor c;
    int seen = 0, blocks = 0;
    // Starts as a null handle, so the first entry already counts as a change of block.
    HGLOBAL last;
    for (bool on = c.first(*s); on; on = c.next()) {
        ASSERT_EQ(c.kind(), LDB_FLASHES);
        ASSERT_EQ(c.aperture(), seen % 7);
        ASSERT_EQ(c.record()->points()[0].x, seen);
        if (!(c.block() == last)) ++blocks;
        last = c.block();
        ++seen;
    }
    EXPECT_EQ(seen, count);
    EXPECT_EQ(blocks, 2);

    // The whole stream: the begin entry, the flash lists, the end entry.
    int all = 0, ends = 0;
    for (bool on = c.firstOfLibrary(lib); on; on = c.next()) {
        ++all;
        if (c.kind() == LDB_BGNSTR || c.kind() == LDB_ENDLIB) ++ends;
    }
    // The begin and end entries are the only ones beyond the flash lists; a LINK entry handed out
    // by mistake would break the sum.
    EXPECT_EQ(all, count + 2);
    EXPECT_EQ(ends, 2);
}

}  // namespace
