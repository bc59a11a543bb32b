// The element iterator as a walker other than the display (the plot output) uses it: the
// kinds it hands out for a FIRE9000 run, the synthetic group header, and where it resumes.
#include "render_fixture.h"

#include <utility>

namespace {

constexpr int CHAIN_START = 0x0002, CHAIN_END = 0x0004;

class ElementIter : public RenderFixture {
protected:
    // Walks the top structure's first block through the iterator; each handed-out entry as
    // (kind, word 1 of its record or -1 without a record).
    std::vector<std::pair<int, int32_t>> walk()
    {
        std::vector<std::pair<int, int32_t>> out;
        LayoutStructure *s = ldbFindStructure(lib_, lib_->topStructure);
        if (!s) return out;
        HGLOBAL block = s->elementBlock;
        int index = s->elementIndex + LDB_ENTRY_INTS;
        GlobalUnlock(s->block);
        auto *ints = static_cast<int32_t *>(GlobalLock(block));
        int used = ints[LDB_EB_USED];
        int guard = 0;
        while (index + LDB_ENTRY_INTS <= used && ++guard < 100) {
            const auto *at = reinterpret_cast<const ElementEntry *>(ints + index);
            const ElementEntry *e = drawNextElement(at, index, &used);
            int kind = static_cast<int>(e->kindAperture & 0xFF);
            if (kind == LDB_ENDLIB || kind == LDB_BGNSTR) break;
            int32_t w1 = -1;
            if (e->coordBlock) {
                auto *r = static_cast<int32_t *>(GlobalLock(HGLOBAL(e->coordBlock)));
                w1 = r[e->offset + 1];
                GlobalUnlock(HGLOBAL(e->coordBlock));
            }
            out.emplace_back(kind, w1);
            const ElementEntry *resume = drawResumeElement(e);
            index = static_cast<int>(reinterpret_cast<const int32_t *>(resume) - ints) + LDB_ENTRY_INTS;
        }
        GlobalUnlock(block);
        EXPECT_LT(guard, 100) << "the walk did not end";
        return out;
    }
    static std::vector<int> kinds(const std::vector<std::pair<int, int32_t>> &w)
    {
        std::vector<int> k;
        for (auto &p : w) k.push_back(p.first);
        return k;
    }
    void TearDown() override
    {
        gFire9000 = 0;
        drawResetElementIterator();
        RenderFixture::TearDown();
    }
};

TEST_F(ElementIter, RunBecomesSyntheticFilledGroup)
{
    begin();
    structure("0");
    element(LDB_PATH, {0, 0, 100, 0});
    element(LDB_BOUNDARY, {200, 200, 800, 200}, ELEM_APT_DRAWN | CHAIN_START);
    element(LDB_BOUNDARY, {800, 200, 800, 800});
    element(LDB_BOX, {800, 800, 200, 800});
    element(LDB_BOUNDARY, {200, 800, 200, 200}, ELEM_APT_DRAWN | CHAIN_END);
    element(LDB_PATH, {100, 950, 900, 950});
    ASSERT_NE(finish(), nullptr);

    gFire9000 = 0;
    EXPECT_EQ(kinds(walk()),
              (std::vector<int>{LDB_PATH, LDB_BOUNDARY, LDB_BOUNDARY, LDB_BOX, LDB_BOUNDARY, LDB_PATH}));

    gFire9000 = 1;
    auto w = walk();
    ASSERT_EQ(kinds(w), (std::vector<int>{LDB_PATH, LDB_BEGINGROUP, LDB_PATH, LDB_PATH, LDB_PATH, LDB_PATH,
                                          LDB_ENDGROUP, LDB_PATH}));
    // The header keeps the first element's count and layer half and carries the fill bit
    // with group type 7; the end entry has no record.
    int32_t *first = record(1);
    ASSERT_NE(first, nullptr);
    int32_t firstW1 = first[1];
    unlockRecord();
    EXPECT_EQ(static_cast<uint32_t>(w[1].second) >> 16, 0x8007u);
    EXPECT_EQ(w[1].second & 0xFFFF, firstW1 & 0xFFFF);
    EXPECT_TRUE(static_cast<uint32_t>(w[1].second) & DRAW_GROUP_FILL_BIT);
    EXPECT_EQ(w[6].second, -1);
}

TEST_F(ElementIter, EndMarkInsideGroupClosesAfterTheGroup)
{
    begin();
    structure("0");
    element(LDB_BOUNDARY, {200, 200, 800, 200}, ELEM_APT_DRAWN | CHAIN_START);
    element(LDB_BEGINGROUP, {500, 500});
    element(LDB_PATH, {800, 200, 800, 800}, ELEM_APT_DRAWN | CHAIN_END);
    element(LDB_PATH, {800, 800, 200, 800});
    ldbEndGroup();
    element(LDB_PATH, {100, 950, 900, 950});
    ASSERT_NE(finish(), nullptr);
    gFire9000 = 1;
    // The group's own entries are left out; its members stay in the run up to its end.
    EXPECT_EQ(kinds(walk()),
              (std::vector<int>{LDB_BEGINGROUP, LDB_PATH, LDB_PATH, LDB_PATH, LDB_ENDGROUP, LDB_PATH}));
}

TEST_F(ElementIter, RunWithoutEndMarkStopsAtStructureEnd)
{
    begin();
    structure("0");
    element(LDB_BOUNDARY, {200, 200, 800, 200}, ELEM_APT_DRAWN | CHAIN_START);
    element(LDB_BOUNDARY, {800, 200, 800, 800});
    structure("1");
    element(LDB_PATH, {0, 0, 10, 10});
    ASSERT_NE(finish(), nullptr);
    gFire9000 = 1;
    // Structure 0 is the top one; the next structure's opening entry ends its walk.
    EXPECT_EQ(kinds(walk()), (std::vector<int>{LDB_BEGINGROUP, LDB_PATH, LDB_PATH, LDB_ENDGROUP}));
}

TEST_F(ElementIter, SelectedMemberMarksTheHeader)
{
    begin();
    structure("0");
    element(LDB_BOUNDARY, {200, 200, 800, 200}, ELEM_APT_DRAWN | CHAIN_START);
    element(LDB_BOUNDARY, {800, 200, 800, 800}, ELEM_APT_DRAWN | ELEM_SELECTED | CHAIN_END);
    ASSERT_NE(finish(), nullptr);
    gFire9000 = 1;
    LayoutStructure *s = ldbFindStructure(lib_, lib_->topStructure);
    auto *ints = static_cast<int32_t *>(GlobalLock(s->elementBlock));
    int index = s->elementIndex + LDB_ENTRY_INTS, used = ints[LDB_EB_USED];
    GlobalUnlock(s->block);
    const ElementEntry *head =
        drawNextElement(reinterpret_cast<const ElementEntry *>(ints + index), index, &used);
    ASSERT_EQ(head->kindAperture & 0xFF, static_cast<uint32_t>(LDB_BEGINGROUP));
    auto *r = static_cast<int32_t *>(GlobalLock(HGLOBAL(head->coordBlock)));
    EXPECT_TRUE(static_cast<uint32_t>(r[head->offset]) & ELEM_SELECTED_MASK);
    GlobalUnlock(HGLOBAL(head->coordBlock));
    GlobalUnlock(s->elementBlock);
}

}  // namespace
