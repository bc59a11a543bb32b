// The recent-job ring of the File menu: newest first, at most four, one entry per job (an
// entry taken out in ring order, losing no other), and shortened texts for long paths.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/testdriver_gtest.h"
#include "platform/win/menu.h"
#include "viewer/app/app_main_wnd.h"

namespace {

constexpr int BASE = 3;

class RecentJobsTest : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        appResetRecentFiles();
        menu = CreatePopupMenu();
        AppendMenuA(menu, MF_STRING, 1, "One");
        AppendMenuA(menu, MF_STRING, 2, "Two");
        AppendMenuA(menu, MF_STRING, 3, "Three");
    }
    void TearDown() override
    {
        DestroyMenu(menu);
        TdTest::TearDown();
    }

    void add(std::initializer_list<const char *> paths)
    {
        for (const char *p : paths) appAddRecentFile(menu, p, BASE);
    }

    // The recent items after the separator: text and command id.
    std::vector<std::string> items()
    {
        std::vector<std::string> out;
        int n = GetMenuItemCount(menu);
        for (int i = BASE + 1; i < n; ++i) {
            char text[300];
            GetMenuStringA(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
            EXPECT_EQ(GetMenuItemID(menu, i), APP_CMD_RECENT_FIRST + UINT(i - BASE - 1));
            out.push_back(text);
        }
        return out;
    }

    HMENU menu;
};

using Items = std::vector<std::string>;

TEST_F(RecentJobsTest, NewestFirstAtMostFour)
{
    add({"/j/a.job", "/j/b.job", "/j/c.job", "/j/d.job", "/j/e.job"});
    EXPECT_EQ(items(), (Items{"&1 /j/e.job", "&2 /j/d.job", "&3 /j/c.job", "&4 /j/b.job"}));
    EXPECT_EQ(GetMenuItemID(menu, BASE), 0u);  // the separator
    EXPECT_EQ(GetMenuItemCount(menu), BASE + 1 + 4);
}

TEST_F(RecentJobsTest, EmptyPathChangesNothing)
{
    add({"/j/a.job", ""});
    EXPECT_EQ(items(), (Items{"&1 /j/a.job"}));
}

TEST_F(RecentJobsTest, SameJobTwiceKeepsOneEntryAtTheTop)
{
    add({"/j/a.job", "/j/b.job", "/J/A.JOB"});
    EXPECT_EQ(items(), (Items{"&1 /J/A.JOB", "&2 /j/b.job"}));
}

// Taking an entry out moves the older ones up in ring order; none is lost, wherever the
// ring's head stands.
TEST_F(RecentJobsTest, RemovalInRingOrderLosesNothing)
{
    struct Case {
        std::vector<const char *> adds;
        Items expected;
    } cases[] = {
        {{"a", "b", "c", "d", "b"}, {"&1 b", "&2 d", "&3 c", "&4 a"}},
        {{"a", "b", "c", "d", "a"}, {"&1 a", "&2 d", "&3 c", "&4 b"}},
        {{"a", "b", "c", "d", "c"}, {"&1 c", "&2 d", "&3 b", "&4 a"}},
        {{"a", "b", "c", "d", "e", "f", "c"}, {"&1 c", "&2 f", "&3 e", "&4 d"}},
        {{"a", "b", "c", "d", "e", "f", "e"}, {"&1 e", "&2 f", "&3 d", "&4 c"}},
        {{"a", "b", "a"}, {"&1 a", "&2 b"}},
        {{"a", "b", "c", "b", "a", "c"}, {"&1 c", "&2 a", "&3 b"}},
    };
    for (const Case &c : cases) {
        std::string trace;
        for (const char *a : c.adds) trace += std::string(a) + " ";
        SCOPED_TRACE(trace);
        appResetRecentFiles();
        DestroyMenu(menu);
        menu = CreatePopupMenu();
        for (int i = 0; i < BASE; ++i) AppendMenuA(menu, MF_STRING, UINT(i + 1), "Base");
        for (const char *a : c.adds) appAddRecentFile(menu, a, BASE);
        EXPECT_EQ(items(), c.expected);
        // The ring slots agree with the menu.
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(std::string(appRecentSlot(int(i))), c.expected[i].substr(3));
    }
}

TEST_F(RecentJobsTest, LongPathIsShortened)
{
    struct {
        const char *path;
        std::string text;
    } cases[] = {
        // 40 characters: the tail from the first separator within its last 28.
        {"/home/user/projects/board_x/top_lay.job", "&1 /.../board_x/top_lay.job"},
        {"/a/bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.job", "&1 /..." + std::string(24, 'b') + ".job"},
        {"/short/path/name.job", "&1 /short/path/name.job"},
        // 32 characters stay whole, 33 are shortened.
        {"/aaaaaaaaa/bbbbbbbbbb/cccccc.job", "&1 /aaaaaaaaa/bbbbbbbbbb/cccccc.job"},
        {"/aaaaaaaaa/bbbbbbbbbbb/cccccc.job", "&1 /.../bbbbbbbbbbb/cccccc.job"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.path);
        char text[300];
        appRecentItemText(1, c.path, text, sizeof text);
        EXPECT_EQ(std::string(text), c.text);
    }
}

}  // namespace
